#include "core/contacts/vcardaddressbook.h"

#include "core/settings.h"

// Qt
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const char *const kFolderKey = "address_book_folder";
/// A vCard file larger than this (far above any address-book export) is skipped.
const qint64 kMaxCardFileSize = 64 * 1024 * 1024;

/// Lines of a vCard with folded lines joined (RFC 6350 3.2).
QStringList UnfoldedLines(const QString &text)
{
    QStringList lines;
    const QStringList raw = text.split(QRegExp(QStringLiteral("\r\n|\n|\r")));
    for (const QString &line : raw) {
        if ((line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) && !lines.isEmpty())
            lines.last().append(line.midRef(1));
        else
            lines.append(line);
    }
    return lines;
}

/// A property value with its escapes resolved.
QString Unescaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n')) : next);
        } else {
            out.append(c);
        }
    }
    return out;
}

/// Splits a structured value at unescaped ";" and resolves the escapes of each part.
QStringList StructuredParts(const QString &value)
{
    QStringList parts;
    QString current;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            current.append(c);
            current.append(value.at(++i));
        } else if (c == QLatin1Char(';')) {
            parts.append(Unescaped(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(Unescaped(current));
    return parts;
}

/// The address-book label of a TEL property's types (lower case).
QString PhoneLabel(const QStringList &types)
{
    const bool fax = types.contains(QLatin1String("fax"));
    if (fax && types.contains(QLatin1String("home")))
        return QStringLiteral("Fax Home");
    if (fax && types.contains(QLatin1String("work")))
        return QStringLiteral("Fax Work");
    if (types.contains(QLatin1String("cell")) || types.contains(QLatin1String("mobile")))
        return QStringLiteral("Mobile");
    if (types.contains(QLatin1String("pager")))
        return QStringLiteral("Pager");
    if (types.contains(QLatin1String("main")) || types.contains(QLatin1String("main-number")))
        return QStringLiteral("Main");
    if (types.contains(QLatin1String("work")))
        return QStringLiteral("Work");
    if (types.contains(QLatin1String("home")))
        return QStringLiteral("Home");
    return QStringLiteral("Other");
}

/// The lower-case TYPE values of a property's parameters ("TYPE=a,b", "TYPE=a;TYPE=b" or bare "a").
QStringList PropertyTypes(const QStringList &params)
{
    QStringList types;
    for (const QString &param : params) {
        const int eq = param.indexOf(QLatin1Char('='));
        QString value;
        if (eq < 0)
            value = param;
        else if (param.leftRef(eq).compare(QLatin1String("type"), Qt::CaseInsensitive) == 0)
            value = param.mid(eq + 1);
        else
            continue;
        value.remove(QLatin1Char('"'));
        for (const QString &type : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            types.append(type.trimmed().toLower());
    }
    return types;
}

} // namespace

VCardAddressBook::VCardAddressBook(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A folder made after start-up, or a collection added: follow the new tree.
        Watch();
        emit changed();
    });
}

QString VCardAddressBook::Folder()
{
    const QString folder = GetSettingsValue(QLatin1String(kFolderKey)).toString();
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
}

QList<VCardAddressBook::Person> VCardAddressBook::People()
{
    const QString folder = Folder();
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.vcf")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());

    QList<Person> people;
    for (const QString &path : files) {
        QFile file(path);
        if (file.size() > kMaxCardFileSize || !file.open(QIODevice::ReadOnly))
            continue;
        people.append(ParseVCards(file.readAll()));
    }
    return people;
}

QList<VCardAddressBook::Person> VCardAddressBook::ParseVCards(const QByteArray &text)
{
    QList<Person> people;
    Person person;
    QString formattedName;
    bool inCard = false;
    for (const QString &line : UnfoldedLines(QString::fromUtf8(text))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QStringList params = line.left(colon).split(QLatin1Char(';'));
        QString name = params.takeFirst().toUpper();
        // A group prefix ("item1.TEL") names the same property.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            name = name.mid(dot + 1);
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("BEGIN") && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            person = Person();
            formattedName.clear();
            inCard = true;
        } else if (!inCard) {
            continue;
        } else if (name == QLatin1String("END")) {
            if (person.firstName.isEmpty() && person.lastName.isEmpty())
                person.firstName = formattedName;
            people.append(person);
            inCard = false;
        } else if (name == QLatin1String("N")) {
            const QStringList parts = StructuredParts(value);
            person.lastName = parts.value(0).trimmed();
            person.firstName = parts.value(1).trimmed();
        } else if (name == QLatin1String("FN")) {
            formattedName = Unescaped(value).trimmed();
        } else if (name == QLatin1String("TEL")) {
            QString number = Unescaped(value).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            person.numbers.append({PhoneLabel(PropertyTypes(params)), number});
        } else if (name == QLatin1String("EMAIL")) {
            QString address = Unescaped(value).trimmed();
            if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                address = address.mid(7);
            if (!address.isEmpty())
                person.emails.append(address);
        }
    }
    return people;
}

void VCardAddressBook::Watch()
{
    const QString folder = Folder();
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    QStringList folders;
    if (QDir(folder).exists())
        folders.append(folder);
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    if (!folders.isEmpty())
        m_watcher.addPaths(folders);
}
