// fakephone: a Polycom desk phone for tests (fakephone.h). Prints
// "FAKEPHONE READY http=<p> https=<p> control=<c>" once it listens.

#include "tools/fakephone/fakephone.h"

// Qt
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

// POSIX
#include <csignal>
#include <sys/prctl.h>

// Starts one fake phone as a process of its own and leaves it to the Qt event loop. The options
// supply the PEM files and three ports, and both files must open before the phone is built. The
// ready line comes after Listen has succeeded, so whoever waits for it can connect at once. Exit
// code 2 means an unreadable certificate or key, 1 a failed Listen.
int main(int argc, char **argv)
{
    // A test that dies takes its phone with it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("HTTPS certificate (PEM)"),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("HTTPS key (PEM)"), QStringLiteral("file"));
    const QCommandLineOption http(QStringLiteral("http-port"), QStringLiteral("HTTP port, 0 = any"),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption https(QStringLiteral("https-port"), QStringLiteral("HTTPS port, 0 = any"),
                                   QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption control(QStringLiteral("control-port"), QStringLiteral("control port, 0 = any"),
                                     QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({cert, key, http, https, control});
    parser.process(app);

    QFile certFile(parser.value(cert));
    QFile keyFile(parser.value(key));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "fakephone: --cert and --key must name readable PEM files\n";
        return 2;
    }
    // The key is parsed as RSA; PEM text of another algorithm gives a null QSslKey.
    FakePhone phone(QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa));
    if (!phone.Listen(quint16(parser.value(http).toUInt()), quint16(parser.value(https).toUInt()),
                      quint16(parser.value(control).toUInt()))) {
        QTextStream(stderr) << "fakephone: cannot listen\n";
        return 1;
    }
    // The ports are asked of the phone because an option of 0 leaves the choice open. Qt::endl
    // also flushes, without which a reader on a pipe could wait.
    QTextStream(stdout) << "FAKEPHONE READY http=" << phone.HttpPort() << " https=" << phone.HttpsPort()
                        << " control=" << phone.ControlPort() << Qt::endl;
    return app.exec();
}
