#pragma once

// Qt
#include <QSet>
#include <QString>
#include <QStringList>

/// A running conference of the simulated PBX: a dynamic one, or a configured
/// room while a conference runs in it.
struct Conference
{
    QString uid;          ///< the conference id ("uid" of the conference events, "confid" of its channels)
    QString number;
    QString name;
    bool dynamic = false; ///< "dynamic_conf"
    QStringList members;  ///< channel uids, in joining order (the participant ids)
    QSet<QString> muted;  ///< muted members
};
