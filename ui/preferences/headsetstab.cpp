/*
 * Shows three headset integrations as tabs and switches them on and off. The constructor ticks
 * each enable box from its stored key; from then on a toggle stores the key, starts or stops the
 * integration and enables or greys the group below the box. News comes back through the
 * integrations' signals, whose slots fill the labels. The integrations are global objects that may
 * be null; the boxes then still store their keys, but no device texts appear. The Sennheiser port
 * takes a separate way and is stored by SaveSennheiserPort.
 */
#include "ui/preferences/headsetstab.h"

#include "core/base/desktoplauncher.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using preferences::NewCheckBox;
using preferences::NewLabel;

const char HeadsetsTab::kSennheiserSoftwarePage[] = "https://www.eposaudio.com/en/us/enterprise/software";

namespace {

// Makes a bold label for the left side of a row. A minimumWidth of 0 leaves the width to the
// layout. Rows in separate layouts do not align by themselves, so they pass the same width: the
// state and port captions both use 125, which starts their fields at the same place as long as
// neither text is wider.
QLabel *NewCaption(QWidget *parent, const char *name, const QString &text, int minimumWidth = 0)
{
    QLabel *caption = NewLabel(parent, name, text);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    if (minimumWidth > 0)
        caption->setMinimumWidth(minimumWidth);
    return caption;
}

/// A tab with the enable box above an untitled group whose content the caller adds.
QGroupBox *NewHeadsetTab(QTabWidget *tabs, const char *tabName, const QString &title, QCheckBox *enable,
                         const char *groupName)
{
    QWidget *tab = preferences::NewPanel(tabs, tabName);
    auto *layout = new QVBoxLayout(tab);
    // The caller had to create the box on the tab widget, before this tab existed. It moves here
    // so that it is shown and deleted with its tab.
    enable->setParent(tab);
    layout->addWidget(enable);
    auto *group = new QGroupBox(tab);
    group->setObjectName(QLatin1String(groupName));
    layout->addWidget(group);
    layout->addStretch(1);
    tabs->addTab(tab, title);
    return group;
}

// Reads an enable key stored as 1 or 0. A missing key counts as 0, so an integration is off until
// its box has been ticked.
bool SupportKey(const char *key)
{
    return GetSettingsValue(QLatin1String(key), 0).toInt() != 0;
}

} // namespace

