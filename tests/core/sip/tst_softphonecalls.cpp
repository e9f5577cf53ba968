// Softphone calls against real peers: alice's softphone registered at
// kamailio (the PBX's proxy), far ends that are second SIP stacks registered
// as bob (102) and zoe (103), and sipp for an INVITE that does not come
// through the proxy. Placing, answering, hanging up from either side, hold,
// DTMF, mute, the PBX's call id and auto-answer headers, transfers and a
// local conference.

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/qnproxy/qnpapi.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/recent.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "tests/core/sip/alsadefaultdevice.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/childprocess.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

using softphonetest::Session;
using softphonetest::WaitFor;
using testkit::KamailioRegistrar;
using testkit::PbxSimulator;
using testkit::SipPeer;

namespace {

const QString kAliceSecret = QStringLiteral("sip-101");

/// The peer's only call is in this invite and media state.
bool PeerCallIs(SipPeer &peer, int inviteState, int mediaState = -1)
{
    const int id = peer.LastCall();
    if (id < 0)
        return false;
    const SipStack::CallInfo info = peer.stack().GetCallInfo(id);
    return info.inviteState == inviteState && (mediaState < 0 || info.mediaState == mediaState);
}

/// The INVITE a sipp scenario sends straight to the softphone (101), not
/// through the proxy, from the caller's number and name, with this Via
/// address and any further header lines (each ending in CR LF).
QByteArray SippInvite(const QByteArray &number, const QByteArray &name, const QByteArray &via,
                      const QByteArray &headers = QByteArray())
{
    return "<send><![CDATA[\n"
           "INVITE sip:101@[remote_ip]:[remote_port] SIP/2.0\n"
           "Via: SIP/2.0/UDP " + via + ";branch=[branch]\n"
           "From: \"" + name + "\" <sip:" + number + "@[local_ip]:[local_port]>;tag=[call_number]\n"
           "To: <sip:101@[remote_ip]:[remote_port]>\n"
           "Call-ID: [call_id]\n"
           "CSeq: 1 INVITE\n"
           "Contact: <sip:" + number + "@[local_ip]:[local_port]>\n" + headers +
           "Max-Forwards: 70\n"
           "Content-Type: application/sdp\n"
           "Content-Length: [len]\n"
           "\n"
           "v=0\n"
           "o=user1 53655765 2353687637 IN IP[local_ip_type] [local_ip]\n"
           "s=-\n"
           "c=IN IP[media_ip_type] [media_ip]\n"
           "t=0 0\n"
           "m=audio [media_port] RTP/AVP 0\n"
           "a=rtpmap:0 PCMU/8000\n"
           "\n"
           "]]></send>\n";
}

/// The ACK of a sipp scenario's INVITE (from the same number and name).
QByteArray SippAck(const QByteArray &number, const QByteArray &name)
{
    return "<send><![CDATA[\n"
           "ACK sip:101@[remote_ip]:[remote_port] SIP/2.0\n"
           "Via: SIP/2.0/UDP [local_ip]:[local_port];branch=[branch]\n"
           "From: \"" + name + "\" <sip:" + number + "@[local_ip]:[local_port]>;tag=[call_number]\n"
           "To: <sip:101@[remote_ip]:[remote_port]>[peer_tag_param]\n"
           "Call-ID: [call_id]\n"
           "CSeq: 1 ACK\n"
           "Max-Forwards: 70\n"
           "Content-Length: 0\n"
           "\n"
           "]]></send>\n";
}

/// A sipp scenario's steps that take the next request of this method and answer it with the status line's rest.
QByteArray SippAnswer(const QByteArray &method, const QByteArray &status)
{
    return "<recv request=\"" + method + "\"/>\n"
           "<send><![CDATA[\n"
           "SIP/2.0 " + status + "\n"
           "[last_Via:]\n"
           "[last_From:]\n"
           "[last_To:]\n"
           "[last_Call-ID:]\n"
           "[last_CSeq:]\n"
           "Content-Length: 0\n"
           "\n"
           "]]></send>\n";
}

/// Writes the scenario into a new folder and starts sipp on it, once, towards
/// the softphone's port; sipp works in that folder (its message record lands there).
bool StartSipp(QProcess &sipp, const QByteArray &steps, int port, const QStringList &more = {})
{
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("sipp"));
    QFile file(folder + QStringLiteral("/scenario.xml"));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<scenario name=\"softphone test\">\n" + steps +
                   "</scenario>\n") < 0)
        return false;
    file.close();
    sipp.setWorkingDirectory(folder);
    sipp.setProcessChannelMode(QProcess::MergedChannels);
    testkit::StartEndingWithTest(sipp, QStringLiteral("sipp"),
                                 QStringList{QStringLiteral("-sf"), file.fileName(), QStringLiteral("-m"),
                                             QStringLiteral("1"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("-p"), QString::number(KamailioRegistrar::FreePort()),
                                             QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-nostdin")} +
                                     more);
    return sipp.waitForStarted();
}

/// What a failed log-in leaves to read: the softphone's account status and
/// the registrar's state (every later row fails the same way when kamailio is gone,
/// or when another socket shares its UDP port and takes its datagrams).
QString RegistrationReport(Session &session, KamailioRegistrar &kamailio)
{
    const auto status = session.Status();
    const QString output = kamailio.Output();
    return QStringLiteral("softphone registered=%1 status \"%2\"; kamailio %3, %4 REGISTER seen, %5 UDP socket(s) on "
                          "its port; its last output: %6")
        .arg(status.first ? QStringLiteral("yes") : QStringLiteral("no"), status.second,
             kamailio.IsRunning() ? QStringLiteral("running") : QStringLiteral("NOT running"))
        .arg(kamailio.RequestCount(QStringLiteral("REGISTER")))
        .arg(kamailio.UdpPortHolders())
        .arg(output.right(2000));
}

} // namespace

class TestSoftphoneCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void callAnsweredAndHungUp_data();
    void callAnsweredAndHungUp();
    void holdAndResume();
    void callOverTlsIsEncrypted();
    void srtpKeysStayOutOfTheLog();
    void ringbackWhileFarEndRings();
    void toneFollowsTheLegs_data();
    void toneFollowsTheLegs();
    void dtmf_data();
    void dtmf();
    void infoKeyRefusedWith491IsSentAgain_data();
    void infoKeyRefusedWith491IsSentAgain();
    void unmuteRestoresConfiguredLevel();
    void incomingThroughProxy_data();
    void incomingThroughProxy();
    void unansweredCallRingsUntilCallerGivesUp();
    void idleSoftphoneRingsAtOnce();
    void autoAnswerFromElsewhereOnlyRings_data();
    void autoAnswerFromElsewhereOnlyRings();
    void failedDialIsShown();
    void noMicrophoneSendsSilence();
    void microphonePulledOutCallsSendSilence();
    void legJoinsItsPbxChannel();
    void callWaiting_data();
    void callWaiting();
    void secondCallHoldsFirst();
    void blindTransfer();
    void refusedBlindTransferIsToldAndTheCallStays();
    void attendedTransfer();
    void localConference();

