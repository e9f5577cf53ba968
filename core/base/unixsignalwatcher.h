#pragma once

// Qt
#include <QObject>

class QSocketNotifier;

/// Turns SIGTERM, SIGINT and SIGHUP into a queued quit of the event loop, so
/// that the program logs out and tears its singletons down in order.
class UnixSignalWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    /// Installs the handlers again, over any that a library set meanwhile.
    void Reinstall();

    /// Whether a termination signal arrived since a watcher was made (for
    /// the waits of start-up that run before the event loop does).
    static bool TerminationSignalled();

signals:
    /// A termination signal arrived (emitted on the GUI thread).
    void terminationRequested(int signal);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
