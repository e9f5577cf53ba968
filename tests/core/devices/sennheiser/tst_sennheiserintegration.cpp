// The Sennheiser integration against a fake headset service on loopback:
// registration and log-in, the port setting, the lost service reconnected,
// the headset call numbers, the service's notifications and requests, and
// refused acknowledgements.

#include "core/base/diagnosticlog.h"
#include "core/base/json.h"
#include "core/base/msgbox.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "tests/kit/fakesennheiserservice.h"
#include "tests/kit/headsetlog.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace {

/// A headset service that speaks only the opening of the WebSocket
/// protocol: it answers the client's upgrade request, then sends the bytes
/// the test gives it and records the frames the client sends.
class RawWebSocketService final : public QObject
{
public:
    bool Start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            if (!socket || m_client) {
                delete socket;
                return;
            }
            m_client = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this] { Read(); });
            connect(socket, &QTcpSocket::disconnected, this, [this] { m_gone = true; });
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    bool Upgraded() const { return m_upgraded; }
    /// The first client's connection ended, or it sent its close frame.
    bool Closed() const { return m_gone || m_closeCode >= 0; }
    int CloseCode() const { return m_closeCode; }
    /// Writes the bytes to the client; false when they could not all go.
    bool Send(const QByteArray &bytes)
    {
        if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
            return false;
        return m_client->write(bytes) == bytes.size();
    }

private:
    void Read()
    {
        m_input += m_client->readAll();
        if (!m_upgraded) {
            const int end = m_input.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QByteArray key;
            for (const QByteArray &line : m_input.left(end).split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(line.indexOf(':') + 1).trimmed();
            }
            m_input.remove(0, end + 4);
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                    .toBase64();
            m_client->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " +
                            accept + "\r\n\r\n");
            m_upgraded = true;
        }
        // The client's frames (masked): only the close frame's code matters.
        for (;;) {
            if (m_input.size() < 2)
                return;
            const int opcode = quint8(m_input.at(0)) & 0x0f;
            qint64 length = quint8(m_input.at(1)) & 0x7f;
            int header = 2;
            if (length == 126) {
                if (m_input.size() < 4)
                    return;
                length = qFromBigEndian<quint16>(m_input.constData() + 2);
                header = 4;
            } else if (length == 127) {
                if (m_input.size() < 10)
                    return;
                length = qint64(qFromBigEndian<quint64>(m_input.constData() + 2));
                header = 10;
            }
            const bool masked = quint8(m_input.at(1)) & 0x80;
            const int maskBytes = masked ? 4 : 0;
            if (m_input.size() < header + maskBytes + length)
                return;
            QByteArray payload = m_input.mid(header + maskBytes, int(length));
            for (int i = 0; masked && i < payload.size(); ++i)
                payload[i] = char(payload.at(i) ^ m_input.at(header + i % 4));
            m_input.remove(0, int(header + maskBytes + length));
            if (opcode == 0x8)
                m_closeCode = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 0;
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    QByteArray m_input;
    bool m_upgraded = false;
    bool m_gone = false;
    int m_closeCode = -1;
};

} // namespace

class TestSennheiserIntegration final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registersAndLogsIn();
    void portSetting_data();
    void portSetting();
    void lostServiceReconnects();
    void noReconnectWhileSwitchedOff();
    void callNumbersOnlyWhileLoggedIn();
    void headsetNotificationsAndRequests();
    void oversizedMessagesCloseTheConnection();
    void hugeFrameIsRefusedBeforeItIsHeld();
    void refusedAcknowledgements_data();
    void refusedAcknowledgements();
    void returnCodeTexts();

private:
    /// Starts the integration against the fake service; true once "Logged in".
    bool LoggedIn();
    /// The Headsets channel without the tag and the time.
    QStringList Log() const { return testkit::HeadsetLogLines(QStringLiteral("SENNHEISER")); }
    bool LogHas(const QString &line) const { return Log().contains(line); }

    std::unique_ptr<DiagnosticLog> m_log;
    std::unique_ptr<testkit::FakeSennheiserService> m_service;
    std::unique_ptr<SennheiserIntegration> m_headset;
    int m_shown = 0;
    int m_hidden = 0;
};

