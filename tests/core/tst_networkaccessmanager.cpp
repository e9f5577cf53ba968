/*
 * Runs real HTTPS requests against a local server to check which certificate authorities
 * NetworkAccessManager accepts. initTestCase creates a test CA and two server certificates with
 * the openssl program and starts the server, which then serves all tests. A test names the CA
 * through the environment or the settings and calls get, which builds a new manager after that
 * choice is made. The default QSslConfiguration and the environment variable belong to the whole
 * process, so init and cleanup both reset them; stored settings are cleared in init.
 */
#include "core/networkaccessmanager.h"
#include "core/settings.h"
#include "core/tlstrust.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFile>
#include <QSet>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

namespace {

/// Runs openssl with an argument list; the error output on failure.
QString runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // With the channels merged, the failure text below holds both normal and error output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Also false when the program could not be started at all; errorString then gives the reason.
    if (!process.waitForFinished(30000))
        return QStringLiteral("openssl did not finish: ") + process.errorString();
    // The exit code means something only after a normal exit, so the status is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
    // An empty result means success; the callers test it with isEmpty.
    return QString();
}

/// An HTTPS server on 127.0.0.1 that answers every request with "hello".
class HttpsServer final : public QTcpServer
{
public:
    // The certificate and key are read anew for each connection, so replacing them affects the
    // next client, not one already connected.
    QSslCertificate certificate;
    QSslKey key;
    // Counts requests whose headers arrived in full over the encrypted connection. It stays 0 when
    // the client gives up during the handshake.
    int requests = 0;

protected:
    // Creates a QSslSocket where QTcpServer itself would create a plain QTcpSocket. The
    // certificate, the key and the handlers are all in place before encryption starts.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            // This socket never got a connection, so the disconnected handler that frees the
            // others would not run for it.
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            // A request may arrive in pieces, so the bytes are gathered per socket until the blank
            // line that ends the headers. With "GET /status HTTP/1.1\r\n" alone, the handler
            // returns and waits for more.
            m_pending[socket] += socket->readAll();
            if (!m_pending[socket].contains("\r\n\r\n"))
                return;
            m_pending.remove(socket);
            ++requests;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                          "Connection: close\r\n\r\nhello");
            // Closes only after the waiting answer has been sent; abort here could lose it.
            socket->disconnectFromHost();
        });
        // A client that refuses the certificate closes the connection.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // QSslSocket also has a getter named sslErrors, so the signal has to be picked by its
        // argument type.
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
                [socket] { socket->abort(); });
        socket->startServerEncryption();
    }

private:
    // Request bytes received so far, by connection.
    QHash<QSslSocket *, QByteArray> m_pending;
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

private:
    /// One GET through a fresh manager: the reply's error and body.
    QNetworkReply::NetworkError get(QByteArray *body, int *sslErrorSignals);
    // Switches the server to the certificate and key with this base name, from the next connection
    // on.
    void useLeaf(const QString &name);

    QString m_folder;
    QSslConfiguration m_savedDefault;
    // Taken before a test adds anything, as the reference for what must remain trusted.
    QList<QSslCertificate> m_systemAuthorities;
    HttpsServer m_server;
    // Error codes seen by the last get that finished; a timeout leaves the earlier ones in place.
    QList<QSslError::SslError> m_lastErrors;
};

