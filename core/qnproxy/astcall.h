#pragma once

#include "core/phone/devcall.h"

// Qt
#include <QMetaType>
#include <QString>
#include <QVariantMap>

/// One call channel as the PBX reports it, keyed by the PBX call id; a call
/// leg of kind 1 that the session hands to `Phone` when it is the user's own.
class AstCall final : public DevCall
{
public:
    /// Where an external call currently sits inside the PBX (supervisor role).
    struct Location final {
        QString type;
        QString name;
        QString number;
        unsigned int time = 0;
        bool isSet = false;
        bool didResolved = false;
        QString didName;
        QString didNumber;
        QString didType;
    };

    /// Builds the record from a call-started event or a call of the snapshot.
    explicit AstCall(const QVariantMap &event);
    /// Detaches an own leg from `Phone` before the record goes.
    ~AstCall();

    AstCall(const AstCall &) = delete;
    AstCall &operator=(const AstCall &) = delete;

    /// Applies a later event of the same channel; recomputes the location.
    void updateCall(const QVariantMap &event);
    /// Recomputes the location of an external call (supervisor role only).
    void updateCallLocation();
    /// The trunk the call uses ("trunk" of the last event).
    QString getTrunk() const;

    int ctype = 0;
    QString confId;
    QString connectedNum;
    QString connectedName;
    QString uid;
    QString cdrUid;
    QString sipCallId;
    QString number;
    QString agentQueue;
    QString queue;
    QString agentId;
    unsigned int time = 0;
    Location location;
    bool inboundTrunk = false;
    QString did;
    QString didCalled;
    bool outboundTrunk = false;
    bool external = false;
    QString callOriginator;
    /// Channel state in the call-state numbering: 1 ringing in, 2 ringing out, 5 talking, 0 otherwise.
    int state = 0;
    int callRecord = 0;
    bool own = false;
    bool answered = false;
    bool incoming = false;
    bool dynamicAgent = false;
    bool agentOnCall = false;
    /// The last event map as received.
    QVariantMap data;
};

Q_DECLARE_METATYPE(AstCall *)
