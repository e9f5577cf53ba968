#pragma once

// Qt
#include <QWidget>

class LanguageSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

/// The General page: start with the desktop session, log in automatically,
/// the language group (LanguageSettings), which windows stay on top, the
/// diagnostic logs with their SIP and XMPP levels, and how long the tray icon
/// blinks. Its keys are global. The preferences dialog runs its saving steps
/// in the dialog's fixed order.
class GeneralPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit GeneralPage(QWidget *parent = nullptr);
    ~GeneralPage() override;

    /// Writes "debug_info".
    void SaveDebugInfo();
    /// Writes "AutoLogin", then the login view's auto-login.
    void SaveAutoLogin();
    /// Writes "auto_startup" and brings the desktop's autostart entry in line with it.
    void SaveAutoStartup();
    /// Writes "jabber_log_level_2" and "blink_duration".
    void SaveLogLevelAndBlink();
    /// Applies the stored "debug_info" to the running program (the diagnostic
    /// channels and "sip.log") and notes whether the SIP logging changed.
    void ApplyDiagnostics();
    /// Writes "sip_log_level".
    void SaveSipLogLevel();
    /// Reconfigures the softphone's logging when the SIP logging changed.
    void ConfigureSipLogging();
    /// Writes "always_on_top".
    void SaveAlwaysOnTop();
    /// Writes "use_system_dpi".
    void SaveSystemDpi();

    /// The language group of the page.
    LanguageSettings *languages() const { return m_languages; }

public slots:
    /// The two level controls follow the diagnostics box.
    void onEnableLogging(bool on);
    /// "minute" for 1, "minutes" otherwise.
    void onBlinkMinutesChange(int minutes);
    /// The program-associations button of other platforms; never shown here.
    void onSetAsDefaultApp();

private:
    LanguageSettings *m_languages = nullptr;
    QCheckBox *m_autoStart = nullptr;
    QCheckBox *m_autoLogin = nullptr;
    QCheckBox *m_unityMode = nullptr;
    QCheckBox *m_systemDpi = nullptr;
    QComboBox *m_alwaysOnTop = nullptr;
    QCheckBox *m_debugInfo = nullptr;
    QSpinBox *m_sipLogLevel = nullptr;
    QComboBox *m_jabberLogLevel = nullptr;
    QSpinBox *m_blink = nullptr;
    QLabel *m_blinkUnit = nullptr;
    /// Set by ApplyDiagnostics: the softphone's logging is to be reconfigured.
    bool m_loggingChanged = false;
};