HeadsetsTab::HeadsetsTab(QWidget *parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("tabIntegrations"));
    setMinimumHeight(310);

    // The box comes first because NewHeadsetTab places it; the helper then returns the empty
    // group, which gets its layout and labels here. The other two tabs are built in the same
    // order.
    m_plantronics = NewCheckBox(this, "chkPlantronicsEnabled", tr("Enable Plantronics headset support"));
    m_plantronicsGroup = NewHeadsetTab(this, "tabPlantronics", tr("Plantronics"), m_plantronics, "platronicsGroup");
    auto *plantronicsForm = new QFormLayout(m_plantronicsGroup);
    m_plantronicsName = NewLabel(m_plantronicsGroup, "lblPHSName", QString());
    m_plantronicsProduct = NewLabel(m_plantronicsGroup, "lblPHSProduct", QString());
    m_plantronicsManufacturer = NewLabel(m_plantronicsGroup, "lblPHSManufacturer", QString());
    plantronicsForm->addRow(NewCaption(m_plantronicsGroup, "lblPHSNameLabel", tr("Name:")), m_plantronicsName);
    plantronicsForm->addRow(NewCaption(m_plantronicsGroup, "lblPHSProductLabel", tr("Product:")),
                            m_plantronicsProduct);
    plantronicsForm->addRow(NewCaption(m_plantronicsGroup, "lblPHSManufacturerLabel", tr("Manufacturer:")),
                            m_plantronicsManufacturer);

    m_jabra = NewCheckBox(this, "chkJabraEnabled", tr("Enable Jabra headset support"));
    m_jabraGroup = NewHeadsetTab(this, "tabJabra", tr("Jabra"), m_jabra, "jabraGroup");
    auto *jabraForm = new QFormLayout(m_jabraGroup);
    m_jabraName = NewLabel(m_jabraGroup, "lblJHSName", QString());
    m_jabraVersion = NewLabel(m_jabraGroup, "lblJHSVersion", QString());
    m_jabraCapabilities = NewLabel(m_jabraGroup, "lblJabraCapabilities", QString());
    jabraForm->addRow(NewCaption(m_jabraGroup, "label_48", tr("Name:")), m_jabraName);
    jabraForm->addRow(NewCaption(m_jabraGroup, "label_60", tr("Version:")), m_jabraVersion);
    jabraForm->addRow(NewCaption(m_jabraGroup, "label_44", tr("Device capabilities:")), m_jabraCapabilities);

    m_sennheiser = NewCheckBox(this, "chkSennheiserEnabled", tr("Enable Sennheiser headset support"));
    m_sennheiserGroup = NewHeadsetTab(this, "tabSennheiser", tr("Sennheiser"), m_sennheiser, "sennheiserGroup");
    auto *sennheiserLayout = new QVBoxLayout(m_sennheiserGroup);
    // Left empty here and given its text further down, but added now so that it stands above the
    // headset rows.
    auto *note = NewLabel(m_sennheiserGroup, "lblSennheiserNote", QString());
    note->setWordWrap(true);
    sennheiserLayout->addWidget(note);
    auto *headsetForm = new QFormLayout;
    m_sennheiserName = NewLabel(m_sennheiserGroup, "lblSennheiserName", QString());
    m_sennheiserType = NewLabel(m_sennheiserGroup, "lblSennheiserType", QString());
    headsetForm->addRow(NewCaption(m_sennheiserGroup, "lblSennheiserNameLabel", tr("Headset name:"), 133),
                        m_sennheiserName);
    headsetForm->addRow(NewCaption(m_sennheiserGroup, "lblSennheiserTypeLabel", tr("Headset type:"), 133),
                        m_sennheiserType);
    sennheiserLayout->addLayout(headsetForm);
    // The state and port rows keep to the left instead of stretching across the group.
    auto *stateRow = new QHBoxLayout;
    m_sennheiserState = NewLabel(m_sennheiserGroup, "lblSennheiserState", tr("Unconnected"));
    auto *reconnect = preferences::NewButton(m_sennheiserGroup, "btnSennheiserReconnect", tr("Reconnect"));
    stateRow->addWidget(NewCaption(m_sennheiserGroup, "lblSennheiserStateLabel", tr("Connection state:"), 125));
    stateRow->addWidget(m_sennheiserState);
    stateRow->addWidget(reconnect);
    stateRow->addStretch(1);
    sennheiserLayout->addLayout(stateRow);
    auto *portRow = new QHBoxLayout;
    m_sennheiserPort = new QLineEdit(m_sennheiserGroup);
    m_sennheiserPort->setObjectName(QStringLiteral("txtSennheiserPort"));
    m_sennheiserPort->setPlaceholderText(QStringLiteral("41083"));
    portRow->addWidget(NewCaption(m_sennheiserGroup, "lblSennheiserPort", tr("Port:"), 125));
    m_sennheiserPort->setMaximumWidth(150);
    portRow->addWidget(m_sennheiserPort);
    portRow->addStretch(1);
    sennheiserLayout->addLayout(portRow);
    setCurrentIndex(0);

    // Loading: each box gets its key before its signal is connected, so
    // opening the dialog starts and stops nothing.
    m_jabra->setChecked(SupportKey("JabraSupport"));
    // The toggle signal is not connected yet, so the group has to be brought in line with the box
    // by hand.
    m_jabraGroup->setEnabled(m_jabra->isChecked());
    connect(m_jabra, &QCheckBox::toggled, this, &HeadsetsTab::OnJabraToggled);
    if (g_pJabra)
        connect(g_pJabra, &JabraIntegration::deviceChanged, this, &HeadsetsTab::OnJabraHSAvailable);
    // Fetches what the integration already knows. A deviceChanged sent before this widget existed
    // was not received, and the labels would stay empty until the next one.
    OnJabraHSAvailable();

    m_plantronics->setChecked(SupportKey("PlantronicsSupport"));
    m_plantronicsGroup->setEnabled(m_plantronics->isChecked());
    connect(m_plantronics, &QCheckBox::toggled, this, &HeadsetsTab::OnPlantronicsToggled);
    if (g_pPlantronics)
        connect(g_pPlantronics, &PlantronicsIntegration::deviceChanged, this, &HeadsetsTab::OnPlantronicsHSAvailable);
    OnPlantronicsHSAvailable();

    m_sennheiser->setChecked(SupportKey("SennheiserSupport"));
    m_sennheiserGroup->setEnabled(m_sennheiser->isChecked());
    // The first values are fetched here; later ones arrive as arguments of the two signals
    // connected below. Without an integration the state stays at "Unconnected" and the headset
    // labels stay empty.
    if (g_pSennheiser) {
        m_sennheiserState->setText(g_pSennheiser->GetState());
        m_sennheiserName->setText(g_pSennheiser->GetHeadsetName());
        m_sennheiserType->setText(g_pSennheiser->GetHeadsetType());
    }
    // Both values go into one arg() call, which replaces %1 and %2 in a single pass, so a percent
    // sign and digit inside the first value are not taken for a placeholder.
    note->setText(tr("Please note that Sennheiser integration requires Sennheiser software to be installed and "
                     "running. Please download latest software available for your platform from <a "
                     "href=\"%1\">here</a>.<br>Also, make sure that %2 is set as Default Softphone in Sennheiser "
                     "application settings.")
                      .arg(QLatin1String(kSennheiserSoftwarePage), preferences::DisplayName()));
    note->setTextFormat(Qt::RichText);
    // The link flags make the label report a click or key press through linkActivated. It does not
    // open links by itself, so the lambda below hands the address to the launcher.
    note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    connect(note, &QLabel::linkActivated, this,
            [](const QString &link) { DesktopLauncher::instance()->OpenUrl(QUrl(link)); });
    // With no stored port the field stays empty and shows its placeholder. The placeholder is not
    // part of text(), so saving an untouched field stores an empty string and not the number on
    // display.
    m_sennheiserPort->setText(GetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString()).toString());
    connect(m_sennheiser, &QCheckBox::toggled, this, &HeadsetsTab::OnSennheiserToggled);
    if (g_pSennheiser) {
        connect(g_pSennheiser, &SennheiserIntegration::stateChanged, this, &HeadsetsTab::OnSennheiserStateChanged);
        connect(g_pSennheiser, &SennheiserIntegration::headsetConnected, this,
                &HeadsetsTab::OnSennheiserHeadsetConnected);
    }
    connect(reconnect, &QPushButton::clicked, this, &HeadsetsTab::OnSennheiserReconnect);
}

