#include "core/contacts/vcardaddressbook.h"

#include "core/base/diagnosticlog.h"
#include "core/base/regularfile.h"
#include "core/base/settings.h"

// Qt
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

const char *const kFolderKey = "address_book_folder";
/// Bytes read from a file at a time.
constexpr qint64 kReadChunk = 64 * 1024;
/// Files skipped in one reading of the book that are logged by name; the rest are counted.
constexpr int kMaxLoggedSkips = 20;

QMutex &LimitsMutex()
{
    static QMutex mutex;
    return mutex;
}

VCardAddressBook::Limits &StoredLimits()
{
    static VCardAddressBook::Limits limits;
    return limits;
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

/// What a reading has kept: of one file, or of the whole book.
struct Tally final {
    int people = 0;
    int entries = 0;
};

/// Reads the cards of one file or text within the limits, line by line: a
/// property is joined from its folded lines (RFC 6350 3.2, byte by byte, so
/// a character cut by the folding is whole again) and decoded as UTF-8.
/// Only the properties of a person are kept, each at most
/// Limits::propertyBytes long; a longer one is passed over without being
/// held. The reading ends at the end of the input, after Limits::fileBytes
/// bytes, or when a limit of the file or of the book (`book`) is reached.
class CardReader final
{
public:
    CardReader(const VCardAddressBook::Limits &limits, Tally *book, const QString &name)
        : m_limits(limits)
        , m_book(book)
        , m_name(name)
    {
    }

    QList<VCardAddressBook::Person> Read(QIODevice &device)
    {
        QByteArray chunk;
        qint64 total = 0;
        while (!m_full && total < m_limits.fileBytes) {
            chunk = device.read(qMin(kReadChunk, m_limits.fileBytes - total));
            if (chunk.isEmpty())
                break;
            total += chunk.size();
            for (const char byte : qAsConst(chunk)) {
                Take(byte);
                if (m_full)
                    break;
            }
        }
        if (!m_full)
            EndLine();
        return m_people;
    }

    /// A limit was reached and the rest skipped.
    bool Full() const { return m_full; }

private:
    void Take(char byte)
    {
        if (byte == '\n' && m_afterCarriageReturn) {
            // The second byte of "\r\n".
            m_afterCarriageReturn = false;
            return;
        }
        m_afterCarriageReturn = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            if (m_atLineStart) {
                // An empty line: a property of its own.
                EndLine();
                m_haveLine = true;
            }
            m_atLineStart = true;
            return;
        }
        if (m_atLineStart) {
            m_atLineStart = false;
            // A line that begins with a blank continues the one before.
            if ((byte == ' ' || byte == '\t') && m_haveLine)
                return;
            EndLine();
            m_haveLine = true;
        }
        if (m_line.size() < m_limits.propertyBytes)
            m_line.append(byte);
        else
            m_overlong = true;
    }

    void EndLine()
    {
        if (m_haveLine && !m_overlong)
            Property(QString::fromUtf8(m_line));
        m_line.clear();
        m_overlong = false;
        m_haveLine = false;
    }

    /// Ends the reading at a limit; logs it once.
    void Stop(const QString &what)
    {
        m_full = true;
        LogGeneral(QStringLiteral("Address book: %1; the rest is skipped.").arg(what), LogWarning);
    }

    bool TakeEntry()
    {
        if (m_file.entries >= m_limits.entriesPerFile) {
            Stop(QStringLiteral("%1 holds more than %2 numbers and addresses").arg(m_name).arg(m_limits.entriesPerFile));
            return false;
        }
        if (m_book->entries >= m_limits.entries) {
            Stop(QStringLiteral("the book holds more than %1 numbers and addresses").arg(m_limits.entries));
            return false;
        }
        ++m_file.entries;
        ++m_book->entries;
        return true;
    }

    void Property(const QString &line)
    {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        QStringList params = line.left(colon).split(QLatin1Char(';'));
        QString name = params.takeFirst().toUpper();
        // A group prefix ("item1.TEL") names the same property.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            name = name.mid(dot + 1);
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("BEGIN")
            && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            m_person = VCardAddressBook::Person();
            m_formattedName.clear();
            m_inCard = true;
        } else if (!m_inCard) {
            return;
        } else if (name == QLatin1String("END")) {
            m_inCard = false;
            if (m_file.people >= m_limits.peoplePerFile) {
                Stop(QStringLiteral("%1 holds more than %2 people").arg(m_name).arg(m_limits.peoplePerFile));
                return;
            }
            if (m_book->people >= m_limits.people) {
                Stop(QStringLiteral("the book holds more than %1 people").arg(m_limits.people));
                return;
            }
            ++m_file.people;
            ++m_book->people;
            if (m_person.firstName.isEmpty() && m_person.lastName.isEmpty())
                m_person.firstName = m_formattedName;
            m_people.append(m_person);
        } else if (name == QLatin1String("N")) {
            const QStringList parts = StructuredParts(value);
            m_person.lastName = parts.value(0).trimmed();
            m_person.firstName = parts.value(1).trimmed();
        } else if (name == QLatin1String("FN")) {
            m_formattedName = Unescaped(value).trimmed();
        } else if (name == QLatin1String("TEL")) {
            if (!TakeEntry())
                return;
            QString number = Unescaped(value).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            m_person.numbers.append({PhoneLabel(PropertyTypes(params)), number});
        } else if (name == QLatin1String("EMAIL")) {
            QString address = Unescaped(value).trimmed();
            if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                address = address.mid(7);
            if (!address.isEmpty() && TakeEntry())
                m_person.emails.append(address);
        }
    }

    const VCardAddressBook::Limits m_limits;
    Tally *m_book;
    const QString m_name;
    Tally m_file;
    QList<VCardAddressBook::Person> m_people;
    VCardAddressBook::Person m_person;
    QString m_formattedName;
    bool m_inCard = false;
    bool m_full = false;
    /// The property being read, as bytes with its folded lines joined.
    QByteArray m_line;
    bool m_haveLine = false;
    bool m_overlong = false;
    bool m_atLineStart = true;
    bool m_afterCarriageReturn = false;
};