void TestSennheiserIntegration::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_log = std::make_unique<DiagnosticLog>();
    m_service = std::make_unique<testkit::FakeSennheiserService>();
    QVERIFY(m_service->Start());
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 1);
    SetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString::number(m_service->port()));
    m_headset = std::make_unique<SennheiserIntegration>();
    m_shown = m_hidden = 0;
    SennheiserIntegration::WindowHooks hooks;
    hooks.showPhoneWindow = [this] { ++m_shown; };
    hooks.hidePhoneWindow = [this] { ++m_hidden; };
    hooks.redial = [] { return QStringLiteral("Bob Example"); };
    m_headset->SetWindowHooks(hooks);
    SetLoggedIn(true);
}

void TestSennheiserIntegration::cleanup()
{
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 0);
    m_headset.reset();
    m_service.reset();
    SetLoggedIn(false);
    m_log.reset();
}

bool TestSennheiserIntegration::LoggedIn()
{
    m_headset->Start();
    QElapsedTimer timer;
    timer.start();
    while (m_headset->GetState() != QLatin1String("Logged in") && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(20);
    return m_headset->GetState() == QLatin1String("Logged in");
}

void TestSennheiserIntegration::registersAndLogsIn()
{
    QSignalSpy states(m_headset.get(), &SennheiserIntegration::stateChanged);
    QVERIFY(LoggedIn());
    QCOMPARE(m_service->RequestEvents(), (QStringList{"SystemInformation", "EstablishConnection", "SPLoggedIn"}));
    const QVariantMap registration = m_service->Received().at(1);
    QCOMPARE(registration, (QVariantMap{{"Event", "EstablishConnection"},
                                        {"EventType", "Request"},
                                        {"SPName", "Softphone::Vantory"},
                                        {"SPIconImage", ""},
                                        {"RedialSupport", "Yes"},
                                        {"OffHookSupport", "Yes"},
                                        {"MuteSupport", "Yes"},
                                        {"AudioDeviceChangesSupport", "No"},
                                        {"DNDOption", "No"}}));
    QStringList seen;
    for (const QList<QVariant> &state : states)
        seen << state.first().toString();
    QVERIFY(seen.contains("Connecting"));
    QCOMPARE(seen.mid(seen.indexOf("Connected")), (QStringList{"Connected", "Registered", "Logged in"}));
    QVERIFY(LogHas("System information: ProductName: HeadSetup, ProductVersion: 8.3"));
    QVERIFY(LogHas("Softphone successfully registered"));

    // Starting again while connected only warns.
    m_headset->Start();
    QVERIFY(LogHas("Warning: trying to initialize already initialized Sennheiser module."));

    // Log-out and log-in of the PBX session follow.
    m_headset->SoftphoneLogout();
    QTRY_COMPARE(m_headset->GetState(), QStringLiteral("Registered"));
    m_headset->SoftphoneLogout();
    m_headset->SoftphoneLogin();
    QTRY_COMPARE(m_headset->GetState(), QStringLiteral("Logged in"));
    QTRY_COMPARE(m_service->RequestEvents().mid(3), (QStringList{"SPLoggedOut", "SPLoggedIn"}));
}

void TestSennheiserIntegration::portSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("reachesService");
    QTest::addColumn<QString>("usedPort");
    QTest::newRow("the service's port") << "PORT" << true << "PORT";
    QTest::newRow("blanks around it") << " PORT " << true << "PORT";
    QTest::newRow("empty is the default port") << "" << false << "41083";
    QTest::newRow("another host behind the port") << "41083@127.0.0.1:PORT" << false << "41083";
    QTest::newRow("path behind the port") << "PORT/other" << false << "41083";
    QTest::newRow("out of range") << "70000" << false << "41083";
    QTest::newRow("signed") << "+PORT" << false << "41083";
}

void TestSennheiserIntegration::portSetting()
{
    QFETCH(QString, setting);
    QFETCH(bool, reachesService);
    QFETCH(QString, usedPort);
    const QString port = QString::number(m_service->port());
    // Without a PBX session the softphone stays registered, not logged in.
    SetLoggedIn(false);
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 0);
    SetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString(setting).replace("PORT", port));
    m_headset->Start();
    QTRY_VERIFY(LogHas("Starting Sennheiser module. Using port: " + QString(usedPort).replace("PORT", port)));
    if (reachesService) {
        QTRY_COMPARE(m_headset->GetState(), QStringLiteral("Registered"));
    } else {
        QTRY_COMPARE(m_headset->GetState(), QStringLiteral("Unconnected"));
        QVERIFY(!m_service->HasClient());
    }
}

