#include "ui/preferences/phonepage.h"

#include "core/base/msgbox.h"
#include "core/sip/softphone.h"
#include "ui/preferences/audiodevicestab.h"
#include "ui/preferences/codecstab.h"
#include "ui/preferences/dialingrulestab.h"
#include "ui/preferences/headsetstab.h"
#include "ui/preferences/phonegeneraltab.h"
#include "ui/preferences/preferencecontrols.h"
#include "ui/preferences/sipnetworktab.h"
#include "ui/preferences/speeddialtab.h"

// Qt
#include <QTabWidget>
#include <QVBoxLayout>

PhonePage::PhonePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_sip"));
    QWidget *content = preferences::ScrollContent(this, "scrollArea_2", "scrollAreaWidgetContents_2");
    auto *layout = new QVBoxLayout(content);
    m_tabs = new QTabWidget(content);
    m_tabs->setObjectName(QStringLiteral("tabSoftphone"));
    layout->addWidget(m_tabs);

    // Which tabs the page has is decided now, once: the codec list comes
    // from the running SIP stack, the speed dials belong to the profile of a
    // logged-in user.
    const bool loggedIn = IsLoggedIn();
    const bool softphoneRunning = gSoftphone && gSoftphone->IsInitialized();
    m_general = new PhoneGeneralTab(m_tabs);
    m_tabs->addTab(m_general, tr("General"));
    m_audio = new AudioDevicesTab(m_tabs);
    m_tabs->addTab(m_audio, tr("Audio devices"));
    m_dialingRules = new DialingRulesTab(m_tabs);
    m_tabs->addTab(m_dialingRules, tr("Dialing rules"));
    if (loggedIn) {
        m_speedDial = new SpeedDialTab(m_tabs);
        m_tabs->addTab(m_speedDial, tr("Speed dial"));
    }
    if (loggedIn && softphoneRunning) {
        m_codecs = new CodecsTab(m_tabs);
        m_tabs->addTab(m_codecs, tr("Codecs"));
    }
    m_sipNetwork = new SipNetworkTab(m_tabs);
    m_tabs->addTab(m_sipNetwork, tr("Advanced"));
    m_tabs->setCurrentIndex(0);
}

PhonePage::~PhonePage() = default;

HeadsetsTab *PhonePage::headsetsTab() const
{
    return m_audio->headsets();
}

void PhonePage::SaveConfirmAndCallWaiting()
{
    m_general->SaveConfirmAndCallWaiting();
}

void PhonePage::SavePauseMusicPlayer()
{
    m_general->SavePauseMusicPlayer();
}

void PhonePage::SaveSennheiserPort()
{
    m_audio->headsets()->SaveSennheiserPort();
}

void PhonePage::SaveCodecs()
{
    if (m_codecs)
        m_codecs->Save();
}

void PhonePage::SaveSystemMeetme()
{
    m_general->SaveSystemMeetme();
}

void PhonePage::SaveSipPorts()
{
    m_sipNetwork->SaveSipPorts();
}

void PhonePage::SaveSipNetwork()
{
    m_sipNetwork->SaveSipNetwork();
}

void PhonePage::SaveDialingRules()
{
    m_dialingRules->Save();
}

void PhonePage::SaveRingVolume()
{
    m_general->SaveRingVolume();
}