/// The path made absolute, up to its nearest folder that exists; empty when none does.
QString NearestExistingFolder(const QString &path)
{
    QString folder = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return QString();
        folder = parent;
    }
    return folder;
}

} // namespace

VCardAddressBook::Limits VCardAddressBook::CurrentLimits()
{
    QMutexLocker locker(&LimitsMutex());
    return StoredLimits();
}

void VCardAddressBook::SetLimits(const Limits &limits)
{
    QMutexLocker locker(&LimitsMutex());
    StoredLimits() = limits;
}

VCardAddressBook::VCardAddressBook(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // A folder made or removed, or a file added: follow the new tree.
        Watch();
        emit changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &VCardAddressBook::OnFolderChanged);
    // A file written in place changes no folder.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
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
    const Limits limits = CurrentLimits();
    const QString folder = Folder();
    // Links and special files are listed too, so that skipping them is logged.
    // No more files are listed than the book could take people from twice over.
    const int maxFiles = 2 * limits.people;
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.vcf")}, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (files.size() >= maxFiles) {
            LogGeneral(QStringLiteral("Address book: more than %1 files; the rest is skipped.").arg(maxFiles),
                       LogWarning);
            break;
        }
        files.append(it.next());
    }
    std::sort(files.begin(), files.end());

    QList<Person> people;
    Tally book;
    int skipped = 0;
    for (const QString &path : qAsConst(files)) {
        QFile file;
        QString reason;
        if (!OpenRegularFile(path, limits.fileBytes, &file, &reason)) {
            if (++skipped <= kMaxLoggedSkips)
                LogGeneral(QStringLiteral("Address book: skipped %1: %2.").arg(path, reason), LogWarning);
            continue;
        }
        CardReader reader(limits, &book, path);
        people.append(reader.Read(file));
        // A limit of the book ends the reading of the book.
        if (reader.Full() && (book.people >= limits.people || book.entries >= limits.entries))
            break;
    }
    if (skipped > kMaxLoggedSkips)
        LogGeneral(QStringLiteral("Address book: skipped %1 more files.").arg(skipped - kMaxLoggedSkips), LogWarning);
    return people;
}

QList<VCardAddressBook::Person> VCardAddressBook::ParseVCards(const QByteArray &text)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Tally book;
    return CardReader(CurrentLimits(), &book, QStringLiteral("the text")).Read(buffer);
}

void VCardAddressBook::OnFolderChanged(const QString &path)
{
    Q_UNUSED(path)
    if (m_waitingForFolder) {
        // A parent of the missing folder changed: only the folder's coming counts.
        Watch();
        if (m_waitingForFolder)
            return;
    }
    m_settle.start();
}

void VCardAddressBook::Watch()
{
    const QString folder = Folder();
    QSet<QString> folders;
    QSet<QString> files;
    m_waitingForFolder = !QFileInfo(folder).isDir();
    if (m_waitingForFolder) {
        // Made after start-up: its nearest existing parent tells when it comes.
        const QString parent = NearestExistingFolder(folder);
        if (!parent.isEmpty())
            folders.insert(parent);
    } else {
        folders.insert(folder);
        QDirIterator it(folder, {QStringLiteral("*.vcf")}, QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        bool capped = false;
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isDir()) {
                if (folders.size() < kMaxWatchedFolders)
                    folders.insert(path);
                else
                    capped = true;
            } else if (files.size() < kMaxWatchedFiles) {
                files.insert(path);
            } else {
                capped = true;
            }
            if (capped && folders.size() >= kMaxWatchedFolders && files.size() >= kMaxWatchedFiles)
                break;
        }
        if (capped && !m_capped)
            LogGeneral(QStringLiteral("Address book: more than %1 folders or %2 files; edits in place of the rest "
                                      "are not followed.")
                           .arg(kMaxWatchedFolders)
                           .arg(kMaxWatchedFiles),
                       LogWarning);
        m_capped = capped;
    }

    // Only what changed is added or removed.
    QStringList gone;
    for (const QString &path : m_watcher.directories() + m_watcher.files()) {
        if (!folders.remove(path) && !files.remove(path))
            gone.append(path);
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    const QStringList added = QStringList(folders.values()) + QStringList(files.values());
    if (!added.isEmpty())
        m_watcher.addPaths(added);
}
