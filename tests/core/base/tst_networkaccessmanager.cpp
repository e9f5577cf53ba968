#include "core/base/application.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/settings.h"
#include "core/base/tlstrust.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QNetworkConfigurationManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QEventLoop>

// std
#include <cstdio>
#include <memory>

namespace {

/// Runs openssl with an argument list; the error output on failure. The
/// standard output goes to *output when given.
QString runOpenssl(const QString &folder, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (!output)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000))
        return QStringLiteral("openssl did not finish: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.join(QLatin1Char(' ')),
                 QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput()));
    if (output)
        *output = process.readAllStandardOutput();
    return QString();
}

/// Makes a CA and leaves it signed in the folder: <ca>.pem/.key and, per
/// leaf, <name>.pem/.key with the given subjectAltName line.
QString makeAuthority(const QString &folder, const QString &ca, const QString &subject,
                      const QList<QPair<QString, QString>> &leaves)
{
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QString error = runOpenssl(folder, QStringList{"req", "-x509"} + ecKey +
                                           QStringList{"-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2",
                                                       "-subj", "/CN=" + subject, "-addext",
                                                       "basicConstraints=critical,CA:TRUE", "-addext",
                                                       "keyUsage=critical,keyCertSign,cRLSign"});
    if (!error.isEmpty())
        return error;
    for (const auto &leaf : leaves) {
        QFile extensions(folder + QLatin1Char('/') + leaf.first + QStringLiteral(".ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + extensions.fileName();
        extensions.write(leaf.second.toLatin1() +
                         "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
        extensions.close();
        error = runOpenssl(folder, QStringList{"req"} + ecKey +
                                       QStringList{"-keyout", leaf.first + ".key", "-out", leaf.first + ".csr",
                                                   "-subj", "/CN=" + leaf.first});
        if (!error.isEmpty())
            return error;
        error = runOpenssl(folder, {"x509", "-req", "-in", leaf.first + ".csr", "-CA", ca + ".pem", "-CAkey",
                                    ca + ".key", "-CAcreateserial", "-days", "2", "-extfile", leaf.first + ".ext",
                                    "-out", leaf.first + ".pem"});
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

/// An HTTPS server on 127.0.0.1 that answers every request with "hello".
class HttpsServer final : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    int requests = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            m_pending[socket] += socket->readAll();
            if (!m_pending[socket].contains("\r\n\r\n"))
                return;
            m_pending.remove(socket);
            ++requests;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                          "Connection: close\r\n\r\nhello");
            socket->disconnectFromHost();
        });
        // A client that refuses the certificate closes the connection.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
                [socket] { socket->abort(); });
        socket->startServerEncryption();
    }

private:
    QHash<QSslSocket *, QByteArray> m_pending;
};

/// Loads a leaf's certificate and key into a server; false when they do not load.
bool serveLeaf(HttpsServer &server, const QString &folder, const QString &name)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(folder + "/" + name + ".pem");
    QFile keyFile(folder + "/" + name + ".key");
    if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly))
        return false;
    server.certificate = certificates.first();
    server.key = QSslKey(&keyFile, QSsl::Ec);
    return !server.key.isNull();
}

/// One GET of https://127.0.0.1:<port>/status through a fresh manager: the
/// reply's error, its body and the TLS errors it reported.
QNetworkReply::NetworkError getStatus(quint16 port, QByteArray *body, int *sslErrorSignals,
                                      QList<QSslError::SslError> *lastErrors)
{
    NetworkAccessManager manager;
    if (g_pNetworkAccessManager != &manager)
        return QNetworkReply::UnknownNetworkError;
    QList<QSslError> sslErrors;
    int sslErrorCount = 0;
    QObject::connect(&manager, &QNetworkAccessManager::sslErrors, &manager,
                     [&](QNetworkReply *, const QList<QSslError> &errors) {
                         ++sslErrorCount;
                         sslErrors = errors;
                     });
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/status").arg(port));
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(20000))
        return QNetworkReply::TimeoutError;
    *body = reply->readAll();
    *sslErrorSignals = sslErrorCount;
    lastErrors->clear();
    for (const QSslError &e : qAsConst(sslErrors))
        *lastErrors << e.error();
    const QNetworkReply::NetworkError error = reply->error();
    delete reply;
    return error;
}

