#pragma once

// Qt
#include <QApplication>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "tests/kit/unexpectedboxwatch.h"

// std
#include <functional>

namespace testkit {

/// Answers modal boxes in tests: while armed it watches for a visible
/// QMessageBox (or any dialog with such a button) and presses the button whose
/// text matches (ignoring "&" accelerators and case). Each box's title and
/// text are recorded.
class MessageBoxDriver final : public QObject
{
    Q_OBJECT

public:
    explicit MessageBoxDriver(QObject *parent = nullptr);
    ~MessageBoxDriver() override;

    /// Presses buttonText on every box that shows until disarmed.
    void pressAlways(const QString &buttonText);
    /// Presses buttonText on the next box only.
    void pressOnce(const QString &buttonText);
    /// Presses the buttons on the next boxes, one box each, in this order; then disarms.
    void pressInOrder(const QStringList &buttonTexts);
    void disarm();

    /// Texts of the boxes seen so far, in order.
    QStringList texts() const { return m_texts; }
    QStringList titles() const { return m_titles; }
    int count() const { return m_texts.size(); }
    void clear();

    /// Presses a button by its text on a visible top-level dialog now; false when none matched.
    static bool pressButton(const QString &buttonText);
    /// Whether an armed driver would press one of the dialog's buttons.
    static bool CanAnswer(QWidget *dialog);

private:
    void poll();

    QTimer m_timer;
    QString m_button;
    QStringList m_queue;
    bool m_once = false;
    QStringList m_texts;
    QStringList m_titles;
};

/// The dialogs a pending OnNextModal waits for, by the timer that waits: no
/// MessageBoxDriver presses their buttons (a number dialog's OK, say) before
/// the action had its turn.
QHash<const QObject *, std::function<bool(QWidget *)>> &PendingModalClaims();
/// Whether a pending OnNextModal waits for this dialog.
bool ClaimedByNextModal(QWidget *dialog);

/// Runs the action on the next modal dialog of type Dialog that shows, from
/// inside its modal loop (the dialog is the application's active modal widget).
/// While the action waits, a box that shows is expected (see UnexpectedBoxWatch).
template<typename Dialog>
void OnNextModal(const std::function<void(Dialog *)> &action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    UnexpectedBoxWatch::ExpectModal(+1);
    PendingModalClaims().insert(timer, [](QWidget *widget) { return qobject_cast<Dialog *>(widget) != nullptr; });
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        PendingModalClaims().remove(timer);
        UnexpectedBoxWatch::ExpectModal(-1);
        // The test handles this dialog from now on, however long it takes.
        UnexpectedBoxWatch::Handled(dialog);
        action(dialog);
    });
    timer->start();
}

} // namespace testkit
