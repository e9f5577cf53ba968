#pragma once

#include "core/qnproxy/qnpapi.h"

// Qt
#include <QMetaType>
#include <QObject>
#include <QString>

class AstCall;
class DevCall;

Q_DECLARE_METATYPE(qnpapi::RecordingState)

/// A user-visible call: merges the legs of one conversation (a PBX channel,
/// a softphone leg, a desk-phone leg) and is owned by `Phone`.
class Call final : public QObject
{
    Q_OBJECT

public:
    /// Builds the call around its first leg and becomes the leg's owner.
    explicit Call(DevCall *leg);
    ~Call() override;

    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    /// Completes the call from the legs already known, then recomputes it.
    void init();
    /// Adopts a leg (ignores null): writes the call's id into the leg and keeps it by kind.
    void setDevCallData(DevCall *leg);
    /// The leg is going away: forgets it and recomputes.
    void removeDevCall(DevCall *leg);

    /// The PBX call id of the call's PBX leg (kept after the leg has gone).
    QString getAstUid() const { return astUid; }
    /// The PBX leg's recording state, 0 without a PBX leg.
    int getRecordState() const;
    /// True while a PBX leg or a softphone leg is attached.
    bool HasPbxOrSoftphoneLeg() const { return astCall || sipCall; }
    /// The user's text for a PBX failure code ("limit_exceeded", "not_authorized", ...).
    static QString getCallFailedErrorMessage(const QString &code);

    QString uid;
    QString astUid;
    QString cdrUid;
    /// Call state: 1 ringing in, 2 ringing out, 5 talking, 0 until known.
    int state = 0;
    AstCall *astCall = nullptr;
    DevCall *sipCall = nullptr;
    DevCall *polycomCall = nullptr;
    bool hadAstCall = false;
    bool hadSipCall = false;
    bool hadPolycomCall = false;
    /// The PBX reported that the ringing call was answered elsewhere.
    bool answeredElsewhere = false;
    /// The PBX leg's number is one of the user's callback numbers.
    bool ownDeviceLeg = false;
    /// Number of recomputations so far.
    int updateCount = 0;

public slots:
    /// Re-reads the call from its legs and announces the change.
    void update();

signals:
    void callUpdated();
    void recordingStateChanged(qnpapi::RecordingState recording);
};