/// The child of systemAuthoritiesStayTrusted, run in a private mount
/// namespace whose system certificate folder holds only the system test CA:
/// the extra CA comes from TAVELO_EXTRA_CA_FILE, and a peer signed by either
/// must verify. Prints one line per peer; exit code 0 when both did.
/// Runs this test program again with the given option, as a process of its
/// own, and checks that it ends normally with exit code 0 (its output the
/// message otherwise).
void VerifyChildSucceeds(const QString &option)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {option});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

int runSystemTrustChild(const QString &folder)
{
    HttpsServer system;
    HttpsServer extra;
    if (!serveLeaf(system, folder, QStringLiteral("sysleaf")) || !serveLeaf(extra, folder, QStringLiteral("leaf"))
        || !system.listen(QHostAddress::LocalHost, 0) || !extra.listen(QHostAddress::LocalHost, 0)) {
        std::printf("set-up failed\n");
        return 2;
    }
    qputenv("TAVELO_EXTRA_CA_FILE", (folder + QStringLiteral("/ca.pem")).toLocal8Bit());
    int failures = 0;
    for (HttpsServer *server : {&system, &extra}) {
        QByteArray body;
        int sslErrorSignals = 0;
        QList<QSslError::SslError> errors;
        const QNetworkReply::NetworkError error = getStatus(server->serverPort(), &body, &sslErrorSignals, &errors);
        const bool ok = error == QNetworkReply::NoError && body == "hello";
        std::printf("%s: %s\n", server == &system ? "system" : "extra", ok ? "trusted" : "refused");
        failures += ok ? 0 : 1;
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

/// An HTTP proxy on 127.0.0.1 that answers every request itself with "hello"
/// and keeps the request lines it was given.
class AnsweringProxy final : public QTcpServer
{
public:
    QStringList requestLines;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            if (!received->contains("\r\n\r\n"))
                return;
            requestLines << QString::fromLatin1(received->left(received->indexOf("\r\n")));
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                          "Connection: close\r\n\r\nhello");
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

} // namespace

class TestNetworkAccessManager final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void untrustedServerFails();
    void extraAuthorityIsTrusted_data();
    void extraAuthorityIsTrusted();
    void hostNameIsStillVerified();
    void unreadableFilesAddNothing();
    void systemAuthoritiesStayTrusted();
    void requestsGoOutWhileTheSystemSaysOffline_data();
    void requestsGoOutWhileTheSystemSaysOffline();
    void programSeesTheLinksThatAreUp();

private:
    /// One GET through a fresh manager: the reply's error and body.
    QNetworkReply::NetworkError get(QByteArray *body, int *sslErrorSignals);
    void useLeaf(const QString &name);

    QString m_folder;
    QSslConfiguration m_savedDefault;
    HttpsServer m_server;
    QList<QSslError::SslError> m_lastErrors;
};

