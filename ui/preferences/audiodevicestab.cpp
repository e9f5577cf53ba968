#include "ui/preferences/audiodevicestab.h"

#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "ui/preferences/headsetstab.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QAudioDeviceInfo>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using preferences::NewLabel;

namespace {

QComboBox *NewDeviceList(QWidget *parent, const char *name)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setMinimumHeight(30);
    return list;
}

/// The running softphone with its SIP stack, or null.
Softphone *RunningSoftphone()
{
    return gSoftphone && gSoftphone->IsInitialized() && gSoftphone->Stack() ? gSoftphone : nullptr;
}

} // namespace

AudioDevicesTab::AudioDevicesTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabAudioDevices"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(tr("Audio devices"), this);
    group->setObjectName(QStringLiteral("groupBox_22"));
    auto *groupLayout = new QVBoxLayout(group);
    m_input = NewDeviceList(group, "cboSoundInput");
    m_output = NewDeviceList(group, "cboSoundOutput");
    m_output->setMaximumHeight(30);
    m_ring = NewDeviceList(group, "cboRingDevice");
    m_changed = NewLabel(group, "lblSoundDeviceChanged", tr("Sound device was changed successfully."));
    m_changed->setStyleSheet(QStringLiteral("color: green;"));
    auto *refresh = preferences::NewButton(group, "btnRefreshAudioDevices", tr("Refresh audio devices"));
    refresh->setMaximumWidth(250);
    groupLayout->addWidget(NewLabel(group, "label_4", tr("Input device:")));
    groupLayout->addWidget(m_input);
    groupLayout->addWidget(NewLabel(group, "label_3", tr("Output device:")));
    groupLayout->addWidget(m_output);
    groupLayout->addWidget(NewLabel(group, "label_40", tr("Ringtone device:")));
    groupLayout->addWidget(m_ring);
    groupLayout->addWidget(m_changed);
    groupLayout->addWidget(refresh);
    layout->addWidget(group);
    m_headsets = new HeadsetsTab(this);
    layout->addWidget(m_headsets);
    layout->addStretch(1);

    UpdateAudioDevices();
    for (QComboBox *list : {m_input, m_output, m_ring})
        connect(list, &QComboBox::textActivated, this, &AudioDevicesTab::onAudioDeviceChanged);
    connect(refresh, &QPushButton::clicked, this, &AudioDevicesTab::onRefreshAudioDevicesClicked);
}

AudioDevicesTab::~AudioDevicesTab() = default;

void AudioDevicesTab::UpdateAudioDevices()
{
    m_input->clear();
    m_output->clear();
    m_ring->clear();
    if (RunningSoftphone())
        FillFromSoftphone();
    else
        FillFromSystem();
    m_changed->hide();
}

void AudioDevicesTab::FillFromSoftphone()
{
    SipStack *stack = gSoftphone->Stack();
    const QString ring = GetSettingsValue(QStringLiteral("sound_ringtone_device"), QString()).toString();
    // The devices the stack uses now, even where they differ from the stored names.
    int capture = -1;
    int playback = -1;
    stack->CurrentAudioDevices(&capture, &playback);
    const QList<SipStack::AudioDevice> devices = stack->AudioDevices().mid(0, kMaxDevices);
    for (int i = 0; i < devices.size(); ++i) {
        const SipStack::AudioDevice &device = devices.at(i);
        if (device.capture) {
            m_input->addItem(device.name);
            if (i == capture)
                m_input->setCurrentIndex(m_input->count() - 1);
        }
        if (device.playback) {
            m_output->addItem(device.name);
            if (i == playback)
                m_output->setCurrentIndex(m_output->count() - 1);
            m_ring->addItem(device.name);
            if (device.name == ring)
                m_ring->setCurrentIndex(m_ring->count() - 1);
        }
    }
}

void AudioDevicesTab::FillFromSystem()
{
    const QString input = GetSettingsValue(QStringLiteral("sound_input_device"), QString()).toString();
    const QString output = GetSettingsValue(QStringLiteral("sound_output_device"), QString()).toString();
    const QString ring = GetSettingsValue(QStringLiteral("sound_ringtone_device"), QString()).toString();
    const QList<QAudioDeviceInfo> inputs = QAudioDeviceInfo::availableDevices(QAudio::AudioInput);
    for (const QAudioDeviceInfo &device : inputs) {
        m_input->addItem(device.deviceName());
        if (device.deviceName() == input)
            m_input->setCurrentIndex(m_input->count() - 1);
    }
    const QList<QAudioDeviceInfo> outputs = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &device : outputs) {
        m_output->addItem(device.deviceName());
        if (device.deviceName() == output)
            m_output->setCurrentIndex(m_output->count() - 1);
        m_ring->addItem(device.deviceName());
        if (device.deviceName() == ring)
            m_ring->setCurrentIndex(m_ring->count() - 1);
    }
}

void AudioDevicesTab::onAudioDeviceChanged(const QString &text)
{
    auto *list = qobject_cast<QComboBox *>(sender());
    if (!list || list->count() == 0 || text.isEmpty())
        return;
    Softphone *softphone = RunningSoftphone();
    if (list == m_ring) {
        SetSettingsValue(QStringLiteral("sound_ringtone_device"), text);
        m_changed->show();
        if (softphone)
            softphone->SetRingDevice();
        return;
    }
    // The name is stored first: it stays the choice when applying it fails.
    SetSettingsValue(list == m_input ? QStringLiteral("sound_input_device") : QStringLiteral("sound_output_device"),
                     text);
    if (softphone) {
        const int status = softphone->SetAudioDevices();
        if (Softphone::IsSoundDeviceGone(status)) {
            MsgBoxInformation(tr("Seems that you have unplugged selected audio device? Press OK to refresh available "
                                 "audio devices."),
                              QMessageBox::Ok, preferences::DisplayName());
            softphone->RefreshAudioDevices();
            UpdateAudioDevices();
            return;
        }
        if (status != 0) {
            MsgBoxError(tr("Failed to set sound devices. %1 (error code: %2).")
                            .arg(Softphone::SoundStatusText(status))
                            .arg(status),
                        QMessageBox::Ok, preferences::DisplayName());
            return;
        }
    }
    m_changed->show();
}

void AudioDevicesTab::onRefreshAudioDevicesClicked()
{
    if (Softphone *softphone = RunningSoftphone())
        softphone->RefreshAudioDevices();
    UpdateAudioDevices();
}
