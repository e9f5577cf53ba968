#pragma once

// Qt
#include <QObject>
#include <QString>
#include <QTimer>

/// The update check against the release service: an hourly step that asks at
/// most once a day (and whenever the user asks), keeps the offered version and
/// its deadline in the settings, and tells the windows what to show: the
/// contacts panel's new-version notice and the update window.
class Updater final : public QObject
{
    Q_OBJECT

public:
    /// Publishes the updater, starts the hourly timer, drops an offer that is
    /// not newer than this version and schedules the first step.
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    /// Asks the release service for a newer version; a manual check always
    /// runs and reports every outcome.
    void checkForUpdates(bool manual);
    /// How many checks the user (or the login, for a required update) asked for so far.
    int CheckCount() const { return m_checkCount; }

    /// The offered version ("app_new_version"); empty when none is known.
    static QString getNewVersion();
    /// An offer with a deadline is known.
    static bool isForcedUpdateAvailable();
    /// Whole calendar days to the deadline; 0 when it is today or past.
    static int getDaysLeft();
    /// A forced update is available and its deadline has come.
    static bool isForcedUpdateLimitReached();
    /// Whether the new-version notice is shown.
    static bool shouldDisplayNotification();
    /// Hides the notice for the given weeks (0: no reminder) and keeps the ignore choice.
    void setReminder(int weeks, bool ignore);
    void resetReminders();
    /// Forgets the offer and the reminders.
    void resetLocalSettings();

    /// -1, 0 or 1 as the dotted version a is older, equal or newer than b
    /// (integer parts, the shorter padded with zeros).
    static int CompareVersions(const QString &a, const QString &b);

    QTimer &Timer() { return m_timer; }

signals:
    /// The new-version notice may have to appear or go.
    void newVersionNotificationChanged();
    /// The user asked and a version is offered: the update window opens for
    /// it, modally (closing it then ends the program) when modal is true.
    void updateWindowRequested(const QString &version, const QString &changeLog, const QString &changeLogUrl,
                               const QString &link, int code, const QString &message, bool modal);
    /// A check ended: answered is false for a network error or an unreadable answer.
    /// No window listens: the updater tells the user itself (its boxes, the update window).
    void checkFinished(bool manual, bool answered);

public slots:
    void onInternalTimer();
    void parseUpdatePortalResponse();

private:
    void log(const QString &text);

    QTimer m_timer;
    int m_checkCount = 0;
};

extern Updater *gUpdater;
