#include "ui/preferences/phonegeneraltab.h"

#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using preferences::LoadFlag;
using preferences::NewCheckBox;
using preferences::NewLabel;
using preferences::SaveFlag;

PhoneGeneralTab::PhoneGeneralTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabGeneralSoftphone"));
    auto *layout = new QVBoxLayout(this);
    m_stopMusicPlayer = NewCheckBox(this, "chkStopMusicPlayer", tr("Stop iTunes"));
    auto *autoClose = NewCheckBox(this, "chkAutoClosePhoneDialog", tr("Hide keypad after call is placed"));
    m_confirmNumber = NewCheckBox(this, "chkConfirmNumberFromBrowser",
                                  tr("Confirm number when calling from web browser and other apps"));
    m_callWaiting = NewCheckBox(this, "chkCallWaiting", tr("Call Waiting (works only in Softphone mode)"));
    auto *callWaitingNote =
        NewLabel(this, "label_38",
                 tr("When \"Call Waiting\" option is disabled, softphone will automatically reject incoming calls if "
                    "user is on another call already. Callee will hear a message saying that we are currently busy "
                    "on another call."));
    callWaitingNote->setWordWrap(true);
    callWaitingNote->setStyleSheet(QStringLiteral("margin-left: 15px;"));
    auto *conferencingLabel = NewLabel(this, "lblSIPDynamicMeetme", tr("Dynamic conferencing (softphone):"));
    m_dynamicConferencing = new QComboBox(this);
    m_dynamicConferencing->setObjectName(QStringLiteral("cboSoftphoneDynamicConferencing"));
    m_dynamicConferencing->addItems(
        {tr("Use system Conferencing (recommended)"), tr("Use 3-way conference call (SIP)")});
    for (QWidget *widget : std::initializer_list<QWidget *>{m_stopMusicPlayer, autoClose, m_confirmNumber,
                                                            m_callWaiting, callWaitingNote, conferencingLabel,
                                                            m_dynamicConferencing})
        layout->addWidget(widget);

    auto *volumeRow = new QHBoxLayout;
    volumeRow->addWidget(NewLabel(this, "label_29", tr("Ring volume (Logout for changes to take effect):")));
    m_ringVolume = new QSlider(Qt::Horizontal, this);
    m_ringVolume->setObjectName(QStringLiteral("hsliderRingVolume"));
    m_ringVolume->setRange(0, 100);
    m_ringVolume->setValue(80);
    volumeRow->addWidget(m_ringVolume);
    volumeRow->addStretch(1);
    layout->addLayout(volumeRow);

    m_phoneMode = new QGroupBox(tr("Office and Mobile phones"), this);
    m_phoneMode->setObjectName(QStringLiteral("groupBoxPhoneMode"));
    auto *phoneModeLayout = new QVBoxLayout(m_phoneMode);
    auto *phoneModeNote =
        NewLabel(m_phoneMode, "lblPhoneMode",
                 tr("Setup your Office and Mobile phones here. Unified communications allows you to use multiple "
                    "phones simultaneously including softphone, deskphone and mobile phone. Greater productivity for "
                    "switching calls between phones while retaining use of features."));
    phoneModeNote->setWordWrap(true);
    auto *phoneModeButton =
        preferences::NewButton(m_phoneMode, "btnPhoneMode", tr("My Phones..."), ":/images2/phone_right_new.png");
    phoneModeButton->setMaximumWidth(200);
    phoneModeLayout->addWidget(phoneModeNote);
    phoneModeLayout->addWidget(phoneModeButton);
    layout->addWidget(m_phoneMode);
    layout->addStretch(1);

    // Loading.
    conferencingLabel->hide();
    m_dynamicConferencing->hide();
    autoClose->hide();
    LoadFlag(m_confirmNumber, "confirm_number_from_browser", 1);
    LoadFlag(m_callWaiting, "softphone_call_waiting", 1);
    m_stopMusicPlayer->setText(tr("Pause iTunes during the call"));
    LoadFlag(m_stopMusicPlayer, "pause_music_player_during_call", 1);
    m_dynamicConferencing->setCurrentIndex(GetSettingsValue(QStringLiteral("use_system_meetme"), 1).toInt() != 0 ? 0
                                                                                                               : 1);
    m_ringVolume->setValue(GetSettingsValue(QStringLiteral("sip_ring_volume"), 80).toInt());
    // Without a login profile in use there is no profile whose phones could be edited.
    if (!IsSimpleLoginMode() && !IsLoggedIn())
        m_phoneMode->hide();
    connect(phoneModeButton, &QPushButton::clicked, this, &PhoneGeneralTab::OnPhoneModeClicked);
}

PhoneGeneralTab::~PhoneGeneralTab() = default;

void PhoneGeneralTab::OnPhoneModeClicked()
{
    if (gModuleWindowManager)
        gModuleWindowManager->ConfigurePhoneDevices(window());
}

void PhoneGeneralTab::SaveConfirmAndCallWaiting()
{
    SaveFlag(m_confirmNumber, "confirm_number_from_browser");
    SaveFlag(m_callWaiting, "softphone_call_waiting");
}

void PhoneGeneralTab::SavePauseMusicPlayer()
{
    SaveFlag(m_stopMusicPlayer, "pause_music_player_during_call");
}

void PhoneGeneralTab::SaveSystemMeetme()
{
    SetSettingsValue(QStringLiteral("use_system_meetme"), m_dynamicConferencing->currentIndex() == 0 ? 1 : 0);
}

void PhoneGeneralTab::SaveRingVolume()
{
    SetSettingsValue(QStringLiteral("sip_ring_volume"), m_ringVolume->value());
}