void TestNetworkAccessManager::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    m_folder = testkit::TestEnvironment::NewFolder(QStringLiteral("tls"));
    // A test CA and two leaves it signed: one for localhost and 127.0.0.1,
    // one for another name only; and a second CA that stands for a system
    // authority, with a leaf for localhost.
    QString error = makeAuthority(m_folder, QStringLiteral("ca"), QStringLiteral("Tavelo Test CA"),
                                  {{"leaf", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                                   {"other", "subjectAltName=DNS:other.invalid"}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = makeAuthority(m_folder, QStringLiteral("sysca"), QStringLiteral("Tavelo Test System CA"),
                          {{"sysleaf", "subjectAltName=DNS:localhost,IP:127.0.0.1"}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    m_savedDefault = QSslConfiguration::defaultConfiguration();
}

void TestNetworkAccessManager::init()
{
    testkit::TestEnvironment::ClearSettings();
    qunsetenv("TAVELO_EXTRA_CA_FILE");
    QSslConfiguration::setDefaultConfiguration(m_savedDefault);
    useLeaf(QStringLiteral("leaf"));
    m_server.requests = 0;
}

void TestNetworkAccessManager::cleanup()
{
    qunsetenv("TAVELO_EXTRA_CA_FILE");
    QSslConfiguration::setDefaultConfiguration(m_savedDefault);
}

void TestNetworkAccessManager::useLeaf(const QString &name)
{
    QVERIFY(serveLeaf(m_server, m_folder, name));
}

QNetworkReply::NetworkError TestNetworkAccessManager::get(QByteArray *body, int *sslErrorSignals)
{
    return getStatus(m_server.serverPort(), body, sslErrorSignals, &m_lastErrors);
}

void TestNetworkAccessManager::untrustedServerFails()
{
    QByteArray body;
    int sslErrorSignals = 0;
    QCOMPARE(get(&body, &sslErrorSignals), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(sslErrorSignals, 1);
    QVERIFY2(m_lastErrors.contains(QSslError::UnableToGetLocalIssuerCertificate) ||
                 m_lastErrors.contains(QSslError::UnableToVerifyFirstCertificate),
             qPrintable(QString::number(m_lastErrors.value(0))));
    QVERIFY(body.isEmpty());
    QCOMPARE(m_server.requests, 0);
}

void TestNetworkAccessManager::extraAuthorityIsTrusted_data()
{
    QTest::addColumn<bool>("fromEnvironment");
    QTest::addColumn<bool>("fromSettings");
    QTest::newRow("TAVELO_EXTRA_CA_FILE") << true << false;
    QTest::newRow("extra_ca_certificates") << false << true;
    QTest::newRow("both") << true << true;
}

void TestNetworkAccessManager::extraAuthorityIsTrusted()
{
    QFETCH(bool, fromEnvironment);
    QFETCH(bool, fromSettings);
    const QString ca = m_folder + QStringLiteral("/ca.pem");
    if (fromEnvironment)
        qputenv("TAVELO_EXTRA_CA_FILE", ca.toLocal8Bit());
    if (fromSettings)
        SetSettingsValue(QStringLiteral("extra_ca_certificates"), ca);

    QByteArray body;
    int sslErrorSignals = 0;
    QCOMPARE(get(&body, &sslErrorSignals), QNetworkReply::NoError);
    QCOMPARE(body, QByteArray("hello"));
    QCOMPARE(sslErrorSignals, 0);

    // The test CA is added once and nothing else is: the system authorities
    // are not read into the list (the TLS library looks them up itself when
    // it verifies a peer, see systemAuthoritiesStayTrusted), and a second load
    // adds nothing twice.
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    const QSslCertificate testCa = QSslCertificate::fromPath(ca).value(0);
    QCOMPARE(trusted.count(testCa), 1);
    QCOMPARE(trusted.size(), m_savedDefault.caCertificates().size() + 1);
    QCOMPARE(AddTrustedCertificatesFromSettings(), 0);
    QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().count(testCa), 1);
}

void TestNetworkAccessManager::hostNameIsStillVerified()
{
    // A trusted CA does not make a certificate for another name acceptable.
    useLeaf(QStringLiteral("other"));
    qputenv("TAVELO_EXTRA_CA_FILE", (m_folder + QStringLiteral("/ca.pem")).toLocal8Bit());
    QByteArray body;
    int sslErrorSignals = 0;
    QCOMPARE(get(&body, &sslErrorSignals), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(sslErrorSignals, 1);
    QCOMPARE(m_lastErrors, QList<QSslError::SslError>({QSslError::HostNameMismatch}));
    QCOMPARE(m_server.requests, 0);
}

void TestNetworkAccessManager::unreadableFilesAddNothing()
{
    // A missing file, a file that is no certificate, and a name with a
    // wildcard that would match the CA if it were expanded.
    QFile notPem(m_folder + QStringLiteral("/not.pem"));
    QVERIFY(notPem.open(QIODevice::WriteOnly));
    notPem.write("not a certificate\n");
    notPem.close();
    qputenv("TAVELO_EXTRA_CA_FILE", (m_folder + QStringLiteral("/c*.pem")).toLocal8Bit());
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), m_folder + QStringLiteral("/not.pem"));
    QCOMPARE(AddTrustedCertificatesFromSettings(), 0);
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), m_folder + QStringLiteral("/missing.pem"));

    QByteArray body;
    int sslErrorSignals = 0;
    QCOMPARE(get(&body, &sslErrorSignals), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(m_server.requests, 0);
}

void TestNetworkAccessManager::systemAuthoritiesStayTrusted()
{
    // The system's certificate folder is replaced, in a private mount
    // namespace, by one that holds only the system test CA (as the TLS library
    // finds it: under its subject hash, and as a .pem file). With the extra CA
    // added, a peer signed by the system CA must still verify, and one signed
    // by the extra CA too.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {"-m", "--propagation", "private", "true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("no private mount namespace here (unshare -m)");
    QByteArray hash;
    const QString error =
        runOpenssl(m_folder, {"x509", "-hash", "-noout", "-in", m_folder + QStringLiteral("/sysca.pem")}, &hash);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QString script = QStringLiteral(
        "mount -t tmpfs tmpfs /etc/ssl/certs || exit 77\n"
        "cp \"$1\" \"/etc/ssl/certs/$2.0\" && cp \"$1\" /etc/ssl/certs/tavelo-test-system.pem || exit 78\n"
        "exec \"$3\" --system-trust-child \"$4\"\n");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {"-m", "--propagation", "private", "sh", "-c", script, "sh", m_folder + QStringLiteral("/sysca.pem"),
                 QString::fromLatin1(hash.trimmed()), QCoreApplication::applicationFilePath(), m_folder});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (child.exitCode() == 77)
        QSKIP("no tmpfs mount in the private namespace");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("system: trusted") && output.contains("extra: trusted"), output.constData());
}

