/*
 * Polls every 100 ms for a modal message box that nothing is going to answer, and fails the
 * running test if the same box stays up. A box is spared while a modal is expected, once it is
 * registered as handled, or when a MessageBoxDriver can answer it. The expected count and the
 * handled list belong to the process, not to the watch, so they can be updated without an
 * instance.
 */
#include "tests/kit/unexpectedboxwatch.h"

#include "tests/kit/messageboxdriver.h"

// Qt
#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace testkit {

namespace {
UnexpectedBoxWatch *g_watch = nullptr;
int g_expectedModals = 0;

QList<QPointer<QWidget>> &handled()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

/// The message box the user would have to answer now, or null.
QMessageBox *visibleBox()
{
    if (auto *modal = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        return modal->isVisible() ? modal : nullptr;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *widget : tops) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->isModal())
            return box;
    }
    return nullptr;
}
} // namespace

UnexpectedBoxWatch::UnexpectedBoxWatch()
{
    g_watch = this;
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &UnexpectedBoxWatch::Poll);
    m_timer.start();
}

UnexpectedBoxWatch::~UnexpectedBoxWatch()
{
    // A watch created later may have taken the slot; only this one's own entry is cleared.
    if (g_watch == this)
        g_watch = nullptr;
}

UnexpectedBoxWatch *UnexpectedBoxWatch::instance()
{
    return g_watch;
}

void UnexpectedBoxWatch::ExpectModal(int delta)
{
    // Clamped at zero, so a surplus -1 does not swallow the next +1: from 0, -1 and then +1 gives
    // 1.
    g_expectedModals = qMax(0, g_expectedModals + delta);
}

void UnexpectedBoxWatch::Handled(QWidget *dialog)
{
    handled().removeAll(QPointer<QWidget>());
    handled().append(dialog);
}

void UnexpectedBoxWatch::Poll()
{
    QMessageBox *box = visibleBox();
    if (!box || g_expectedModals > 0 || handled().contains(QPointer<QWidget>(box)) || MessageBoxDriver::CanAnswer(box)) {
        m_box.clear();
        return;
    }
    // A different box restarts the clock, so each gets the full grace time. With 1000 ms and a 100
    // ms poll, failure comes about 1 to 1.1 seconds after first sight.
    if (m_box != box) {
        m_box = box;
        m_seen.start();
        return;
    }
    if (m_seen.elapsed() < kGraceMs)
        return;
    const QString failure = QStringLiteral("%1: %2").arg(box->windowTitle(), box->text());
    m_failures << failure;
    m_box.clear();
    const QByteArray message = "A message box nobody answers: " + failure.toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    // Let the test go on to its end instead of waiting on the box.
    box->done(QMessageBox::Cancel);
}

} // namespace testkit
