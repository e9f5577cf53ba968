/*
 * Builds the General preferences page, fills its controls from the settings store and writes them
 * back through small saving methods. Loading happens once, in the constructor; after that nothing
 * is stored until the owner calls a saving method, since the page's own slots write no settings.
 * Four methods depend on their order: SaveDebugInfo, ApplyDiagnostics, SaveSipLogLevel, then
 * ConfigureSipLogging. ApplyDiagnostics compares the stored values with the running state and the
 * level control and leaves its result in m_loggingChanged, which ConfigureSipLogging acts on.
 */
#include "ui/preferences/generalpage.h"

#include "core/base/diagnosticlog.h"
#include "core/desktop/autostartentries.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "ui/mainwindow/loginview.h"
#include "ui/preferences/languagesettings.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using preferences::NewCheckBox;
using preferences::NewLabel;

// The widgets hang below the page in Qt's parent tree, so they are deleted with it and the
// destructor has nothing to do. The order of the addWidget calls is the order on screen. The
// loading at the end relies on the ranges and item lists being set by then.
GeneralPage::GeneralPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_general"));
    QWidget *content = preferences::ScrollContent(this, "scrollArea", "scrollAreaWidgetContents");
    auto *contentLayout = new QVBoxLayout(content);
    auto *group = new QGroupBox(tr("General settings"), content);
    group->setObjectName(QStringLiteral("groupBox_13"));
    auto *layout = new QVBoxLayout(group);
    contentLayout->addWidget(group);

    m_autoStart = NewCheckBox(group, "chkAutoStart", tr("Launch application at startup"));
    m_autoLogin = NewCheckBox(group, "chkAutoLogin", tr("Log In automatically on startup"));
    m_unityMode = NewCheckBox(group, "chkUnityMode", tr("Enable Unity Mode (restart is required)"));
    layout->addWidget(m_autoStart);
    layout->addWidget(m_autoLogin);
    layout->addWidget(m_unityMode);

    auto *dpi = preferences::NewPanel(group, "widgetEnableSystemDPI");
    dpi->setAttribute(Qt::WA_TranslucentBackground);
    auto *dpiLayout = new QVBoxLayout(dpi);
    dpiLayout->setContentsMargins(0, 0, 0, 0);
    m_systemDpi = NewCheckBox(dpi, "chkEnableSystemDPI",
                              tr("Fix application scaling issues (Note: application restart is required)"));
    auto *dpiNote = NewLabel(dpi, "lblEnableSystemDPI",
                             tr("This option ensures that application is always scaled correctly by respecting "
                                "Windows Display Settings. On the other hand, the application may look blurry on "
                                "some monitors."));
    // font() gives read-only access, so a copy is changed and set back; only the size differs from
    // the label's own font.
    QFont noteFont = dpiNote->font();
    noteFont.setPixelSize(11);
    dpiNote->setFont(noteFont);
    dpiNote->setWordWrap(true);
    dpiNote->setIndent(19);
    dpiLayout->addWidget(m_systemDpi);
    dpiLayout->addWidget(dpiNote);
    layout->addWidget(dpi);

    auto *associations = preferences::NewPanel(group, "widgetURIAssociations");
    auto *associationsRow = new QHBoxLayout(associations);
    associationsRow->setContentsMargins(0, 0, 0, 0);
    auto *setDefault = preferences::NewButton(associations, "btnSetAsDefaultApp",
                                              tr("Set default program associations "));
    associationsRow->addWidget(setDefault);
    associationsRow->addWidget(NewLabel(associations, "label_50", tr("(tel://, sip://, callto:// etc...)")));
    associationsRow->addStretch(1);
    layout->addWidget(associations);

    m_languages = new LanguageSettings(group);
    layout->addWidget(m_languages);

    auto *onTop = new QGroupBox(tr("Always on Top"), group);
    onTop->setObjectName(QStringLiteral("groupBox_16"));
    auto *onTopLayout = new QVBoxLayout(onTop);
    onTopLayout->addWidget(NewLabel(onTop, "label_36", tr("Please select one of the following options:")));
    m_alwaysOnTop = new QComboBox(onTop);
    m_alwaysOnTop->setObjectName(QStringLiteral("cboAlwaysOnTop"));
    // The index is what "always_on_top" stores: 0 disables it, 1 is the call window, 2 the call
    // and contacts windows. Inserting or moving an entry would change the meaning of values
    // already stored.
    m_alwaysOnTop->addItems({tr("Disable always on top"), tr("Call window always on top"),
                             tr("Call and Contacts window always on top")});
    auto *onTopRow = new QHBoxLayout;
    onTopRow->addWidget(m_alwaysOnTop);
    onTopRow->addStretch(1);
    onTopLayout->addLayout(onTopRow);
    layout->addWidget(onTop);

    auto *logs = new QGroupBox(tr("Diagnostic Logs"), group);
    logs->setObjectName(QStringLiteral("groupBox_12"));
    auto *logsLayout = new QVBoxLayout(logs);
    m_debugInfo = NewCheckBox(logs, "chkDebugInfo", tr("Enable diagnostic logs"));
    logsLayout->addWidget(m_debugInfo);
    logsLayout->addWidget(NewLabel(logs, "label_10", tr("SIP logging level:")));
    m_sipLogLevel = new QSpinBox(logs);
    m_sipLogLevel->setObjectName(QStringLiteral("txtSIPLogLevel"));
    // The spin box clamps what it is given, so a stored level of 0 loads as 1 and one of 15 as 10.
    m_sipLogLevel->setRange(1, 10);
    m_sipLogLevel->setMaximumWidth(200);
    logsLayout->addWidget(m_sipLogLevel);
    logsLayout->addWidget(NewLabel(logs, "label_12", tr("Jaber logging level:")));
    m_jabberLogLevel = new QComboBox(logs);
    m_jabberLogLevel->setObjectName(QStringLiteral("cboJabberLogLevel"));
    m_jabberLogLevel->setMaximumWidth(200);
    // Stored by index as well, from 0 for Error to 3 for Debug; the default of 2 used when loading
    // is therefore Info.
    m_jabberLogLevel->addItems({tr("Error"), tr("Warning"), tr("Info"), tr("Debug")});
    logsLayout->addWidget(m_jabberLogLevel);
    layout->addWidget(logs);

    auto *blinkLayout = new QHBoxLayout;
    blinkLayout->setObjectName(QStringLiteral("blinkLayout"));
    blinkLayout->addWidget(NewLabel(group, "label_2", tr("Tray icon blink duration (for pending notifications):")));
    m_blink = new QSpinBox(group);
    m_blink->setObjectName(QStringLiteral("spinBoxBlink"));
    m_blink->setRange(1, 10);
    m_blink->setValue(2);
    m_blinkUnit = NewLabel(group, "lblBlinkMinute", tr("minutes."));
    blinkLayout->addWidget(m_blink);
    blinkLayout->addWidget(m_blinkUnit);
    blinkLayout->addStretch(1);
    layout->addLayout(blinkLayout);
    layout->addStretch(1);
    contentLayout->addStretch(1);

    // Loading: each control gets its key before its signal is connected,
    // except the blink duration, whose label follows the stored value.
    connect(m_blink, QOverload<int>::of(&QSpinBox::valueChanged), this, &GeneralPage::onBlinkMinutesChange);
    connect(setDefault, &QPushButton::clicked, this, &GeneralPage::onSetAsDefaultApp);
    // Hiding the panel takes the button and its label along, and the layout leaves no gap for it.
    associations->hide();
    // A missing key counts as 1, so the box starts out ticked; any other number but 0 ticks it
    // too.
    m_autoLogin->setChecked(GetSettingsValue(QStringLiteral("AutoLogin"), 1).toInt() != 0);
    m_autoStart->setChecked(GetSettingsValue(QStringLiteral("auto_startup"), false).toBool());
    m_debugInfo->setChecked(GetSettingsValue(QStringLiteral("debug_info"), true).toBool());
    connect(m_debugInfo, &QCheckBox::toggled, this, &GeneralPage::onEnableLogging);
    // The box was filled before its signal was connected, so the level controls get their first
    // state from this direct call.
    onEnableLogging(m_debugInfo->isChecked());
    m_jabberLogLevel->setCurrentIndex(GetSettingsValue(QStringLiteral("jabber_log_level_2"), 2).toInt());
    m_blink->setValue(GetSettingsValue(QStringLiteral("blink_duration"), 2).toInt());
    m_unityMode->hide();
    m_sipLogLevel->setValue(GetSettingsValue(QStringLiteral("sip_log_level"), 3).toInt());
    // This attribute has an effect on macOS only.
    m_sipLogLevel->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_alwaysOnTop->setCurrentIndex(GetSettingsValue(QStringLiteral("always_on_top"), 0).toInt());
    dpi->hide();
}