private:
    /// A call from alice to bob that bob answered; the leg.
    SIPCall *Connected(SipPeer &peer, const QString &number);

    PbxSimulator m_sim;
    KamailioRegistrar m_kamailio;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SipPeer> m_bob;
    std::unique_ptr<SipPeer> m_zoe;
};

void TestSoftphoneCalls::initTestCase()
{
    // The machine's sound devices as on one without a sound card: nothing captures.
    QVERIFY(softphonetest::UseAlsaDefault(false));
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    QVERIFY(m_sim.Start());
    QVERIFY(m_kamailio.Start(softphonetest::Company(kAliceSecret, QStringLiteral("sip-103"))));
}

void TestSoftphoneCalls::init()
{
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_session = std::make_unique<Session>();
    QVERIFY2(m_session->LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort()),
             qPrintable(RegistrationReport(*m_session, m_kamailio)));
    m_bob = std::make_unique<SipPeer>();
    QVERIFY(m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));
}

void TestSoftphoneCalls::cleanup()
{
    Softphone::UseSoundFiles = true;
    m_session.reset();
    m_bob.reset();
    m_zoe.reset();
}

SIPCall *TestSoftphoneCalls::Connected(SipPeer &peer, const QString &number)
{
    peer.autoAnswer = true;
    SIPCall *leg = m_session->softphone->Call(QStringLiteral("101"), number, true, -1, false);
    if (!leg)
        return nullptr;
    const int id = leg->GetCallID();
    if (!WaitFor([&] {
            const SIPCall *now = m_session->softphone->FindCall(id);
            return now && now->IsAnswered() && now->IsMediaActive() && PeerCallIs(peer, 5, 1);
        })) {
        const SIPCall *now = m_session->softphone->FindCall(id);
        const SipStack::CallInfo far =
            peer.LastCall() < 0 ? SipStack::CallInfo() : peer.stack().GetCallInfo(peer.LastCall());
        qWarning("the call to %s did not connect: here %s; at the far end %s; its events: %s", qPrintable(number),
                 now ? qPrintable(QStringLiteral("status %1, %2, media %3")
                                      .arg(now->GetStatusCode())
                                      .arg(now->IsAnswered() ? "answered" : "not answered")
                                      .arg(now->IsMediaActive() ? "active" : "not active"))
                     : "gone",
                 peer.LastCall() < 0 ? "no call"
                                     : qPrintable(QStringLiteral("state %1, media %2, status %3")
                                                      .arg(far.inviteState)
                                                      .arg(far.mediaState)
                                                      .arg(far.lastStatusCode)),
                 qPrintable(peer.events.join(QLatin1String(", "))));
        return nullptr;
    }
    return m_session->softphone->FindCall(id);
}

void TestSoftphoneCalls::callAnsweredAndHungUp_data()
{
    QTest::addColumn<bool>("farEndHangsUp");
    QTest::newRow("hung up here") << false;
    QTest::newRow("far end hangs up") << true;
}

void TestSoftphoneCalls::callAnsweredAndHungUp()
{
    QFETCH(bool, farEndHangsUp);
    const int invites = m_kamailio.RequestCount(QStringLiteral("INVITE"));
    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    const int id = leg->GetCallID();
    QVERIFY(m_kamailio.RequestCount(QStringLiteral("INVITE")) > invites);
    QCOMPARE(leg->GetRemoteNumber(), QStringLiteral("102"));
    QCOMPARE(leg->getCallState(), 5);
    // The link id of an outgoing leg is the dialog's Call-ID, the same at both ends.
    QVERIFY(!leg->m_linkId.isEmpty());
    QCOMPARE(leg->m_linkId, m_bob->stack().GetCallInfo(m_bob->LastCall()).sipCallId);
    QCOMPARE(m_session->softphone->m_callList.size(), 1);
    // The phone made a call of the leg.
    QCOMPARE(m_session->phone->m_callMap.size(), 1);

    if (farEndHangsUp)
        QVERIFY(m_bob->stack().Hangup(m_bob->LastCall()));
    else
        m_session->softphone->Hangup(id, false);
    QVERIFY(WaitFor([&] { return !m_session->softphone->FindCall(id) && m_bob->LastCall() < 0; }));
    QVERIFY(m_session->softphone->m_callList.isEmpty());
}

void TestSoftphoneCalls::holdAndResume()
{
    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    const int id = leg->GetCallID();
    m_session->softphone->Hold(id, true, false);
    QVERIFY(WaitFor([&] { return leg->IsOnHold() && PeerCallIs(*m_bob, 5, 3); }));
    QCOMPARE(leg->getCallState(), 4);
    m_session->softphone->Hold(id, false, false);
    QVERIFY(WaitFor([&] { return !leg->IsOnHold() && leg->IsMediaActive() && PeerCallIs(*m_bob, 5, 1); }));
    QCOMPARE(leg->getCallState(), 5);
}

void TestSoftphoneCalls::callOverTlsIsEncrypted()
{
    // A new login whose softphone signals over TLS (the registrar's
    // certificate verified against the test CA): SRTP is required.
    m_session.reset();
    m_session = std::make_unique<Session>();
    SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 0);
    SetProfileSettingsValue(QStringLiteral("sip_encryption"), 1);
    QVERIFY2(m_session->LogInAndRegister(m_sim, QStringLiteral("localhost"), m_kamailio.port(), m_kamailio.tlsPort()),
             qPrintable(RegistrationReport(*m_session, m_kamailio)));
    QVERIFY(m_session->softphone->m_bUseTLS);
    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    QVERIFY(m_session->softphone->Stack()->GetCallInfo(leg->GetCallID()).encrypted);
    QVERIFY(m_bob->stack().GetCallInfo(m_bob->LastCall()).encrypted);
    m_session->softphone->Hold(leg->GetCallID(), true, false);
    QVERIFY(WaitFor([&] { return leg->IsOnHold() && PeerCallIs(*m_bob, 5, 3); }));
    m_session->softphone->Hangup(leg->GetCallID(), false);
    QVERIFY(WaitFor([&] { return m_session->softphone->m_callList.isEmpty() && m_bob->LastCall() < 0; }));
}