HeadsetsTab::~HeadsetsTab() = default;

// Stores the choice first, so it is kept even without an integration. The closing call to
// OnPlantronicsHSAvailable shows whatever the device fields hold right after Start or Stop; later
// changes come with deviceChanged.
void HeadsetsTab::OnPlantronicsToggled(bool checked)
{
    SetSettingsValue(QStringLiteral("PlantronicsSupport"), checked ? 1 : 0);
    m_plantronicsName->clear();
    if (g_pPlantronics) {
        if (checked)
            g_pPlantronics->Start();
        else
            g_pPlantronics->Stop();
    }
    m_plantronicsGroup->setEnabled(checked);
    OnPlantronicsHSAvailable();
}

// Serves as the slot for deviceChanged and as a plain refresh from the constructor and the toggle.
// It takes no arguments and copies the integration's current fields, so calling it more often than
// needed does no harm.
void HeadsetsTab::OnPlantronicsHSAvailable()
{
    if (!g_pPlantronics)
        return;
    m_plantronicsName->setText(g_pPlantronics->deviceName);
    m_plantronicsProduct->setText(g_pPlantronics->deviceProduct);
    m_plantronicsManufacturer->setText(g_pPlantronics->deviceManufacturer);
}

// The same steps as for Plantronics, but the name is not cleared beforehand: the old text stands
// until the refresh at the end replaces it.
void HeadsetsTab::OnJabraToggled(bool checked)
{
    SetSettingsValue(QStringLiteral("JabraSupport"), checked ? 1 : 0);
    if (g_pJabra) {
        // The device's texts arrive later, with deviceChanged(), once the SDK has looked.
        if (checked)
            g_pJabra->Start();
        else
            g_pJabra->Stop();
    }
    m_jabraGroup->setEnabled(checked);
    OnJabraHSAvailable();
}

// Without an integration the labels are left as they are. Otherwise all three are replaced
// together, so they describe the same device.
void HeadsetsTab::OnJabraHSAvailable()
{
    if (!g_pJabra)
        return;
    m_jabraName->setText(g_pJabra->deviceName);
    m_jabraVersion->setText(g_pJabra->deviceVersion);
    m_jabraCapabilities->setText(g_pJabra->deviceCapabilities);
}

// Unlike the other two toggles this one ends without a refresh. The labels change only when the
// integration sends stateChanged or headsetConnected.
void HeadsetsTab::OnSennheiserToggled(bool checked)
{
    // Stored first: the integration reads it when its connection closes.
    SetSettingsValue(QStringLiteral("SennheiserSupport"), checked ? 1 : 0);
    if (g_pSennheiser) {
        if (checked)
            g_pSennheiser->Start();
        else
            g_pSennheiser->Stop();
    }
    m_sennheiserGroup->setEnabled(checked);
}

void HeadsetsTab::OnSennheiserStateChanged(const QString &state)
{
    m_sennheiserState->setText(state);
}

// Both texts come with the signal and replace the old ones, so empty arguments blank the labels.
void HeadsetsTab::OnSennheiserHeadsetConnected(const QString &name, const QString &type)
{
    m_sennheiserName->setText(name);
    m_sennheiserType->setText(type);
}

// Used by the Reconnect button and by SaveSennheiserPort. The port field is not read here, so a
// number typed but not yet saved plays no part when the button is pressed.
void HeadsetsTab::OnSennheiserReconnect()
{
    if (!g_pSennheiser)
        return;
    // Stop comes first so that the old connection is told to end before a new one is started.
    g_pSennheiser->Stop();
    g_pSennheiser->Start();
}

void HeadsetsTab::SaveSennheiserPort()
{
    // Read before the new value is written; afterwards the two would be equal and a change could
    // not be seen. With 41083 stored and 41084 in the field, the new port is stored and then the
    // connection restarts. The comparison is by text, so an added space or leading zero counts as
    // a change too.
    const QString previous = GetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString()).toString();
    const QString port = m_sennheiserPort->text();
    SetSettingsValue(QStringLiteral("sennheiser_ws_port"), port);
    if (port != previous)
        OnSennheiserReconnect();
}
