/*
 * Switches the start of a program at login by adding or removing a ".desktop" file. Update() asks
 * EntriesFor() which files already start the program; that runs ExecOf() and ProgramOf() on the
 * candidates and compares the resulting paths. A new file gets its command line from ExecFor(),
 * which must stay the inverse of ProgramOf(), or the program's own entry would not be found again.
 * Nothing is cached: the folder is read anew on every call.
 */
#include "core/desktop/autostartentries.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QRegExp>
#include <QTextStream>

namespace {

/// Undoes the escapes of a string value: "\s", "\n", "\t", "\r" and "\\".
QString UnescapeValue(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        // A single backslash at the very end has nothing to escape and is kept as it is.
        if (ch != QLatin1Char('\\') || i + 1 >= value.size()) {
            text.append(ch);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': text.append(QLatin1Char(' ')); break;
        case 'n': text.append(QLatin1Char('\n')); break;
        case 't': text.append(QLatin1Char('\t')); break;
        case 'r': text.append(QLatin1Char('\r')); break;
        case '\\': text.append(QLatin1Char('\\')); break;
        default:
            // An unknown escape keeps its backslash, because it may belong to the quoting that
            // ProgramOf() undoes afterwards.
            text.append(ch);
            text.append(next);
            break;
        }
    }
    return text;
}

/// The escapes of a string value for the characters that need them.
QString EscapeValue(const QString &text)
{
    QString value;
    value.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        // Doubling the backslash keeps a literal "\n" in a path from being read back as a line
        // break.
        case '\\': value.append(QLatin1String("\\\\")); break;
        case '\n': value.append(QLatin1String("\\n")); break;
        case '\t': value.append(QLatin1String("\\t")); break;
        case '\r': value.append(QLatin1String("\\r")); break;
        default: value.append(ch); break;
        }
    }
    return value;
}

/// The "Exec" value of the "[Desktop Entry]" group of an entry file, or an empty text.
QString ExecOf(const QString &path)
{
    QFile file(path);
    // An oversized file counts as having no command, so it matches no program and is never
    // removed.
    if (!file.open(QIODevice::ReadOnly) || file.size() > AutostartEntries::kMaxEntrySize)
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    bool inEntry = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Another group header ends the entry group, so the "Exec" line of an additional
            // action is not mistaken for the main one.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        // The whole key is compared, so "TryExec" does not match while "Exec = /usr/bin/x" does.
        // The first match wins.
        if (equals > 0 && line.leftRef(equals).trimmed() == QLatin1String("Exec"))
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

/// A file name for a new entry of the program, not taken by another entry.
QString NewEntryPath(const QString &folder, const QString &executable)
{
    // Other characters are dropped and letters lowered: "/opt/My Phone/My Phone" gives "myphone".
    QString base;
    for (const QChar ch : QFileInfo(executable).fileName()) {
        if (ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_') || ch == QLatin1Char('.'))
            base.append(ch.toLower());
    }
    // A leading dot would make a hidden file, which the listing in EntriesFor() leaves out, so the
    // entry would never be found again.
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base = QStringLiteral("tavelo");
    QString path = folder + QLatin1Char('/') + base + QStringLiteral(".desktop");
    // A taken name is numbered from 2: "myphone.desktop", then "myphone-2.desktop".
    for (int i = 2; QFileInfo::exists(path) && i < AutostartEntries::kMaxEntries; ++i)
        path = folder + QLatin1Char('/') + base + QStringLiteral("-%1.desktop").arg(i);
    return path;
}

} // namespace

QString AutostartEntries::Folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartEntries::ProgramOf(const QString &exec)
{
    // The string escapes come off first, the quoting second. The value "/opt/a\\$b" in quotes
    // becomes "/opt/a\$b" here, and the loop below turns that into /opt/a$b.
    const QString command = UnescapeValue(exec).trimmed();
    QString program;
    if (command.startsWith(QLatin1Char('"'))) {
        for (int i = 1; i < command.size(); ++i) {
            const QChar ch = command.at(i);
            if (ch == QLatin1Char('"'))
                break;
            // Only these four characters lose their backslash inside quotes; before any other
            // character it stays part of the path.
            if (ch == QLatin1Char('\\') && i + 1 < command.size()) {
                const QChar next = command.at(i + 1);
                if (next == QLatin1Char('"') || next == QLatin1Char('`') || next == QLatin1Char('$') ||
                    next == QLatin1Char('\\')) {
                    program.append(next);
                    ++i;
                    continue;
                }
            }
            program.append(ch);
        }
    } else {
        // An unquoted command ends at its first white space: "/usr/bin/foo --min" gives
        // "/usr/bin/foo".
        const int end = command.indexOf(QRegExp(QStringLiteral("\\s")));
        program = end < 0 ? command : command.left(end);
    }
    return program.replace(QLatin1String("%%"), QLatin1String("%"));
}

QString AutostartEntries::ExecFor(const QString &program)
{
    // Quoted, with the characters a quoted argument escapes; "%" doubled
    // (field codes); then the escapes of every string value.
    QString quoted;
    for (const QChar ch : program) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        quoted.append(ch);
        if (ch == QLatin1Char('%'))
            quoted.append(QLatin1Char('%'));
    }
    // EscapeValue() comes last because ProgramOf() undoes it first. For /opt/50%$x the loop gives
    // /opt/50%%\$x, and the value written is "/opt/50%%\\$x" with its quotes.
    return EscapeValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QStringList AutostartEntries::EntriesFor(const QString &executable)
{
    QStringList found;
    // Entries without a command yield an empty program, so an empty path would match them and
    // Update() could delete another program's entry.
    if (executable.isEmpty())
        return found;
    const QDir folder(Folder());
    const QStringList names = folder.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QString &name : names.mid(0, kMaxEntries)) {
        const QString path = folder.filePath(name);
        if (ProgramOf(ExecOf(path)).compare(executable, Qt::CaseInsensitive) == 0)
            found << path;
    }
    return found;
}

bool AutostartEntries::Update(bool launchAtLogin, const QString &executable, const QString &name)
{
    const QStringList entries = EntriesFor(executable);
    // Finding nothing to remove counts as success.
    if (!launchAtLogin)
        return entries.isEmpty() || QFile::remove(entries.first());
    if (!entries.isEmpty() || executable.isEmpty())
        return true;
    const QString folder = Folder();
    if (!QDir().mkpath(folder))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves no half-written entry.
    QSaveFile file(NewEntryPath(folder, executable));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // Escaping the name keeps a line break in it from starting a new key in the file.
    stream << "[Desktop Entry]\n"
           << "Type=Application\n"
           << "Name=" << EscapeValue(name) << '\n'
           << "Exec=" << ExecFor(executable) << '\n'
           << "Terminal=false\n"
           << "X-GNOME-Autostart-enabled=true\n";
    // The stream buffers its text; without the flush, commit() could save the file before the last
    // lines reach it.
    stream.flush();
    return file.commit();
}