void TestSoftphoneCalls::srtpKeysStayOutOfTheLog()
{
    // A call with SRTP while the SIP log records the stack's messages (the
    // default level): the offer and the answer are in "sip.log" and on the
    // SIP channel, each SRTP master key in them masked.
    std::unique_ptr<DiagnosticLog> own;
    if (!DiagnosticLog::instance())
        own = std::make_unique<DiagnosticLog>();
    DiagnosticLog &log = *DiagnosticLog::instance();
    const bool debugInfo = DiagnosticLog::generateDebugInfo;
    DiagnosticLog::generateDebugInfo = true;
    const auto restore = qScopeGuard([debugInfo] { DiagnosticLog::generateDebugInfo = debugInfo; });
    log.UpdateLogFiles();
    QVERIFY(log.IsSipLogOpen());
    m_session.reset();
    m_session = std::make_unique<Session>();
    SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 0);
    SetProfileSettingsValue(QStringLiteral("sip_encryption"), 1);
    QVERIFY2(m_session->LogInAndRegister(m_sim, QStringLiteral("localhost"), m_kamailio.port(), m_kamailio.tlsPort()),
             qPrintable(RegistrationReport(*m_session, m_kamailio)));
    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    QVERIFY(m_session->softphone->Stack()->GetCallInfo(leg->GetCallID()).encrypted);
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/sip.log"));
    QString written;
    QVERIFY2(WaitFor([&] {
                 if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
                     return false;
                 written += QString::fromUtf8(file.readAll());
                 return written.count(QLatin1String("a=crypto:")) >= 2;
             }),
             qPrintable(written.right(2000)));
    const QRegularExpression key(QStringLiteral("inline:(?!\\*\\*\\*\\*\\*)"));
    QVERIFY(written.contains(QLatin1String("inline:*****")));
    QVERIFY2(!written.contains(key), qPrintable(written.mid(written.indexOf(key) - 200, 400)));
    const QString channel = log.Entries(DiagnosticLog::ChannelSIP).join(QLatin1Char('\n'));
    QVERIFY(channel.contains(QLatin1String("a=crypto:")));
    QVERIFY(!channel.contains(key));
    m_session->softphone->Hangup(leg->GetCallID(), false);
    QVERIFY(WaitFor([&] { return m_session->softphone->m_callList.isEmpty() && m_bob->LastCall() < 0; }));
}

void TestSoftphoneCalls::ringbackWhileFarEndRings()
{
    Softphone &softphone = *m_session->softphone;
    SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false);
    QVERIFY(leg);
    const int id = leg->GetCallID();
    // Calling: no tone yet; ringing (180 without early media): ringback.
    QVERIFY(WaitFor([&] { return leg->GetStatusCode() == 180; }));
    QCOMPARE(leg->getCallState(), 2);
    QCOMPARE(softphone.Tones().GetActiveConfSlot(), softphone.Tones().RingbackSlot());
    QVERIFY(m_bob->stack().Answer(m_bob->LastCall(), 200));
    QVERIFY(WaitFor([&] { return leg->IsAnswered(); }));
    QCOMPARE(softphone.Tones().GetActiveConfSlot(), -1);
    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id); }));
}

void TestSoftphoneCalls::toneFollowsTheLegs_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<int>("inviteState");
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<int>("mediaState");
    QTest::addColumn<QString>("tone");
    QTest::newRow("calling") << false << 1 << 0 << 0 << "none";
    QTest::newRow("far end rings") << false << 3 << 180 << 0 << "ringback";
    // The far end plays its own tones: no local ringback over them.
    QTest::newRow("early media") << false << 3 << 180 << 1 << "none";
    QTest::newRow("ringing in") << true << 2 << 0 << 0 << "ring";
    QTest::newRow("talking") << false << 5 << 200 << 1 << "none";
}

void TestSoftphoneCalls::toneFollowsTheLegs()
{
    QFETCH(bool, incoming);
    QFETCH(int, inviteState);
    QFETCH(int, statusCode);
    QFETCH(int, mediaState);
    QFETCH(QString, tone);
    Softphone &softphone = *m_session->softphone;
    // A leg in that state, as the stack's reports leave it (no call behind it).
    const int id = 9001;
    auto *leg = new SIPCall(id, incoming, inviteState);
    leg->SetStatusCode(statusCode);
    leg->SetMediaState(mediaState);
    softphone.m_calls.insert(id, leg);
    softphone.UpdateRinger();
    const int slot = softphone.Tones().GetActiveConfSlot();
    softphone.m_calls.remove(id);
    delete leg;
    softphone.UpdateRinger();
    const QString playing = slot < 0                                  ? QStringLiteral("none")
                            : slot == softphone.Tones().RingSlot()     ? QStringLiteral("ring")
                            : slot == softphone.Tones().RingbackSlot() ? QStringLiteral("ringback")
                                                                       : QString::number(slot);
    QCOMPARE(playing, tone);
}

void TestSoftphoneCalls::dtmf_data()
{
    QTest::addColumn<int>("sipInfo");
    // The digits as they are handed to the softphone: a string at once, or
    // keys pressed one right after the other.
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("RFC 2833") << 0 << QStringList{"12#"};
    QTest::newRow("SIP INFO") << 1 << QStringList{"12#"};
    QTest::newRow("RFC 2833, keys back to back") << 0 << QStringList{"1", "2", "#"};
    QTest::newRow("SIP INFO, keys back to back") << 1 << QStringList{"1", "2", "#"};
    QTest::newRow("RFC 2833, a string after a key") << 0 << QStringList{"1", "2#"};
}

