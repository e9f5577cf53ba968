#pragma once

// Qt
#include <QDialog>

class QCloseEvent;
class QLabel;
class QPushButton;

/// A small window-modal box with a text and a Cancel button, shown while a
/// long operation runs. Escape never dismisses it; it can refuse to be
/// closed by the user and tells whether it was cancelled.
class WaitDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit WaitDialog(QWidget *parent = nullptr);
    ~WaitDialog() override;

    /// Sets the text of the box.
    void SetText(const QString &text);
    /// Shows or hides the Cancel button.
    void ShowCancelButton(bool show);
    /// Whether the user may close the window (title-bar close).
    void AllowClose(bool allow) { m_allowClose = allow; }
    /// True once the user has pressed Cancel.
    bool IsCanceled() const { return m_canceled; }
    /// Clears the flags for showing the same box again.
    void Reset();

public slots:
    /// Closes the window, also when the user may not.
    void Close();

signals:
    /// The window really closed.
    void closed();
    /// The user pressed Cancel (emitted before the window closes).
    void canceled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void OnCancel();

private:
    QLabel *label = nullptr;
    QPushButton *BtnCancel = nullptr;
    bool m_canceled = false;
    bool m_allowClose = true;
    bool m_closing = false;
};
