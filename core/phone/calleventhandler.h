#pragma once

#include "core/qnproxy/qnpapi.h"

// Qt
#include <QObject>
#include <QString>
#include <QStringList>

class AstConf;

/// Desktop notices for call events.
class CallEventHandler final : public QObject
{
    Q_OBJECT

public:
    explicit CallEventHandler(QObject *parent = nullptr);
    ~CallEventHandler() override;

    /// A call's recording state changed; a notice follows the user's own recording action.
    void onCallRecordStateChange(qnpapi::RecordingState state);
    /// Someone joined a conference; notified for rooms when "notify_new_join_conf" is on.
    void onConferenceJoined(AstConf *conf, const QString &number, const QString &name);
    /// A call was parked in the slot: the "Call parked" notice.
    void onCallParked(const QString &slot);

    /// What the handler was told, one line per notice ("record 1", "joined 800 201 Ann", "parked 701").
    QStringList Notices() const { return m_notices; }

private:
    QStringList m_notices;
};

extern CallEventHandler *g_CallEventHandler;
