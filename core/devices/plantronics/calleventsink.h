#pragma once

#include "core/devices/plantronics/spokesruntime.h"

// Qt
#include <QObject>
#include <QString>

/// The receiver of the Spokes runtime's call events. The runtime calls it on
/// a thread of its own; it only hands each event to the Plantronics
/// integration on the GUI thread (a queued connection).
class CallEventSink final : public QObject, public ICallEvents
{
    Q_OBJECT

public:
    /// The Plantronics integration must exist.
    CallEventSink();

    bool OnCallStateChanged(const CallStateEventArgs &args) override;
    bool OnCallRequest(const CallRequestEventArgs &args) override;

    /// The log text of a call-state code.
    static QString getCallStateText(int state);

signals:
    void callStateChanged(int callid, int state);
};