void TestSoftphoneCalls::dtmf()
{
    QFETCH(int, sipInfo);
    QFETCH(QStringList, pieces);
    SetSettingsValue(QStringLiteral("sip_dtmf_info"), sipInfo);
    // The stack takes the DTMF method at its start.
    Softphone &softphone = *m_session->softphone;
    softphone.Uninitialize();
    QSignalSpy registered(&softphone, &Softphone::softphoneRegistered);
    softphone.Initialize();
    softphone.AddAccount(QStringLiteral("101"), kAliceSecret);
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));

    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    const int infos = m_kamailio.RequestCount(QStringLiteral("INFO"));
    for (const QString &piece : qAsConst(pieces))
        softphone.SendDTMF(leg->GetCallID(), piece);
    QVERIFY2(WaitFor([&] { return m_bob->receivedDigits == QLatin1String("12#"); }),
             qPrintable(QStringLiteral("received \"%1\"").arg(m_bob->receivedDigits)));
    // Nothing more arrives later.
    QTest::qWait(600);
    QCOMPARE(m_bob->receivedDigits, QStringLiteral("12#"));
    // The first digit sounded here too; the key-tone port leaves the output with the last leg.
    QVERIFY(softphone.Tones().ConnectedSlots().contains(softphone.Tones().DtmfSlot()));
    softphone.Hangup(leg->GetCallID(), false);
    QVERIFY(WaitFor([&] { return softphone.m_callList.isEmpty(); }));
    QVERIFY(!softphone.Tones().ConnectedSlots().contains(softphone.Tones().DtmfSlot()));
    // INFO requests pass the proxy (record-routed dialog); RFC 2833 events travel in the media.
    if (sipInfo)
        QVERIFY(m_kamailio.RequestCount(QStringLiteral("INFO")) >= infos + 3);
    else
        QCOMPARE(m_kamailio.RequestCount(QStringLiteral("INFO")), infos);
}

void TestSoftphoneCalls::infoKeyRefusedWith491IsSentAgain_data()
{
    // The keys given at once, the far end's answer to each INFO in turn
    // ("hold 491": 491 after holding the request for 1.5 s) and the keys it
    // received, in order.
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("received");
    QTest::newRow("refused once") << "12#" << QStringList{"491", "200", "200", "200"} << "112#";
    // A key is sent at most SipStack::kMaxInfoTries times; then the next one goes.
    QTest::newRow("refused every time") << "12" << QStringList{"491", "491", "491", "491", "200"} << "11112";
    // The next key waits for the answer to the one before, and a key sent
    // again is the one refused.
    QTest::newRow("answer held back") << "12#" << QStringList{"hold 491", "200", "200", "200"} << "112#";
}

void TestSoftphoneCalls::infoKeyRefusedWith491IsSentAgain()
{
    // A far end answers 491 to an INFO that reaches it before the ACK of its
    // 200 (the proxy's workers may pass the two in either order) or while a
    // request of its own is open. Here sipp calls the softphone and answers
    // the keys as each row says: a refused key is sent again, before the next ones.
    QFETCH(QString, digits);
    QFETCH(QStringList, answers);
    QFETCH(QString, received);
    QCOMPARE(SipStack::kMaxInfoTries, 4);
    SetSettingsValue(QStringLiteral("sip_dtmf_info"), 1);
    Softphone &softphone = *m_session->softphone;
    softphone.Uninitialize();
    QSignalSpy registered(&softphone, &Softphone::softphoneRegistered);
    softphone.Initialize();
    softphone.AddAccount(QStringLiteral("101"), kAliceSecret);
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    const int port = softphone.Stack()->LocalPort();
    QVERIFY(port > 0);

    QByteArray infoAnswers;
    for (const QString &answer : qAsConst(answers)) {
        const bool hold = answer.startsWith(QLatin1String("hold "));
        const QByteArray code = answer.section(QLatin1Char(' '), -1).toLatin1();
        QByteArray steps = SippAnswer("INFO", code == "491" ? QByteArray("491 Request Pending") : "200 OK");
        if (hold)
            steps.replace("<recv request=\"INFO\"/>\n", "<recv request=\"INFO\"/>\n<pause milliseconds=\"1500\"/>\n");
        infoAnswers += steps;
    }
    // The keys the far end receives are read from sipp's record of the messages.
    QProcess sipp;
    QVERIFY(StartSipp(sipp,
                      SippInvite("5550100", "Caller", "[local_ip]:[local_port]") +
                          "<recv response=\"100\" optional=\"true\"/>\n<recv response=\"180\" optional=\"true\"/>\n"
                          "<recv response=\"183\" optional=\"true\"/>\n<recv response=\"200\" rtd=\"true\"/>\n" +
                          SippAck("5550100", "Caller") + infoAnswers + SippAnswer("BYE", "200 OK"),
                      port, {QStringLiteral("-trace_msg"), QStringLiteral("-timeout"), QStringLiteral("60s")}));
    QVERIFY(WaitFor([&] { return softphone.m_callList.size() == 1; }));
    const int id = softphone.m_callList.first()->GetCallID();
    softphone.Answer(id, false);
    QVERIFY(WaitFor([&] {
        const SIPCall *leg = softphone.FindCall(id);
        return leg && leg->IsAnswered();
    }));
    softphone.SendDTMF(id, digits);
    QVERIFY(WaitFor([&] { return !softphone.Stack()->SendingDtmf(id); }, 30000));
    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return sipp.state() == QProcess::NotRunning; }, 70000));
    const QByteArray output = sipp.readAll();
    QVERIFY2(sipp.exitCode() == 0, output.constData());

    // The keys the far end received, in order.
    const QDir folder(sipp.workingDirectory());
    const QStringList logs = folder.entryList({QStringLiteral("*_messages.log")}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QFile record(folder.filePath(logs.first()));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QString messages = QString::fromLatin1(record.readAll());
    // One key per INFO transaction: a retransmission (the same branch) repeats its key.
    QString keys;
    QStringList branches;
    QRegularExpressionMatchIterator info = QRegularExpression(
        QStringLiteral("INFO sip:[^\\n]*\\n(?:[^\\n]+\\n)*?Via: [^\\n]*branch=([^;\\s]+)[\\s\\S]*?Signal\\s*=\\s*(\\S)"))
                                               .globalMatch(messages);
    while (info.hasNext()) {
        const QRegularExpressionMatch match = info.next();
        if (branches.contains(match.captured(1)))
            continue;
        branches << match.captured(1);
        keys += match.captured(2);
    }
    QCOMPARE(keys, received);
}

void TestSoftphoneCalls::unmuteRestoresConfiguredLevel()
{
    SetSettingsValue(QStringLiteral("rx_level2"), 50);
    Softphone &softphone = *m_session->softphone;
    softphone.Uninitialize();
    softphone.Initialize();
    SipStack *stack = softphone.Stack();
    QVERIFY(stack);
    QVERIFY(qAbs(stack->MicLevel() - 0.5) < 0.01);

    softphone.Mute(true, false);
    QVERIFY(softphone.IsMuted());
    QVERIFY(stack->IsMicMuted());
    softphone.Mute(false, false);
    QVERIFY(!softphone.IsMuted());
    QVERIFY(!stack->IsMicMuted());
    // The configured 50 %, not full gain.
    QVERIFY2(qAbs(stack->MicLevel() - 0.5) < 0.01, qPrintable(QString::number(stack->MicLevel())));
}

