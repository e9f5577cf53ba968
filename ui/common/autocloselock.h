#pragma once

// Qt
#include <QCoreApplication>
#include <QString>

class QTaveloLabel;

/// The lock picture at the left of a module window's title strip. It shows a
/// global integer setting of that window (default 1): not 0, the window hides
/// itself after its main action (unlocked picture); 0, it stays open (locked
/// picture). A click on the picture toggles the setting between 1 and 0.
class AutoCloseLock final
{
    Q_DECLARE_TR_FUNCTIONS(AutoCloseLock)

public:
    /// Shows the stored state on the label; the window connects the label's click to Toggle.
    AutoCloseLock(QTaveloLabel *label, const QString &settingKey);

    /// Whether the window closes after its main action (the setting read again).
    bool IsAutoClose() const;
    /// Writes the other value (0 for any value but 0, else 1) and shows it.
    void Toggle();
    /// Shows the stored state again (also after a language change).
    void Refresh();

private:
    void Show(bool autoClose);

    QTaveloLabel *const m_label;
    const QString m_key;
};
