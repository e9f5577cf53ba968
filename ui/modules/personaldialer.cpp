#include "ui/modules/personaldialer.h"

#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/settings.h"

PersonalDialer *g_pPersonalDialer = nullptr;

PersonalDialer::PersonalDialer(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pPersonalDialer = this;
    setWindowTitle(tr("My Dialer"));
    if (gPhone) {
        connect(gPhone, &Phone::placeCallFailed, this, &PersonalDialer::CallFailed);
        connect(gPhone, &Phone::callEnded, this,
                [this](const QString &, const QString &number, bool answered, uint startTime, uint talkSeconds) {
                    CallEnded(number, answered, startTime, talkSeconds);
                });
    }
}

PersonalDialer::~PersonalDialer()
{
    if (g_pPersonalDialer == this)
        g_pPersonalDialer = nullptr;
}

void PersonalDialer::OnLogout()
{
}

void PersonalDialer::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::loginFinished, this, &PersonalDialer::OnLoginFinished, Qt::UniqueConnection);
    connect(g_pServer, &Server::callRequestFailed, this, &PersonalDialer::CallFailed, Qt::UniqueConnection);
}

void PersonalDialer::OnLoginFinished()
{
    m_state = GetSettingsValue(QStringLiteral("personal_dialer_state"), 0).toInt();
}

void PersonalDialer::CallFailed(const QString &number)
{
    // The dialer's call list comes with its own window.
    Q_UNUSED(number)
}

void PersonalDialer::CallEnded(const QString &number, bool answered, uint startTime, uint talkSeconds)
{
    // The dialer's own run of a call list is not built yet, so no call is its own.
    Q_UNUSED(number)
    Q_UNUSED(answered)
    Q_UNUSED(startTime)
    Q_UNUSED(talkSeconds)
}

bool PersonalDialer::IsPersonalDialerCall(const QString &number) const
{
    // States 0 idle and 3 finished dial nothing.
    if (m_state == 0 || m_state == 3 || m_dialledNumber.isEmpty())
        return false;
    if (number == m_dialledNumber)
        return true;
    // "<code>*<caller ID>*<number>": the call shows the number after the last "*".
    const QString code = g_pServer ? g_pServer->GetAccessCode(QStringLiteral("cmd_cidlist")) : QString();
    if (!code.isEmpty() && m_dialledNumber.startsWith(code + QLatin1Char('*')))
        return number == m_dialledNumber.section(QLatin1Char('*'), -1);
    return false;
}
