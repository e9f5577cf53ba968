#pragma once

// Qt
#include <QObject>
#include <QString>

/// The chat thread's roster listener: reports the presences of the roster's
/// users and of the own account.
class RosterListener final : public QObject
{
    Q_OBJECT

public:
    explicit RosterListener(QObject *parent = nullptr);
    ~RosterListener() override;

signals:
    /// A user's resource changed presence (0 available ... 5 unavailable, 6-8 other).
    void rosterPresenceChanged(QString extension, QString resource, int presence, QString status);
    /// The own presence changed.
    void selfPresenceChanged(int presence);
};