void TestSoftphoneCalls::incomingThroughProxy_data()
{
    QTest::addColumn<QString>("callInfo");
    QTest::addColumn<bool>("answeredAtOnce");
    // The SIP server as the PBX names it: by IP, or by a name (that resolves to kamailio's address).
    QTest::addColumn<QString>("proxyHost");
    QTest::newRow("auto-answer") << "<sip:127.0.0.1>;answer-after=0" << true << "127.0.0.1";
    QTest::newRow("auto-answer in capitals") << "<sip:127.0.0.1>;Answer-After=0" << true << "127.0.0.1";
    QTest::newRow("answer later") << "<sip:127.0.0.1>;answer-after=5" << false << "127.0.0.1";
    QTest::newRow("no Call-Info") << "" << false << "127.0.0.1";
    QTest::newRow("proxy by name: auto-answer") << "<sip:localhost>;answer-after=0" << true << "localhost";
}

void TestSoftphoneCalls::incomingThroughProxy()
{
    QFETCH(QString, callInfo);
    QFETCH(bool, answeredAtOnce);
    QFETCH(QString, proxyHost);
    if (proxyHost != QLatin1String("127.0.0.1")) {
        m_session.reset();
        m_session = std::make_unique<Session>();
        QVERIFY2(m_session->LogInAndRegister(m_sim, proxyHost, m_kamailio.port(), m_kamailio.tlsPort()),
                 qPrintable(RegistrationReport(*m_session, m_kamailio)));
        // The name's addresses are looked up in the background.
        QVERIFY(WaitFor([&] { return !m_session->softphone->ProxyAddresses().isEmpty(); }));
    }
    QList<std::pair<QString, QString>> headers{{QStringLiteral("x-tavelo-id"), QStringLiteral("pbx-chan-42")}};
    if (!callInfo.isEmpty())
        headers.append({QStringLiteral("Call-Info"), callInfo});
    QVERIFY(m_bob->Dial(QStringLiteral("101"), headers) >= 0);
    Softphone &softphone = *m_session->softphone;
    QVERIFY(WaitFor([&] { return softphone.m_callList.size() == 1; }));
    SIPCall *leg = softphone.m_callList.first();
    const int id = leg->GetCallID();
    QVERIFY(leg->IsIncoming());
    QCOMPARE(leg->GetRemoteNumber(), QStringLiteral("102"));
    // The PBX's id of the call joins the leg to its PBX channel.
    QCOMPARE(leg->m_linkId, QStringLiteral("pbx-chan-42"));
    if (answeredAtOnce) {
        QVERIFY(WaitFor([&] { return leg->IsAnswered() && PeerCallIs(*m_bob, 5); }));
    } else {
        // It rings (180 at the far end) until the user answers.
        QVERIFY(WaitFor([&] {
            return m_bob->stack().GetCallInfo(m_bob->LastCall()).lastStatusCode == 180;
        }));
        QTest::qWait(300);
        QVERIFY(!leg->IsAnswered());
        QCOMPARE(leg->getCallState(), 1);
        QCOMPARE(softphone.Tones().GetActiveConfSlot(), softphone.Tones().RingSlot());
        softphone.Answer(id, false);
        QVERIFY(WaitFor([&] { return leg->IsAnswered() && PeerCallIs(*m_bob, 5); }));
        QCOMPARE(softphone.Tones().GetActiveConfSlot(), -1);
    }
    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return softphone.m_callList.isEmpty() && m_bob->LastCall() < 0; }));
}

void TestSoftphoneCalls::unansweredCallRingsUntilCallerGivesUp()
{
    // Nobody answers: the call rings past the SIP stack's own 30 s limit
    // for unanswered calls, and ends when the caller gives up, never with
    // a "busy" the user did not choose.
    QVERIFY(m_bob->Dial(QStringLiteral("101")) >= 0);
    Softphone &softphone = *m_session->softphone;
    QVERIFY(WaitFor([&] { return softphone.m_callList.size() == 1; }, 30000));
    const int id = softphone.m_callList.first()->GetCallID();
    const int call = m_bob->LastCall();
    QVERIFY(WaitFor([&] { return m_bob->stack().GetCallInfo(call).lastStatusCode == 180; }, 30000));
    QElapsedTimer ringing;
    ringing.start();
    const auto ended = [&] { return m_bob->LastCall() < 0 || !softphone.FindCall(id); };
    WaitFor([&] { return ended() || ringing.elapsed() > 35000; }, 60000);
    QVERIFY2(!ended(), qPrintable(QStringLiteral("ended after %1 ms with %2")
                                      .arg(ringing.elapsed())
                                      .arg(m_bob->endCodes.value(call))));
    QCOMPARE(softphone.FindCall(id)->getCallState(), 1);
    QVERIFY(m_bob->stack().Hangup(call));
    QVERIFY(WaitFor([&] { return softphone.m_callList.isEmpty() && m_bob->LastCall() < 0; }, 30000));
    QVERIFY(m_bob->endCodes.value(call) != 486);
}

void TestSoftphoneCalls::idleSoftphoneRingsAtOnce()
{
    // The softphone registered and has nothing to do: its stack turns every
    // 15 s or so, and at once when its signalling socket has something to
    // read. A call rings (the caller hears 180) within a few seconds, each
    // time, not at the stack's next timed turn.
    Softphone &softphone = *m_session->softphone;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QElapsedTimer ringing;
        ringing.start();
        const int call = m_bob->Dial(QStringLiteral("101"));
        QVERIFY(call >= 0);
        QVERIFY2(WaitFor([&] { return m_bob->stack().GetCallInfo(call).lastStatusCode == 180; }, 5000),
                 qPrintable(QStringLiteral("call %1: no ring after %2 ms").arg(attempt).arg(ringing.elapsed())));
        QCOMPARE(softphone.m_callList.size(), 1);
        QVERIFY(m_bob->stack().Hangup(call));
        QVERIFY(WaitFor([&] { return softphone.m_callList.isEmpty() && m_bob->LastCall() < 0; }));
        // The stack is idle again once the call is gone (a turn or two after its end).
        QVERIFY(WaitFor([&] { return softphone.Stack()->Calls().isEmpty(); }));
    }
}

void TestSoftphoneCalls::autoAnswerFromElsewhereOnlyRings_data()
{
    // The INVITE's top Via: the sender's own, or the proxy's address written
    // in by the sender (the answers then go to the proxy, not to it).
    QTest::addColumn<bool>("forgedVia");
    QTest::newRow("own Via") << false;
    QTest::newRow("Via forged to the proxy's address") << true;
}

