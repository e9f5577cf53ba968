// QtDumploaderClient <report id>
//
// The crash handler replaces the crashed client by this program. It finds the
// report "<data folder>/minidumps/<id>.dmp", keeps it where it is and appends
// "<time> <id> <size>" to "crashes.txt" in the same folder.
// Exit status: 0 recorded, 1 report missing or list not writable, 2 bad arguments.

// Qt
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

namespace {

QString minidumpFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tavelo/minidumps");
}

// A report id names a file in the folder: letters, digits and dashes only.
bool isValidId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || !isValidId(args.at(1))) {
        err << "usage: QtDumploaderClient <report id>\n";
        return 2;
    }
    const QString id = args.at(1);
    const QString folder = minidumpFolder();
    const QFileInfo dump(folder + QLatin1Char('/') + id + QStringLiteral(".dmp"));
    if (!dump.isFile()) {
        err << "no crash report " << dump.filePath() << '\n';
        return 1;
    }

    QFile list(folder + QStringLiteral("/crashes.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        err << "cannot write " << list.fileName() << ": " << list.errorString() << '\n';
        return 1;
    }
    const QString line = QStringLiteral("%1 %2 %3\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate), id, QString::number(dump.size()));
    const QByteArray bytes = line.toUtf8();
    if (list.write(bytes) != bytes.size() || !list.flush())
        return 1;
    return 0;
}
