#pragma once

// Qt
#include <QDialog>
#include <QString>

/// The "Diagnostic Logs" window and the process-wide sink of component traces.
class DebugInfoDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit DebugInfoDialog(QWidget *parent = nullptr);
    ~DebugInfoDialog() override;

    /// Connects the chat thread's trace signals.
    void Initialize();
    /// Empties "sip.log" and writes the session banner.
    void OnLoginStarted();
    void Clear();

    static bool bGenerateDebugInfo;

public slots:
    void LogGeneral(QString text, int level);
    void LogGeneral(QString text);
};

extern DebugInfoDialog *g_pDebugInfoDialog;