void TestNetworkAccessManager::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    m_folder = testkit::TestEnvironment::NewFolder(QStringLiteral("tls"));
    // A test CA and two leaves it signed: one for localhost and 127.0.0.1,
    // one for another name only.
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The -x509 option makes req write a self-signed certificate instead of a request, and the
    // extensions allow it to sign others. The -nodes option in ecKey leaves the keys unencrypted,
    // so nothing asks for a password.
    QString error = runOpenssl(m_folder, QStringList{"req", "-x509"} + ecKey +
                                             QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                                         "/CN=Tavelo Test CA", "-addext",
                                                         "basicConstraints=critical,CA:TRUE", "-addext",
                                                         "keyUsage=critical,keyCertSign,cRLSign"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The first part of each pair is the base name of its files, such as leaf.key and leaf.pem,
    // and the name that useLeaf takes.
    const QList<QPair<QString, QString>> leaves = {{"leaf", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                                                   {"other", "subjectAltName=DNS:other.invalid"}};
    for (const auto &leaf : leaves) {
        QFile extensions(m_folder + QLatin1Char('/') + leaf.first + QStringLiteral(".ext"));
        QVERIFY(extensions.open(QIODevice::WriteOnly));
        extensions.write(leaf.second.toLatin1() +
                         "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
        // Closing flushes the text to disk before openssl reads it as the -extfile below.
        extensions.close();
        error = runOpenssl(m_folder, QStringList{"req"} + ecKey +
                                         QStringList{"-keyout", leaf.first + ".key", "-out", leaf.first + ".csr",
                                                     "-subj", "/CN=" + leaf.first});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Signs the request with the test CA. The extensions come from the file, since the request
        // was made without the alternative names.
        error = runOpenssl(m_folder, {"x509", "-req", "-in", leaf.first + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                      "-CAcreateserial", "-days", "2", "-extfile", leaf.first + ".ext", "-out",
                                      leaf.first + ".pem"});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Port 0 lets the system choose a free port; get asks the server which one it was.
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    m_savedDefault = QSslConfiguration::defaultConfiguration();
    m_systemAuthorities = QSslConfiguration::systemCaCertificates();
}

void TestNetworkAccessManager::init()
{
    testkit::TestEnvironment::ClearSettings();
    // The variable may already be set in the environment the tests are started from.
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
    // The count guards first() below against an empty list when the file is missing or holds no
    // certificate. A failed check marks the test as failed but returns only from this method.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_folder + "/" + name + ".pem");
    QCOMPARE(certificates.size(), 1);
    m_server.certificate = certificates.first();
    QFile keyFile(m_folder + "/" + name + ".key");
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // QSslKey must be told the algorithm; Ec matches the curve keys made in initTestCase. A key
    // that cannot be read shows up as null.
    m_server.key = QSslKey(&keyFile, QSsl::Ec);
    QVERIFY(!m_server.key.isNull());
}

QNetworkReply::NetworkError TestNetworkAccessManager::get(QByteArray *body, int *sslErrorSignals)
{
    NetworkAccessManager manager;
    // Constructing a manager is expected to make it the global one. If not, the caller gets an
    // error that none of the tests accepts.
    if (g_pNetworkAccessManager != &manager)
        return QNetworkReply::UnknownNetworkError;
    QList<QSslError> sslErrors;
    int sslErrorCount = 0;
    connect(&manager, &QNetworkAccessManager::sslErrors, this,
            [&](QNetworkReply *, const QList<QSslError> &errors) {
                // Only records the errors and never calls ignoreSslErrors, so this handler cannot
                // turn a refused connection into an accepted one.
                ++sslErrorCount;
                sslErrors = errors;
            });
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/status").arg(m_server.serverPort()));
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    // The request proceeds in the event loop, which first runs in wait, so the spy cannot miss the
    // signal.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(20000))
        return QNetworkReply::TimeoutError;
    *body = reply->readAll();
    *sslErrorSignals = sslErrorCount;
    m_lastErrors.clear();
    for (const QSslError &e : qAsConst(sslErrors))
        m_lastErrors << e.error();
    const QNetworkReply::NetworkError error = reply->error();
    delete reply;
    return error;
}

void TestNetworkAccessManager::untrustedServerFails()
{
    QByteArray body;
    int sslErrorSignals = 0;
    QCOMPARE(get(&body, &sslErrorSignals), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(sslErrorSignals, 1);
    // Which code is reported can differ between TLS libraries; both say that the issuer could not
    // be found or checked.
    QVERIFY2(m_lastErrors.contains(QSslError::UnableToGetLocalIssuerCertificate) ||
                 m_lastErrors.contains(QSslError::UnableToVerifyFirstCertificate),
             qPrintable(QString::number(m_lastErrors.value(0))));
    QVERIFY(body.isEmpty());
    // The client must give up before it sends any request.
    QCOMPARE(m_server.requests, 0);
}

void TestNetworkAccessManager::extraAuthorityIsTrusted_data()
{
    QTest::addColumn<bool>("fromEnvironment");
    QTest::addColumn<bool>("fromSettings");
    QTest::newRow("TAVELO_EXTRA_CA_FILE") << true << false;
    QTest::newRow("extra_ca_certificates") << false << true;
    // Names the same file through both sources, so the checks for duplicates have something to
    // find.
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

    // The system authorities stay trusted beside the test CA, and a second
    // load adds nothing twice.
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    const QSslCertificate testCa = QSslCertificate::fromPath(ca).value(0);
    QCOMPARE(trusted.count(testCa), 1);
    // A set drops duplicates, so equal sizes mean that no authority is listed twice.
    const QSet<QSslCertificate> trustedSet(trusted.cbegin(), trusted.cend());
    QCOMPARE(trustedSet.size(), trusted.size());
    for (const QSslCertificate &system : qAsConst(m_systemAuthorities))
        QVERIFY(trustedSet.contains(system));
    // The manager in get has already loaded the CA, so loading again must report 0 added.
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
    // A name mismatch as the sole error shows that the chain itself was accepted through the test
    // CA.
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
    // As a pattern, c*.pem would match ca.pem; taken literally, no such file exists.
    qputenv("TAVELO_EXTRA_CA_FILE", (m_folder + QStringLiteral("/c*.pem")).toLocal8Bit());
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), m_folder + QStringLiteral("/not.pem"));
    // Covers both sources at once: the wildcard name from the environment and the text file from
    // the settings.
    QCOMPARE(AddTrustedCertificatesFromSettings(), 0);
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), m_folder + QStringLiteral("/missing.pem"));

    QByteArray body;
    int sslErrorSignals = 0;
    // Still refused, so neither the pattern nor the missing file brought the CA in.
    QCOMPARE(get(&body, &sslErrorSignals), QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(m_server.requests, 0);
}

TAVELO_TEST_MAIN(TestNetworkAccessManager)
#include "tst_networkaccessmanager.moc"