void TestSoftphoneCalls::autoAnswerFromElsewhereOnlyRings()
{
    // An INVITE sent straight to the softphone, not through the proxy, asking
    // for auto-answer and naming a PBX channel: it rings, and the leg stays unlinked.
    QFETCH(bool, forgedVia);
    Softphone &softphone = *m_session->softphone;
    const int port = softphone.Stack()->LocalPort();
    QVERIFY(port > 0);
    const QByteArray via = forgedVia ? "127.0.0.1:" + QByteArray::number(m_kamailio.port())
                                     : QByteArray("[local_ip]:[local_port]");
    // With a forged Via the answers never reach the sender: it only sends.
    const QByteArray answers = forgedVia ? QByteArray("<pause milliseconds=\"3000\"/>\n")
                                         : "<recv response=\"100\" optional=\"true\"/>\n<recv response=\"180\"/>\n"
                                           "<recv response=\"603\"/>\n" +
                                               SippAck("666", "Stranger");
    QProcess sipp;
    QVERIFY(StartSipp(sipp,
                      SippInvite("666", "Stranger", via,
                                 "Call-Info: <sip:[local_ip]>;answer-after=0\nx-tavelo-id: pbx-chan-99\n") +
                          answers,
                      port, {QStringLiteral("-timeout"), QStringLiteral("20s")}));
    QVERIFY(WaitFor([&] { return softphone.m_callList.size() == 1; }));
    SIPCall *leg = softphone.m_callList.first();
    QCOMPARE(leg->GetRemoteNumber(), QStringLiteral("666"));
    QVERIFY(leg->m_linkId.isEmpty());
    QTest::qWait(1000);
    QVERIFY(!leg->IsAnswered());
    QCOMPARE(leg->getCallState(), 1);
    softphone.Reject(leg->GetCallID());
    QVERIFY(WaitFor([&] { return softphone.m_callList.isEmpty(); }));
    QVERIFY(WaitFor([&] { return sipp.state() == QProcess::NotRunning; }, 25000));
    QVERIFY2(sipp.exitCode() == 0, sipp.readAll().constData());
}

void TestSoftphoneCalls::failedDialIsShown()
{
    // Zoe (103) is not registered: the proxy answers 404, and the user sees
    // why the call failed; the call is in the recent calls all the same.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    QList<Recent> recents;
    QObject scope;
    connect(m_session->phone.get(), &Phone::recentCallCompleted, &scope,
            [&recents](const Recent &recent) { recents << recent; });
    Softphone &softphone = *m_session->softphone;
    SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("103"), true, -1, false);
    QVERIFY(leg);
    const int id = leg->GetCallID();
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id); }));
    QVERIFY(WaitFor([&] { return !boxes.texts().isEmpty(); }));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Call failed. Not Found (error code: 404).")});
    QVERIFY(WaitFor([&] { return !recents.isEmpty(); }));
    QCOMPARE(recents.size(), 1);
    QCOMPARE(int(recents.first().type), int(Recent::Outgoing));
    QCOMPARE(recents.first().from, QStringLiteral("101"));
    QCOMPARE(recents.first().to, QStringLiteral("103"));
    QCOMPARE(recents.first().durationText, QStringLiteral("0 sec"));
}

void TestSoftphoneCalls::noMicrophoneSendsSilence()
{
    // The stack on the machine's own sound devices (never a real card in a
    // test: on a machine with a microphone this test has nothing to show).
    Softphone &softphone = *m_session->softphone;
    softphone.Uninitialize();
    Softphone::UseSoundFiles = false;
    QSignalSpy told(&softphone, &Softphone::noMicrophone);
    QSignalSpy registered(&softphone, &Softphone::softphoneRegistered);
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    for (const SipStack::AudioDevice &device : softphone.Stack()->AudioDevices()) {
        if (device.capture) {
            softphone.Uninitialize();
            QSKIP("this machine has a capture device");
        }
    }
    // The user is told once; the calls send silence.
    QCOMPARE(told.size(), 1);
    QVERIFY(softphone.Stack()->IsSendingSilence());
    softphone.AddAccount(QStringLiteral("101"), kAliceSecret);
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    // The far end hears something on the wire, so it keeps the call.
    quint64 heard = 0;
    QVERIFY2(WaitFor([&] { return (heard = m_bob->stack().GetCallInfo(m_bob->LastCall()).audioPacketsReceived) > 50; }),
             qPrintable(QString::number(heard)));
    // A second start of the stack says nothing again.
    softphone.Uninitialize();
    softphone.Initialize();
    QCOMPARE(told.size(), 1);
    QVERIFY(softphone.Stack()->IsSendingSilence());
}

void TestSoftphoneCalls::microphonePulledOutCallsSendSilence()
{
    // The stack starts with a microphone (the default device captures) and
    // by the next call it is gone (a headset pulled out, a sound server's
    // device gone): the user is told once and the devices are read again.
    // From then on calls go out and send silence, as without a microphone.
    Softphone &softphone = *m_session->softphone;
    softphone.Uninitialize();
    const auto pluggedOut = qScopeGuard([] { softphonetest::UseAlsaDefault(false); });
    QVERIFY(softphonetest::UseAlsaDefault(true));
    Softphone::UseSoundFiles = false;
    QSignalSpy registered(&softphone, &Softphone::softphoneRegistered);
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    QStringList captures;
    for (const SipStack::AudioDevice &device : softphone.Stack()->AudioDevices()) {
        if (device.capture)
            captures << device.name;
    }
    if (captures != QStringList{QStringLiteral("default")}) {
        softphone.Uninitialize();
        QSKIP(qPrintable(QStringLiteral("this machine has capture devices of its own: %1").arg(captures.join(", "))));
    }
    QVERIFY(!softphone.Stack()->IsSendingSilence());
    softphone.AddAccount(QStringLiteral("101"), kAliceSecret);
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));

    QVERIFY(softphonetest::UseAlsaDefault(false));
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    QVERIFY(!softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Seems that you have unplugged your audio device? Press OK to "
                                                       "refresh available audio devices.")});
    QVERIFY(softphone.Stack()->IsSendingSilence());
    // The next calls go out; the far end hears the silence on the wire.
    for (int call = 0; call < 2; ++call) {
        SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
        QVERIFY2(leg, qPrintable(boxes.texts().join(QLatin1Char('|'))));
        QVERIFY(WaitFor([&] { return m_bob->stack().GetCallInfo(m_bob->LastCall()).audioPacketsReceived > 50; }));
        softphone.Hangup(leg->GetCallID(), false);
        QVERIFY2(WaitFor([&] { return softphone.m_callList.isEmpty() && m_bob->LastCall() < 0; }),
                 qPrintable(QStringLiteral("call %1: %2 calls here, %3; bob's events: %4")
                                .arg(call)
                                .arg(softphone.m_callList.size())
                                .arg(m_bob->LastCall() < 0
                                         ? QStringLiteral("none at bob")
                                         : QStringLiteral("bob's call in state %1")
                                               .arg(m_bob->stack().GetCallInfo(m_bob->LastCall()).inviteState))
                                .arg(m_bob->events.join(QLatin1String(", ")))));
    }
    QCOMPARE(boxes.texts().size(), 1);
}

