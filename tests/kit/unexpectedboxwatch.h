#pragma once

// Qt
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QMessageBox;
class QWidget;

namespace testkit {

/// Fails the running test when a message box shows that the test does not
/// expect: one that no armed MessageBoxDriver can answer and no OnNextModal
/// action waits for. After a grace second the current test function is failed
/// with the box's title and text, and the box is closed so the test ends
/// instead of waiting on it. TestEnvironment installs one for every test
/// program.
class UnexpectedBoxWatch final : public QObject
{
    Q_OBJECT

public:
    /// How long an unanswered box may stay before the test fails.
    static constexpr int kGraceMs = 1000;

    UnexpectedBoxWatch();
    ~UnexpectedBoxWatch() override;

    /// The process's watch, or null before AfterApplication and after Finish.
    static UnexpectedBoxWatch *instance();
    /// OnNextModal announces a pending action (+1) and its run (-1).
    static void ExpectModal(int delta);
    /// A dialog the test drives itself (OnNextModal's): never failed.
    static void Handled(QWidget *dialog);
    /// The boxes this watch failed a test for, as "title: text".
    QStringList failures() const { return m_failures; }

private:
    void Poll();

    QTimer m_timer;
    QPointer<QMessageBox> m_box;
    QElapsedTimer m_seen;
    QStringList m_failures;
};

} // namespace testkit
