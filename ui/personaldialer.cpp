/*
 * Publishes the dialer window through a global pointer, reads its state number back from the
 * settings and collects the numbers of failed calls.
 */
#include "ui/personaldialer.h"

#include "core/settings.h"

PersonalDialer *g_pPersonalDialer = nullptr;

PersonalDialer::PersonalDialer(QWidget *parent)
    : QTaveloDialog(parent)
{
    g_pPersonalDialer = this;
    setWindowTitle(tr("My Dialer"));
}

PersonalDialer::~PersonalDialer()
{
    if (g_pPersonalDialer == this)
        g_pPersonalDialer = nullptr;
}

void PersonalDialer::OnLogout()
{
}

void PersonalDialer::OnLoginFinished()
{
    ++m_loginFinishedCount;
    // A missing setting, or one that is not a number, gives state 0.
    m_state = GetSettingsValue(QStringLiteral("personal_dialer_state"), 0).toInt();
}

void PersonalDialer::CallFailed(const QString &number)
{
    m_failedNumbers.append(number);
}