void TestSoftphoneCalls::legJoinsItsPbxChannel()
{
    // The PBX announces bob's call to alice, and its INVITE names that channel.
    const QVariantMap channel = m_sim.IncomingCall(QStringLiteral("102"));
    const QString uid = channel.value(QStringLiteral("uid")).toString();
    QVERIFY(!uid.isEmpty());
    Phone &phone = *m_session->phone;
    QVERIFY(WaitFor([&] { return phone.m_callMap.size() == 1 && phone.m_callMap.first()->astCall; }));
    QVERIFY(m_bob->Dial(QStringLiteral("101"), {{QStringLiteral("x-tavelo-id"), uid}}) >= 0);
    Softphone &softphone = *m_session->softphone;
    QVERIFY(WaitFor([&] { return softphone.m_callList.size() == 1; }));
    SIPCall *leg = softphone.m_callList.first();
    QCOMPARE(leg->m_linkId, uid);
    // One call with both legs: the PBX channel and the softphone's.
    QVERIFY(WaitFor([&] { return phone.m_callMap.size() == 1 && phone.m_callMap.first()->sipCall == leg; }));
    QVERIFY(phone.m_callMap.first()->astCall);
    softphone.Hangup(leg->GetCallID(), false);
    QVERIFY(WaitFor([&] { return softphone.m_callList.isEmpty(); }));
    m_sim.HangUpCall(uid);
}

void TestSoftphoneCalls::callWaiting_data()
{
    QTest::addColumn<int>("callWaiting");
    QTest::addColumn<bool>("sameCaller");
    QTest::addColumn<int>("answer");
    // The first call came in (it rang and was answered) instead of going out.
    QTest::addColumn<bool>("firstIncoming");
    // -1: the setting was never written (call waiting is on by default).
    QTest::newRow("on by default") << -1 << false << 180 << false;
    QTest::newRow("another caller rings") << 1 << false << 180 << false;
    QTest::newRow("the same caller rings") << 1 << true << 180 << false;
    QTest::newRow("busy") << 0 << false << 486 << false;
    // Without call waiting the only call still rings; the second is busy.
    QTest::newRow("busy, the first call rang in") << 0 << false << 486 << true;
}

void TestSoftphoneCalls::callWaiting()
{
    QFETCH(int, callWaiting);
    QFETCH(bool, sameCaller);
    QFETCH(int, answer);
    QFETCH(bool, firstIncoming);
    if (callWaiting >= 0)
        SetSettingsValue(QStringLiteral("softphone_call_waiting"), callWaiting);
    Softphone &softphone = *m_session->softphone;
    SIPCall *first = nullptr;
    if (firstIncoming) {
        const int call = m_bob->Dial(QStringLiteral("101"));
        QVERIFY(call >= 0);
        QVERIFY(WaitFor([&] { return m_bob->stack().GetCallInfo(call).lastStatusCode == 180; }));
        QCOMPARE(softphone.m_callList.size(), 1);
        first = softphone.m_callList.first();
        softphone.Answer(first->GetCallID(), false);
        QVERIFY(WaitFor([&] { return first->IsAnswered() && first->IsMediaActive() && PeerCallIs(*m_bob, 5, 1); }));
    } else {
        first = Connected(*m_bob, QStringLiteral("102"));
    }
    QVERIFY(first);
    m_bob->autoAnswer = false;
    SipPeer *caller = m_bob.get();
    if (!sameCaller) {
        m_zoe = std::make_unique<SipPeer>();
        QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
        caller = m_zoe.get();
    }
    const int secondCall = caller->Dial(QStringLiteral("101"));
    QVERIFY(secondCall >= 0);
    if (answer == 180) {
        QVERIFY(WaitFor([&] { return caller->stack().GetCallInfo(secondCall).lastStatusCode == 180; }));
        QCOMPARE(softphone.m_callList.size(), 2);
    } else {
        QVERIFY2(WaitFor([&] { return !caller->stack().HasCall(secondCall) && softphone.m_callList.size() == 1; }),
                 qPrintable(QStringLiteral("caller's call: state %1, status %2; softphone legs: %3; kamailio: %4")
                                .arg(caller->stack().GetCallInfo(secondCall).inviteState)
                                .arg(caller->stack().GetCallInfo(secondCall).lastStatusCode)
                                .arg(softphone.m_callList.size())
                                .arg(m_kamailio.Output().right(1500))));
        // The caller hears "busy here".
        QCOMPARE(caller->endCodes.value(secondCall), 486);
    }
    // The first call is not touched.
    QVERIFY(first->IsAnswered());
    QVERIFY(!first->IsOnHold());
    if (answer != 180)
        return;
    // Answering the second call holds the first.
    SIPCall *second = softphone.m_callList.last();
    QVERIFY(second->IsIncoming());
    softphone.Answer(second->GetCallID(), false);
    QVERIFY(WaitFor([&] { return second->IsAnswered() && first->IsOnHold(); }));
}

void TestSoftphoneCalls::secondCallHoldsFirst()
{
    m_zoe = std::make_unique<SipPeer>();
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    SIPCall *first = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(first);
    SIPCall *second = Connected(*m_zoe, QStringLiteral("103"));
    QVERIFY(second);
    // Dialling the second call held the first.
    QVERIFY(WaitFor([&] { return first->IsOnHold() && PeerCallIs(*m_bob, 5, 3); }));
    // Resuming the first holds the second.
    m_session->softphone->Hold(first->GetCallID(), false, false);
    QVERIFY(WaitFor([&] { return !first->IsOnHold() && second->IsOnHold() && PeerCallIs(*m_zoe, 5, 3); }));
}