void TestNetworkAccessManager::requestsGoOutWhileTheSystemSaysOffline_data()
{
    QTest::addColumn<bool>("program");
    // Qt's own manager on a link that is down, as it starts on
    // NetworkManager's link when that reports no connection and nothing
    // else lists the interfaces: it sends nothing. (Shown here with a link
    // that is down on this machine.)
    QTest::newRow("Qt's manager on a link that is down") << false;
    QTest::newRow("the program's manager") << true;
}

void TestNetworkAccessManager::requestsGoOutWhileTheSystemSaysOffline()
{
    QFETCH(bool, program);
    // A request for a host of the network (through a proxy on this machine,
    // the only place a test may reach) while the system's network service
    // says no link is up.
    if (program) {
        // The program's manager in a process made as the program makes it
        // (its application object): Qt reads its bearer setup once per process.
        VerifyChildSucceeds(QStringLiteral("--offline-request-child"));
        return;
    }
    AnsweringProxy proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QNetworkConfiguration down;
    QNetworkConfigurationManager links;
    for (const QNetworkConfiguration &link : links.allConfigurations()) {
        if (link.type() == QNetworkConfiguration::InternetAccessPoint &&
            !link.state().testFlag(QNetworkConfiguration::Active))
            down = link;
    }
    if (!down.isValid())
        QSKIP("no network link that is down on this machine");
    QNetworkAccessManager manager;
    manager.setConfiguration(down);
    QT_WARNING_POP
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    // What the bearer management tells a manager when the service reports
    // no connection (its slot of the manager).
    QVERIFY(QMetaObject::invokeMethod(&manager, "_q_onlineStateChanged", Qt::DirectConnection, Q_ARG(bool, false)));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(QStringLiteral("http://pbx.example.test/ping")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(testkit::kWaitMs));
    QCOMPARE(reply->error(), QNetworkReply::NetworkSessionFailedError);
    QVERIFY(proxy.requestLines.isEmpty());
}

/// The names of the machine's interfaces, loopback aside, that are up and
/// running.
static QStringList LinksUp()
{
    QStringList up;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            up << interface.name();
    }
    return up;
}

