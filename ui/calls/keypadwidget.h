#pragma once

// Qt
#include <QString>
#include <QWidget>

class QLabel;

/// The twelve-key telephone keypad of the phone window and of every call
/// window. A click on a key (on either of its two labels) emits keypadPress
/// with the key's character; in call windows a line above the keys shows the
/// tones sent so far.
class KeypadWidget final : public QWidget
{
    Q_OBJECT

public:
    /// Longest DTMF line; the next tone starts a new line.
    static constexpr int kDTMFLineLength = 15;

    explicit KeypadWidget(QWidget *parent = nullptr);
    ~KeypadWidget() override;

    /// Shows the DTMF line above the keys (call windows).
    void showDTMFLabel();
    /// Adds one sent tone to the DTMF line.
    void updateDTMFLabel(const QString &text);
    /// The DTMF line's text.
    QString DTMFText() const;

signals:
    void keypadPress(QString text);

public slots:
    void OnKeyClicked();
    /// A key acts on release; pressing does nothing.
    void OnLeftMouseDown();

private:
    QLabel *m_dtmf = nullptr;
};