void TestSoftphoneCalls::blindTransfer()
{
    m_zoe = std::make_unique<SipPeer>();
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    m_zoe->autoAnswer = true;
    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    const int id = leg->GetCallID();
    m_session->softphone->Transfer(id, QStringLiteral("103"));
    // Bob now talks to zoe; alice's call ended once the transfer succeeded.
    QVERIFY(WaitFor([&] { return PeerCallIs(*m_zoe, 5); }));
    QVERIFY(WaitFor([&] { return !m_session->softphone->FindCall(id); }));
    QCOMPARE(m_zoe->stack().GetCallInfo(m_zoe->LastCall()).remoteUri.section(QLatin1Char('@'), 0, 0),
             QStringLiteral("sip:102"));
}

void TestSoftphoneCalls::refusedBlindTransferIsToldAndTheCallStays()
{
    // Bob takes the REFER and calls zoe, who declines while it rings: the
    // transfer fails at the far end. (A target that fails at once, say 404
    // from the proxy, may have its NOTIFY overtake the 202 of the REFER
    // through the proxy's workers; the SIP layer refuses such a NOTIFY with
    // 491 and the far end does not send it again, so that case is not
    // reported at all.)
    m_zoe = std::make_unique<SipPeer>();
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    SIPCall *leg = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(leg);
    const int id = leg->GetCallID();
    const int bobsCall = m_bob->LastCall();
    m_session->softphone->Transfer(id, QStringLiteral("103"));
    QVERIFY(WaitFor([&] { return m_zoe->LastCall() >= 0; }));
    QVERIFY(m_zoe->stack().Answer(m_zoe->LastCall(), 603));
    QVERIFY(WaitFor([&] { return !boxes.texts().isEmpty(); }, 30000));
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().first().startsWith(QStringLiteral("Transfer to 103 failed. ")) &&
                 boxes.texts().first().endsWith(QStringLiteral("The call goes on.")),
             qPrintable(boxes.texts().first()));
    // Alice's call with bob is still there and still answered.
    const SIPCall *kept = m_session->softphone->FindCall(id);
    QVERIFY(kept);
    QVERIFY(kept->IsAnswered());
    // Bob's call with alice goes on too (his call to zoe is a call of its own).
    QVERIFY(WaitFor([&] { return m_bob->stack().GetCallInfo(bobsCall).inviteState == 5; }));
    // Later reports of the same transfer tell nothing more; the call is still hung up normally.
    QTest::qWait(500);
    QCOMPARE(boxes.texts().size(), 1);
    m_session->softphone->Hangup(id, false);
    QVERIFY(WaitFor([&] { return !m_session->softphone->FindCall(id); }));
}

void TestSoftphoneCalls::attendedTransfer()
{
    m_zoe = std::make_unique<SipPeer>();
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    SIPCall *toBob = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(toBob);
    const int bobLeg = toBob->GetCallID();
    SIPCall *toZoe = Connected(*m_zoe, QStringLiteral("103"));
    QVERIFY(toZoe);
    const int zoeLeg = toZoe->GetCallID();
    const QString bobCallId = m_bob->stack().GetCallInfo(m_bob->LastCall()).sipCallId;
    m_session->softphone->TransferToCall(bobLeg, zoeLeg);
    // Bob's new call replaces alice's call at zoe; both of alice's legs end.
    QVERIFY(WaitFor([&] {
        return !m_session->softphone->FindCall(bobLeg) && !m_session->softphone->FindCall(zoeLeg);
    }));
    QVERIFY(WaitFor([&] { return PeerCallIs(*m_bob, 5) && PeerCallIs(*m_zoe, 5); }));
    QVERIFY(m_bob->stack().GetCallInfo(m_bob->LastCall()).sipCallId != bobCallId);
    QCOMPARE(m_zoe->stack().GetCallInfo(m_zoe->LastCall()).remoteUri.section(QLatin1Char('@'), 0, 0),
             QStringLiteral("sip:102"));
}

namespace {

/// The final ones (200 and above) of the statuses, in order.
QList<int> FinalStatuses(const QList<int> &statuses)
{
    QList<int> finals;
    for (int status : statuses) {
        if (status >= 200)
            finals << status;
    }
    return finals;
}

} // namespace

void TestSoftphoneCalls::localConference()
{
    // The far ends follow a conference's events, as phones do: each
    // subscribes to the conference once it is in it, and is refused.
    m_bob = std::make_unique<SipPeer>();
    m_bob->conferenceEvents = true;
    QVERIFY(m_bob->Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));
    m_zoe = std::make_unique<SipPeer>();
    m_zoe->conferenceEvents = true;
    QVERIFY(m_zoe->Start(QStringLiteral("103"), QStringLiteral("sip-103"), m_kamailio.proxy()));
    SIPCall *toBob = Connected(*m_bob, QStringLiteral("102"));
    QVERIFY(toBob);
    SIPCall *toZoe = Connected(*m_zoe, QStringLiteral("103"));
    QVERIFY(toZoe);
    const int subscribes = m_kamailio.RequestCount(QStringLiteral("SUBSCRIBE"));
    const int answered = FinalStatuses(m_kamailio.ReplyStatuses(QStringLiteral("SUBSCRIBE"))).size();
    QVERIFY(m_session->softphone->Conference({toBob->GetCallID(), toZoe->GetCallID()}));
    // Both far ends hear the mix: neither is held any longer.
    QVERIFY(WaitFor([&] { return PeerCallIs(*m_bob, 5, 1) && PeerCallIs(*m_zoe, 5, 1); }));
    QVERIFY(WaitFor([&] { return !toBob->IsOnHold() && !toZoe->IsOnHold(); }));
    // Their subscriptions reached the softphone, which answered both
    // through the proxy with a refusal; it goes on.
    QVERIFY(WaitFor([&] { return m_kamailio.RequestCount(QStringLiteral("SUBSCRIBE")) >= subscribes + 2; }));
    QList<int> finals;
    QVERIFY2(WaitFor([&] {
                 finals = FinalStatuses(m_kamailio.ReplyStatuses(QStringLiteral("SUBSCRIBE"))).mid(answered);
                 return finals.size() >= 2;
             }),
             qPrintable(m_kamailio.Output().right(2000)));
    for (int status : qAsConst(finals))
        QVERIFY2(status >= 400, qPrintable(QStringLiteral("a SUBSCRIBE answered %1").arg(status)));
    QVERIFY(PeerCallIs(*m_bob, 5, 1) && PeerCallIs(*m_zoe, 5, 1));
    m_session->softphone->Uninitialize();
    QVERIFY(WaitFor([&] { return m_bob->LastCall() < 0 && m_zoe->LastCall() < 0; }));
}

TAVELO_TEST_MAIN(TestSoftphoneCalls)
#include "tst_softphonecalls.moc"
