/*
 * Runs a second SIP stack as the far end of a call. Start() configures it, connects its signals to
 * the public records and waits until the registrar accepts the account; Dial() and LastCall() need
 * the stack it created. WaitFor() keeps Qt's event loop running while a test waits for a change.
 */
#include "tests/kit/sippeer.h"

#include "tests/kit/testenvironment.h"

// Qt
#include <QElapsedTimer>
#include <QTest>

namespace testkit {

SipPeer::SipPeer() = default;

SipPeer::~SipPeer()
{
    Stop();
}

bool SipPeer::Start(const QString &user, const QString &password, const QString &proxy)
{
    // Allows a repeated Start(): the old stack goes before a new one is made. The events, digits
    // and end codes of the earlier run stay.
    Stop();
    m_proxy = proxy;
    QString error;
    m_stack = SipStack::Create(&error);
    if (!m_stack) {
        qWarning("SIP peer %s: %s", qPrintable(user), qPrintable(error));
        return false;
    }
    SipStack::Config config;
    // Needs TestEnvironment::Prepare() to have run, as the folder is made inside the temporary
    // HOME.
    config.dataFolder = TestEnvironment::NewFolder(QStringLiteral("sippeer-") + user);
    config.userAgentName = QStringLiteral("TestPeer");
    config.userAgentVersion = QStringLiteral("1");
    config.soundFiles = true;
    config.logLevel = 0;
    config.video = video;
    config.conferenceEvents = conferenceEvents;
    if (!m_stack->Start(config))
        return false;
    // Connected before the account is added, so no call can arrive unrecorded. Without autoAnswer
    // the call is left ringing with 180 until the test answers it through stack().
    QObject::connect(m_stack.get(), &SipStack::incomingCall, m_stack.get(), [this](int, int callId) {
        events << QStringLiteral("incoming %1").arg(callId);
        if (autoAnswer)
            m_stack->Answer(callId, 200, video);
        else
            m_stack->Answer(callId, 180);
    });
    // Serves both signals, so each entry holds the invite and the media state together. When call
    // 2 is refused as busy, its entry starts with "state 2 6" and endCodes[2] becomes 486.
    auto stateEvent = [this](int callId) {
        const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
        events << QStringLiteral("state %1 %2 %3").arg(callId).arg(info.inviteState).arg(info.mediaState);
        if (info.inviteState == 6)
            endCodes.insert(callId, info.lastStatusCode);
    };
    QObject::connect(m_stack.get(), &SipStack::callStateChanged, m_stack.get(), stateEvent);
    QObject::connect(m_stack.get(), &SipStack::mediaStateChanged, m_stack.get(), stateEvent);
    QObject::connect(m_stack.get(), &SipStack::dtmfReceived, m_stack.get(),
                     [this](int, QChar digit) { receivedDigits += digit; });
    m_account = m_stack->AddAccount(QStringLiteral("sip:%1@%2").arg(user, proxy), QStringLiteral("sip:%1").arg(proxy),
                                    user, password, expires, 0, QString());
    if (m_account < 0)
        return false;
    // Only 200 ends the wait early; a refusal such as 403 returns false after the full time-out.
    return WaitFor([this] {
        int code = 0;
        m_stack->AccountInfo(m_account, nullptr, &code, nullptr);
        return code == 200;
    });
}

void SipPeer::Stop()
{
    if (m_stack)
        m_stack->Stop();
    m_stack.reset();
}

int SipPeer::Dial(const QString &number, const QList<std::pair<QString, QString>> &headers)
{
    return m_stack->MakeCall(m_account, QStringLiteral("sip:%1@%2").arg(number, m_proxy), headers, video);
}

int SipPeer::LastCall() const
{
    const QList<int> calls = m_stack->Calls();
    return calls.isEmpty() ? -1 : calls.last();
}

bool SipPeer::WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // time-out of 0, and one that came true during the last wait still counts.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace testkit