void TestSennheiserIntegration::lostServiceReconnects()
{
    m_headset->SetReconnectInterval(400);
    QVERIFY(LoggedIn());
    m_service->Notify("HeadsetConnected", {{"HeadsetName", "MB Pro 2"}, {"HeadsetType", "Bluetooth"}});
    QTRY_COMPARE(m_headset->GetHeadsetName(), QStringLiteral("MB Pro 2"));

    // The service goes away: the headset is forgotten and the timer runs.
    const quint16 port = m_service->port();
    QSignalSpy headsets(m_headset.get(), &SennheiserIntegration::headsetConnected);
    m_service->Stop();
    QTRY_VERIFY(LogHas("Lost connection to the SDK."));
    QVERIFY(LogHas("Started reconnect timer"));
    QTRY_VERIFY(!headsets.isEmpty());
    QCOMPARE(headsets.last(), (QList<QVariant>{QString(), QString()}));
    QVERIFY(m_headset->GetHeadsetName().isEmpty());
    QTRY_VERIFY(Log().count("Trying to reconnect...") >= 2);

    // Back again: the next tick connects, registers and logs in; the timer stops.
    m_service->Clear();
    QVERIFY(m_service->Start(port));
    QTRY_COMPARE_WITH_TIMEOUT(m_headset->GetState(), QStringLiteral("Logged in"), 5000);
    QVERIFY(LogHas("Stopped reconnect timer"));
    const int tries = Log().count("Trying to reconnect...");
    QTest::qWait(1000);
    QCOMPARE(Log().count("Trying to reconnect..."), tries);
}

void TestSennheiserIntegration::noReconnectWhileSwitchedOff()
{
    m_headset->SetReconnectInterval(200);
    QVERIFY(LoggedIn());
    SetSettingsValue(QStringLiteral("SennheiserSupport"), 0);
    m_service->Stop();
    QTRY_VERIFY(LogHas("Lost connection to the SDK."));
    QTest::qWait(600);
    QVERIFY(!LogHas("Started reconnect timer"));
    QVERIFY(!LogHas("Trying to reconnect..."));
}

void TestSennheiserIntegration::callNumbersOnlyWhileLoggedIn()
{
    QCOMPARE(m_headset->GetCallId(), -1);
    QVERIFY(LoggedIn());
    QCOMPARE(m_headset->GetCallId(), 0);
    QCOMPARE(m_headset->GetCallId(), 1);
    m_headset->SendIncomingCall(1, QStringLiteral("{gone-call}"));
    m_headset->SendOutgoingCallStarted(2, QStringLiteral("{other}"), QStringLiteral("Bob"));
    m_headset->SendOutgoingCallStarted(3, QStringLiteral("{other}"), QString());
    QTRY_COMPARE(m_service->RequestEvents().mid(3), (QStringList{"IncomingCall", "OutgoingCall", "OutgoingCall"}));
    const QList<QVariantMap> received = m_service->Received();
    QList<QVariantMap> calls;
    for (const QVariantMap &message : received) {
        if (message.contains("CallID"))
            calls << message;
    }
    QCOMPARE(calls.at(0), (QVariantMap{{"Event", "IncomingCall"}, {"EventType", "Request"}, {"CallID", 1}}));
    QCOMPARE(calls.at(1).value("CallerName").toString(), QStringLiteral("Bob"));
    QVERIFY(!calls.at(2).contains("CallerName"));
    // A call the service names that no longer exists does nothing.
    m_service->Notify("CallEnded", {{"CallID", 1}});
    QTest::qWait(100);
    QVERIFY(!LogHas("Active call ended on headset"));
    // After log-out no number is handed out and nothing is announced.
    m_headset->SoftphoneLogout();
    QTRY_COMPARE(m_headset->GetState(), QStringLiteral("Registered"));
    QCOMPARE(m_headset->GetCallId(), -1);
    m_service->Clear();
    m_headset->SendIncomingCallRejected(1);
    m_headset->SendMuteUnmute(true);
    QTest::qWait(100);
    QVERIFY(m_service->RequestEvents().isEmpty());
    // The next log-in counts on from where it was.
    m_headset->SoftphoneLogin();
    QTRY_COMPARE(m_headset->GetState(), QStringLiteral("Logged in"));
    QCOMPARE(m_headset->GetCallId(), 2);
}

