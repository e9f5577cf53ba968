// pbxsim: a stand-in for the PBX's proxy service, for tests and demos.
//
//   pbxsim --cert FILE --key FILE [--company FILE] [--port N] [--control-port N]
//          [--sip-events-port N --sip-rpc-port N [--sip-registrations]] [--portal-port N]
//   pbxsim --generate-company N --out FILE
//
// Listens on 127.0.0.1 only. Clients write "STARTTLS\n", get "OK\n" and switch
// to TLS; then one JSON object per line. Once both listeners are up it prints
// "PBXSIM READY port=<p> control=<c>" on standard output; it logs to standard
// error. The control port takes the test commands described in controlserver.h.
// With --sip-events-port it hears the reports of its SIP server on the calls
// between users (sipreports.h; the READY line then adds "sip_events=<p>"),
// and --sip-rpc-port names the SIP server's JSON-RPC port; with
// --sip-registrations the extensions' states follow the phones the SIP
// server reports registered (the others are unavailable). --portal-port
// serves the Online Self Care portal (selfcareportal.h; "portal=<p>" on the
// READY line).

#include "tools/pbxsim/company.h"
#include "tools/pbxsim/companygenerator.h"
#include "tools/pbxsim/controlserver.h"
#include "tools/pbxsim/pbxserver.h"
#include "tools/pbxsim/selfcareportal.h"

// Qt
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>

// std
#include <cstdio>

// Linux
#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kDefaultPort = 10005;

// Port 0 passes, since it asks the system for any free port. Empty text, other text and numbers
// outside the range return false and leave *port as it was.
bool readPort(const QString &text, int *port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 65535)
        return false;
    *port = value;
    return true;
}

// Returns the exit code, so that main can report a problem and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "pbxsim: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