/// The child of the row "the program's manager" of
/// requestsGoOutWhileTheSystemSaysOffline: the application object and the
/// manager as the program makes them. Exit code 0 when the manager starts on
/// a link that is up (on none only where no link but loopback is up) and its
/// request goes out while the system's network service says no link is up;
/// 1 with the reason otherwise.
int runOfflineRequestChild(int &argc, char **argv)
{
    Application app(argc, argv);
    AnsweringProxy proxy;
    if (!proxy.listen(QHostAddress::LocalHost, 0)) {
        fprintf(stdout, "the proxy cannot listen\n");
        return 1;
    }
    const QStringList up = LinksUp();
    auto manager = std::make_unique<NetworkAccessManager>();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    // With the interfaces the bearer management lists itself (as the program
    // keeps it), the manager starts on a link that is up, or on none where
    // none is: never on one that is down.
    const QNetworkConfiguration link = manager->configuration();
    const bool onLinkUp = link.isValid() && link.state().testFlag(QNetworkConfiguration::Active);
    const bool onNoLink = !link.isValid();
    const QString linkName = onNoLink ? QStringLiteral("none") : link.name();
    QT_WARNING_POP
    if (!onLinkUp && !(onNoLink && up.isEmpty())) {
        fprintf(stdout, "up: %s; the manager starts on %s, not on a link that is up\n", qPrintable(up.join(',')),
                qPrintable(linkName));
        return 1;
    }
    manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    // What the bearer management tells a manager when the service reports
    // no connection (its slot of the manager).
    if (!QMetaObject::invokeMethod(manager.get(), "_q_onlineStateChanged", Qt::DirectConnection, Q_ARG(bool, false))) {
        fprintf(stdout, "the manager has no slot _q_onlineStateChanged\n");
        return 1;
    }
    std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(QStringLiteral("http://pbx.example.test/ping")))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(testkit::kWaitMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError && body == "hello" &&
                    proxy.requestLines == QStringList{QStringLiteral("GET http://pbx.example.test/ping HTTP/1.1")};
    fprintf(stdout, "up: %s; the manager's link: %s; the reply: %s (%s); the proxy saw: %s\n", qPrintable(up.join(',')),
            qPrintable(linkName), reply->isFinished() ? qPrintable(reply->errorString()) : "none in time",
            body.constData(), qPrintable(proxy.requestLines.join(QStringLiteral(", "))));
    reply.reset();
    g_pNetworkAccessManager = nullptr;
    return ok ? 0 : 1;
}

/// The child of programSeesTheLinksThatAreUp: the application object and
/// the manager as the program makes them; exit code 0 when the manager's
/// bearer management lists every interface of the machine that is up (and
/// the manager is on such a link or on none), 1 with the reason otherwise.
int runProgramLinksChild(int &argc, char **argv)
{
    Application app(argc, argv);
    NetworkAccessManager manager;
    const QStringList up = LinksUp();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QStringList active;
    for (const QNetworkConfiguration &link : QNetworkConfigurationManager().allConfigurations(QNetworkConfiguration::Active))
        active << link.name();
    const QNetworkConfiguration link = manager.configuration();
    QT_WARNING_POP
    bool ok = !link.isValid() || link.state().testFlag(QNetworkConfiguration::Active);
    for (const QString &name : qAsConst(up))
        ok = ok && active.contains(name);
    fprintf(stdout, "up: %s; active links: %s; the manager's: %s\n", qPrintable(up.join(',')),
            qPrintable(active.join(',')), qPrintable(link.name()));
    g_pNetworkAccessManager = nullptr;
    return ok ? 0 : 1;
}

void TestNetworkAccessManager::programSeesTheLinksThatAreUp()
{
    // As the program sets Qt up (its application object), the bearer
    // management lists the machine's interfaces itself: a link that carries
    // the traffic is known as up whatever the system's network service
    // manages, so the manager never starts on a link that is down for want
    // of it. (A process of its own: Qt reads its setup once per process.)
    VerifyChildSucceeds(QStringLiteral("--program-links-child"));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--program-links-child") == 0)
        return runProgramLinksChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--offline-request-child") == 0)
        return runOfflineRequestChild(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--system-trust-child") == 0) {
        QCoreApplication app(argc, argv);
        return runSystemTrustChild(QString::fromLocal8Bit(argv[2]));
    }
    testkit::TestEnvironment::Prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    testkit::TestEnvironment::AfterApplication();
    TestNetworkAccessManager tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_networkaccessmanager.moc"
