#pragma once

// Qt
#include <QWidget>

class LanguageSettings;

/// The General page: start-up and log-in switches, diagnostics and log levels, the tray blink, the language group (LanguageSettings) and the window level.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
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
    /// Writes "auto_startup" and the desktop's autostart entry.
    void SaveAutoStartup();
    /// Writes "jabber_log_level_2" and "blink_duration".
    void SaveLogLevelAndBlink();
    /// The diagnostics switch is applied to the running program.
    void ApplyDiagnostics();
    /// Writes "sip_log_level".
    void SaveSipLogLevel();
    /// The softphone's logging, when the SIP logging changed.
    void ConfigureSipLogging();
    /// Writes "always_on_top".
    void SaveAlwaysOnTop();
    /// Writes "use_system_dpi".
    void SaveSystemDpi();

    /// The language group of the page.
    LanguageSettings *languages() const { return m_languages; }

private:
    LanguageSettings *m_languages = nullptr;
};