// Runs in stages: options, the optional generator, the company, the listeners, then the event
// loop. A stage that fails returns 1 before the READY line is printed, so a test waiting for that
// line sees the process end instead.
int main(int argc, char **argv)
{
    // A simulator whose test process died must not outlive it (it would hold
    // the test runner's output pipe open).
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pbxsim"));
    qSetMessagePattern(QStringLiteral("pbxsim %{time hh:mm:ss.zzz} %{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("PBX proxy service simulator (loopback only)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Proxy port (0 = any free port)."),
                                        QStringLiteral("N"), QString::number(kDefaultPort));
    const QCommandLineOption controlOption(QStringLiteral("control-port"),
                                           QStringLiteral("Control port (0 = any free port)."), QStringLiteral("N"),
                                           QStringLiteral("0"));
    const QCommandLineOption certOption(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("Server private key (PEM)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption companyOption(QStringLiteral("company"), QStringLiteral("Company file (JSON)."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption generateOption(QStringLiteral("generate-company"),
                                            QStringLiteral("Write a generated company of N users and exit."),
                                            QStringLiteral("N"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Where --generate-company writes."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption sipEventsOption(
        QStringLiteral("sip-events-port"),
        QStringLiteral("UDP port for the SIP server's reports of the calls it carries (0 = any free port)."),
        QStringLiteral("N"));
    const QCommandLineOption sipRpcOption(QStringLiteral("sip-rpc-port"),
                                          QStringLiteral("The SIP server's JSON-RPC datagram port on 127.0.0.1."),
                                          QStringLiteral("N"));
    const QCommandLineOption registrationsOption(
        QStringLiteral("sip-registrations"),
        QStringLiteral("Extension states follow the SIP server's registration reports: an extension without a "
                       "registered phone is unavailable."));
    const QCommandLineOption portalOption(
        QStringLiteral("portal-port"),
        QStringLiteral("HTTPS port of the Online Self Care portal (0 = any free port; without the option none)."),
        QStringLiteral("N"));
    parser.addOptions({portOption, controlOption, certOption, keyOption, companyOption, generateOption, outOption,
                       sipEventsOption, sipRpcOption, registrationsOption, portalOption});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // a valid command line.
    parser.process(app);

    // Generating a company is a mode of its own. It returns before the certificate check and
    // before any port is opened, so it needs neither --cert nor --key.
    if (parser.isSet(generateOption)) {
        bool ok = false;
        const int users = parser.value(generateOption).toInt(&ok);
        if (!ok || users < 1 || users > 1000000)
            return fail(QStringLiteral("--generate-company needs a number of users from 1 to 1000000"));
        if (!parser.isSet(outOption))
            return fail(QStringLiteral("--generate-company needs --out FILE"));
        QString error;
        if (!CompanyGenerator::Write(CompanyGenerator::Generate(users), parser.value(outOption), &error))
            return fail(error);
        qInfo().noquote() << QStringLiteral("wrote a company of %1 users to %2").arg(users).arg(parser.value(outOption));
        return 0;
    }

    int port = kDefaultPort;
    int controlPort = 0;
    // The defaults pass through the same check: without --port the parser returns the text of
    // kDefaultPort, and without --control-port it returns "0".
    if (!readPort(parser.value(portOption), &port))
        return fail(QStringLiteral("--port needs a port number from 0 to 65535"));
    if (!readPort(parser.value(controlOption), &controlPort))
        return fail(QStringLiteral("--control-port needs a port number from 0 to 65535"));
    if (!parser.isSet(certOption) || !parser.isSet(keyOption))
        return fail(QStringLiteral("--cert FILE and --key FILE are needed (see make-test-certs.sh)"));

    // The servers below are given a pointer to this object. It is declared before them and
    // therefore destroyed after them; moving it down would leave them with a dangling pointer at
    // exit.
    Company company;
    if (parser.isSet(companyOption)) {
        QString error;
        if (!company.Load(parser.value(companyOption), &error))
            return fail(error);
        qInfo().noquote() << QStringLiteral("company \"%1\": %2 accounts, %3 extensions")
                                 .arg(company.companyName())
                                 .arg(company.accountCount())
                                 .arg(company.extensionCount());
    } else {
        // Running without a company is allowed, so this is a warning and not a failure.
        qWarning().noquote() << QStringLiteral("no --company given: no accounts, empty directory");
    }

    PbxServer pbx(&company);
    QString error;
    // The credentials have to be in place before listen(), because each accepted connection is
    // given the certificate and key at that moment. The portal further down takes them from pbx as
    // well.
    if (!pbx.SetCredentials(parser.value(certOption), parser.value(keyOption), &error))
        return fail(error);
    // A client may connect from here on, but its connection is not handled until the event loop
    // runs at the end of main, when the rest is set up.
    if (!pbx.listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(pbx.errorString()));
    ControlServer control(&pbx, &company);
    if (!control.listen(QHostAddress::LocalHost, static_cast<quint16>(controlPort)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(controlPort).arg(control.errorString()));
    // Each optional service adds its own " name=port" text with a leading space, so the READY line
    // stays well formed with none, one or both of them.
    QString readyExtras;
    if (parser.isSet(sipEventsOption)) {
        int sipEventsPort = 0;
        int rpcPort = 0;
        if (!readPort(parser.value(sipEventsOption), &sipEventsPort))
            return fail(QStringLiteral("--sip-events-port needs a port number from 0 to 65535"));
        // The RPC port is optional here: without --sip-rpc-port, rpcPort stays 0 and that is what
        // SetRpcPort receives.
        if (parser.isSet(sipRpcOption) && !readPort(parser.value(sipRpcOption), &rpcPort))
            return fail(QStringLiteral("--sip-rpc-port needs a port number from 0 to 65535"));
        QString error;
        if (!pbx.sipReports()->Listen(static_cast<quint16>(sipEventsPort), &error))
            return fail(error);
        pbx.sipReports()->SetRpcPort(static_cast<quint16>(rpcPort));
        // The port is read back after Listen() because the requested one may have been 0.
        readyExtras = QStringLiteral(" sip_events=%1").arg(pbx.sipReports()->port());
        if (parser.isSet(registrationsOption))
            pbx.calls()->FollowRegistrations();
    } else if (parser.isSet(registrationsOption)) {
        // Registration states come from the SIP server's reports, which arrive on the events port.
        // The option alone would have no source, so it is refused.
        return fail(QStringLiteral("--sip-registrations needs --sip-events-port"));
    }

    // The portal is created even when it is not wanted, because it must live at this level until
    // app.exec() returns. Declared inside the if, it would be destroyed before the loop starts. It
    // opens no port until listen() is called.
    SelfCarePortal portal(&company, pbx.certificate(), pbx.key());
    if (parser.isSet(portalOption)) {
        int portalPort = 0;
        if (!readPort(parser.value(portalOption), &portalPort))
            return fail(QStringLiteral("--portal-port needs a port number from 0 to 65535"));
        if (!portal.listen(QHostAddress::LocalHost, static_cast<quint16>(portalPort)))
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(portalPort).arg(portal.errorString()));
        readyExtras += QStringLiteral(" portal=%1").arg(portal.serverPort());
        // The control server learns of the portal only once the portal is listening.
        control.SetPortal(&portal);
    }

    // The ports printed are the ones really bound, which matters when 0 was asked for. With both
    // extras the line has the form "PBXSIM READY port=10005 control=40001 sip_events=40002
    // portal=40003".
    std::fprintf(stdout, "PBXSIM READY port=%d control=%d%s\n", static_cast<int>(pbx.serverPort()),
                 static_cast<int>(control.serverPort()), readyExtras.toLatin1().constData());
    // Standard output to a pipe is buffered in blocks. Without the flush the line would stay in
    // the buffer while the event loop runs, and a test reading the pipe would wait for it in vain.
    std::fflush(stdout);
    qInfo().noquote() << QStringLiteral("listening on 127.0.0.1:%1, control on 127.0.0.1:%2")
                             .arg(pbx.serverPort())
                             .arg(control.serverPort());
    // Sockets and timers are served from here until the process is told to stop.
    return app.exec();
}