void TestSennheiserIntegration::headsetNotificationsAndRequests()
{
    QVERIFY(LoggedIn());
    m_service->Notify("HeadsetConnected", {{"HeadsetName", "MB Pro 2"}, {"HeadsetType", "Bluetooth"}});
    QTRY_COMPARE(m_headset->GetHeadsetType(), QStringLiteral("Bluetooth"));
    m_service->Notify("HeadsetDisconnected");
    QTRY_VERIFY(m_headset->GetHeadsetName().isEmpty());

    m_service->Clear();
    m_service->Request("GetSPMuteStatus", {{"IDForResponse", 17}});
    m_service->Request("GetSPMuteStatus");
    m_service->Request("RedialLastUser", {{"IDForResponse", "r1"}});
    m_service->Request("OffHook", {{"IDForResponse", 3}});
    m_service->Request("Unknown", {{"IDForResponse", 4}});
    m_service->Notify("OnHook", {{"Reason", "button"}});
    QTRY_COMPARE(m_service->Received().size(), 4);
    const QList<QVariantMap> answers = m_service->Received();
    QCOMPARE(answers.at(0), (QVariantMap{{"Event", "SPMuteStatus"},
                                         {"EventType", "Acknowledgement"},
                                         {"IDForResponse", "17"},
                                         {"ReturnCode", 0},
                                         {"Mute", "No"}}));
    QCOMPARE(answers.at(1).value("IDForResponse").toString(), QString());
    QCOMPARE(answers.at(2).value("CallPlacedTo").toString(), QStringLiteral("Bob Example"));
    QCOMPARE(answers.at(3).value("Event").toString(), QStringLiteral("OffHook"));
    QCOMPARE(m_shown, 1);
    QTRY_COMPARE(m_hidden, 1);
    QVERIFY(LogHas("OnHook triggered. Reason: button"));

    // Text that is no message is logged and dropped; so is an unknown kind.
    m_service->Send({{"EventType", "Gossip"}});
    QTRY_VERIFY(LogHas("Unknown EventType: Gossip"));

    // The service shutting down stops the connection.
    m_service->Notify("ListenerClosed", {{"Reason", "update"}});
    QTRY_VERIFY(LogHas("SDK listener is being shutdown. Reason: update"));
    QTRY_VERIFY(LogHas("Sennheiser module stopped."));
}

void TestSennheiserIntegration::oversizedMessagesCloseTheConnection()
{
    m_headset->SetReconnectInterval(400);
    QVERIFY(LoggedIn());
    const auto headsetMessage = [](int nameChars) {
        return QString::fromUtf8(json_serialize(QVariantMap{{"Event", "HeadsetConnected"},
                                                            {"EventType", "Notification"},
                                                            {"HeadsetName", QString(nameChars, QLatin1Char('n'))},
                                                            {"HeadsetType", "Bluetooth"}}));
    };

    // Just within the bound: handled, and logged only in part.
    const int within = int(SennheiserIntegration::kMaxMessageBytes) - 200;
    m_service->SendText(headsetMessage(within));
    QTRY_COMPARE(m_headset->GetHeadsetName().size(), within);
    for (const QString &line : Log())
        QVERIFY(line.size() < SennheiserIntegration::kMaxLoggedChars + 100);

    // One frame past the bound, and a long message in small frames: the
    // connection is closed before the message is kept, and comes back.
    struct Case {
        const char *name;
        int chars;
        quint64 frameBytes;
    };
    for (const Case &c : {Case{"one frame of 1 MiB", 1024 * 1024, 2 * 1024 * 1024},
                          Case{"2 MiB in frames of 16 KiB", 2 * 1024 * 1024, 16 * 1024}}) {
        QSignalSpy headsets(m_headset.get(), &SennheiserIntegration::headsetConnected);
        const int lost = Log().count("Lost connection to the SDK.");
        m_service->SendText(headsetMessage(c.chars), c.frameBytes);
        QTRY_VERIFY_WITH_TIMEOUT(Log().count("Lost connection to the SDK.") > lost, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_headset->GetState(), QStringLiteral("Logged in"), 30000);
        for (const QList<QVariant> &headset : headsets)
            QVERIFY2(headset.first().toString().size() <= within, c.name);
        for (const QString &line : Log())
            QVERIFY2(line.size() < SennheiserIntegration::kMaxLoggedChars + 100, c.name);
    }
}

