#pragma once

// Qt
#include <QApplication>
#include <QList>

/// The application object: activation handling and the application badge.
class BadgeCounter;

class Application final : public QApplication
{
    Q_OBJECT

public:
    /// Creates the application, publishes it in gApp; closing the last window does not quit.
    Application(int &argc, char **argv);
    ~Application() override;

    /// Loads, once and on a worker thread, the libraries that start-up loads on
    /// first use while it builds the windows: the image format plugins (the
    /// image cache), the SQLite driver (the application database) and the TLS
    /// library (the session's socket). Qt's plugin and library loading is
    /// guarded by locks; a window that needs one meanwhile waits for it and
    /// then finds it loaded.
    static void PrepareLibrariesInBackground();

    /// Activation: installs the URL handler once per process, sets the active
    /// flag and re-applies the module windows' levels; deactivation clears the flag.
    bool event(QEvent *event) override;
    /// Whether the application is the active one.
    bool IsAppActive() const { return m_active; }
    /// Badge = the sum of the registered counts (pending chat notifications + missed calls); none when 0.
    void UpdateDockIcon();
    /// Adds a count to the badge; the counter stays the caller's and must be removed before it goes.
    void AddBadgeCounter(BadgeCounter *counter);
    void RemoveBadgeCounter(BadgeCounter *counter);
    /// Removes the badge.
    void RemoveBadgeFromDockIcon();

public slots:
    /// The user reopened the running program: tells the main window, then
    /// re-applies the module windows' levels without raising them.
    void appActivated();

signals:
    void macApplicationActivated();

private:
    bool m_active = false;
    QList<BadgeCounter *> m_badgeCounters;
};

extern Application *gApp;