GeneralPage::~GeneralPage() = default;

// Disabled controls keep their values, and the saving methods read them either way, so the levels
// survive a spell with diagnostics off.
void GeneralPage::onEnableLogging(bool on)
{
    m_sipLogLevel->setEnabled(on);
    m_jabberLogLevel->setEnabled(on);
}

void GeneralPage::onBlinkMinutesChange(int minutes)
{
    m_blinkUnit->setText(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
}

void GeneralPage::onSetAsDefaultApp()
{
    // The desktop file installed with the program makes it the handler of its
    // links; the button belongs to other platforms and stays hidden.
}

// Must run before ApplyDiagnostics, which takes this key from the store and not from the box.
void GeneralPage::SaveDebugInfo()
{
    SetSettingsValue(QStringLiteral("debug_info"), m_debugInfo->isChecked());
}

// The key is written as 1 or 0 because the constructor reads it with toInt(), for which a text
// such as "true" would come out as 0. Without a login view only the setting is written.
void GeneralPage::SaveAutoLogin()
{
    SetSettingsValue(QStringLiteral("AutoLogin"), m_autoLogin->isChecked() ? 1 : 0);
    if (g_pLoginView)
        g_pLoginView->SetAutoLogin(m_autoLogin->isChecked());
}

// The entry is handed the path of the running executable, so each save passes on the current
// location even when the tick has not changed.
void GeneralPage::SaveAutoStartup()
{
    SetSettingsValue(QStringLiteral("auto_startup"), m_autoStart->isChecked());
    // The box shows the stored choice; the desktop's entry follows it at every OK.
    AutostartEntries::Update(m_autoStart->isChecked(), QCoreApplication::applicationFilePath(),
                             preferences::DisplayName());
}

// The level is stored as its list index and the blink duration in minutes, the forms in which the
// constructor reads them back.
void GeneralPage::SaveLogLevelAndBlink()
{
    SetSettingsValue(QStringLiteral("jabber_log_level_2"), m_jabberLogLevel->currentIndex());
    SetSettingsValue(QStringLiteral("blink_duration"), m_blink->value());
}

// If the stored switch matches the running one, only the SIP level decides: stored 3 and a spin
// box at 5 give true, 3 and 3 give false. If the switch itself has changed, the result is true
// whatever the level. The flag is set afresh on each call, so an earlier result does not linger.
void GeneralPage::ApplyDiagnostics()
{
    const bool on = GetSettingsValue(QStringLiteral("debug_info"), true).toBool();
    // "sip_log_level" still holds the value the page was loaded with.
    if (on == DiagnosticLog::generateDebugInfo)
        m_loggingChanged = GetSettingsValue(QStringLiteral("sip_log_level"), 3).toInt() != m_sipLogLevel->value();
    else
        m_loggingChanged = true;
    // Changed only after the comparison above, which needs the old running value.
    DiagnosticLog::generateDebugInfo = on;
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->UpdateLogFiles();
}

// Must come after ApplyDiagnostics. Written earlier, the stored and the chosen level would be
// equal, and a change from 3 to 5 would go unnoticed.
void GeneralPage::SaveSipLogLevel()
{
    SetSettingsValue(QStringLiteral("sip_log_level"), m_sipLogLevel->value());
}

// Does nothing until ApplyDiagnostics has found a change, as the flag starts as false. The flag is
// not reset here, so a second call without a new ApplyDiagnostics configures the logging again.
// Without a softphone the call is skipped.
void GeneralPage::ConfigureSipLogging()
{
    if (m_loggingChanged && gSoftphone)
        gSoftphone->ConfigureLogging(true);
}

void GeneralPage::SaveAlwaysOnTop()
{
    SetSettingsValue(QStringLiteral("always_on_top"), m_alwaysOnTop->currentIndex());
}

void GeneralPage::SaveSystemDpi()
{
    SetSettingsValue(QStringLiteral("use_system_dpi"), m_systemDpi->isChecked() ? 1 : 0);
}