void TestSennheiserIntegration::hugeFrameIsRefusedBeforeItIsHeld()
{
    // A service that announces one text frame of a gigabyte and goes on
    // sending it: the connection is closed on the announcement, not held
    // open while the frame would come in (and be held) whole.
    RawWebSocketService service;
    QVERIFY(service.Start());
    SetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString::number(service.port()));
    m_headset->SetReconnectInterval(60000);
    m_headset->Start();
    QTRY_VERIFY_WITH_TIMEOUT(service.Upgraded(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(LogHas("Connected to SDK."), 30000);
    QByteArray header("\x81\x7f", 2);
    header.append(8, '\0');
    qToBigEndian<quint64>(quint64(1) << 30, header.data() + 2);
    QVERIFY(service.Send(header));
    // The frame keeps coming, a piece every few milliseconds, for as long as
    // the connection stays open (a client that waits for the rest never
    // finds it silent).
    const QByteArray piece(16 * 1024, 'n');
    qint64 sent = 0;
    QTimer trickle;
    trickle.setInterval(20);
    connect(&trickle, &QTimer::timeout, &service, [&] {
        if (!service.Closed() && service.Send(piece))
            sent += piece.size();
    });
    trickle.start();
    QTRY_VERIFY2_WITH_TIMEOUT(service.Closed(), qPrintable(QStringLiteral("%1 bytes of the frame sent").arg(sent)),
                              30000);
    trickle.stop();
    QTRY_VERIFY_WITH_TIMEOUT(Log().count("Lost connection to the SDK.") > 0, 30000);
    // Closed as a frame past the bound, not as a wait that went silent.
    QVERIFY(service.CloseCode() != 1001);
}

void TestSennheiserIntegration::refusedAcknowledgements_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("state");
    QTest::newRow("registration") << "EstablishConnection" << 5
                                  << "ERROR: Softphone registration failed. Return code: INVALIDCLIENTID (5)"
                                  << "Registration failed";
    QTest::newRow("log-in") << "SPLoggedIn" << 8
                            << "ERROR: Softphone login failed. Return code: CLIENT_NOTREGISTERED (8)"
                            << "Login failed";
}

void TestSennheiserIntegration::refusedAcknowledgements()
{
    QFETCH(QString, event);
    QFETCH(int, code);
    QFETCH(QString, line);
    QFETCH(QString, state);
    m_service->SetReturnCode(event, code);
    QSignalSpy states(m_headset.get(), &SennheiserIntegration::stateChanged);
    m_headset->Start();
    QTRY_VERIFY(LogHas(line));
    QStringList seen;
    for (const QList<QVariant> &entry : states)
        seen << entry.first().toString();
    QVERIFY2(seen.contains(state), qPrintable(seen.join(",")));
    // The refusal stops the connection; reconnection follows while switched on.
    QTRY_VERIFY(LogHas("Sennheiser module stopped."));
    QTRY_VERIFY(LogHas("Started reconnect timer"));
}

void TestSennheiserIntegration::returnCodeTexts()
{
    QCOMPARE(SennheiserIntegration::returnCodeToString(0), QStringLiteral("SUCCESS (0)"));
    QCOMPARE(SennheiserIntegration::returnCodeToString(8), QStringLiteral("CLIENT_NOTREGISTERED (8)"));
    QCOMPARE(SennheiserIntegration::returnCodeToString(10), QStringLiteral("OFFHOOKFAILED (10)"));
    QCOMPARE(SennheiserIntegration::returnCodeToString(12), QStringLiteral("UNKNOWN (12)"));
    QCOMPARE(SennheiserIntegration::returnCodeToString(-1), QStringLiteral("UNKNOWN (-1)"));
}

TAVELO_TEST_MAIN(TestSennheiserIntegration)
#include "tst_sennheiserintegration.moc"
