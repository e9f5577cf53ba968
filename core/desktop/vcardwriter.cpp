/*
 * Builds a vCard for one person and stores it as a new file in a folder. AddPerson makes the
 * folder if needed and writes what VCardText returns, which passes names, numbers and addresses
 * through one escaping helper.
 */
#include "core/desktop/vcardwriter.h"

#include "core/base/privatefiles.h"

// Qt
#include <QDir>
#include <QSaveFile>
#include <QUuid>

namespace vcardwriter {

namespace {

QString escaped(QString value)
{
    // Backslashes go first, since the later steps add their own: "a,b" must become "a\,b" with a
    // single one. CRLF is replaced before LF so that it yields one line break.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char(','), QLatin1String("\\,"));
    value.replace(QLatin1Char(';'), QLatin1String("\\;"));
    value.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    value.remove(QLatin1Char('\r'));
    return value;
}

} // namespace

QByteArray VCardText(const QString &firstName, const QString &lastName, const QList<Number> &numbers,
                     const QStringList &emails)
{
    // The two-value arg() fills both places in one pass, so a "%2" inside a name stays as typed.
    // Trimming FN drops the space left by a missing name.
    QStringList lines{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                      QStringLiteral("UID:") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                      QStringLiteral("N:%1;%2;;;").arg(escaped(lastName), escaped(firstName)),
                      QStringLiteral("FN:") + escaped((firstName + QLatin1Char(' ') + lastName).trimmed())};
    for (const Number &number : numbers)
        lines << QStringLiteral("TEL;TYPE=%1:%2").arg(number.first, escaped(number.second));
    const char *const emailTypes[] = {"WORK", "HOME"};
    // Position decides the type: first WORK, second HOME. Further addresses are left out.
    for (int i = 0; i < emails.size() && i < 2; ++i)
        lines << QStringLiteral("EMAIL;TYPE=INTERNET,%1:%2").arg(QLatin1String(emailTypes[i]), escaped(emails.at(i)));
    lines << QStringLiteral("END:VCARD");
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

bool AddPerson(const QString &folder, const QString &firstName, const QString &lastName,
               const QList<Number> &numbers, const QStringList &emails)
{
    if (!QDir(folder).exists() && !MakePrivateFolder(folder))
        return false;
    QSaveFile file(folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                   QStringLiteral(".vcf"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(VCardText(firstName, lastName, numbers, emails));
    // QSaveFile remembers write errors and reports them here; the file appears under its final
    // name only on success.
    return file.commit();
}

} // namespace vcardwriter
