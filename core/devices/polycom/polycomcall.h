#pragma once

#include "core/phone/devcall.h"
#include "core/devices/polycom/polycom.h"

// Qt
#include <QList>
#include <QString>

/// One call on the Polycom desk phone as the phone reports it in its
/// call-state events: a call leg of kind 2. A plain value: the integration
/// thread keeps one per call reference, `Phone` keeps copies of the user's
/// legs, which a `Call` adopts when the remote number matches.
class PolycomCall final : public DevCall
{
public:
    /// A null call: every text empty, every number 0.
    PolycomCall();
    PolycomCall(const QString &uid, int line, const QString &localUri, const QString &stateText, bool incoming,
                int appearanceIndex, const QString &remoteUri, bool supervisedTransfer);
    /// A copy that has an owner lets go of its call first, on the GUI thread
    /// only; copies on the integration thread never touch the call model.
    ~PolycomCall();

    PolycomCall(const PolycomCall &) = default;
    PolycomCall &operator=(const PolycomCall &) = default;

    /// Takes every field of the other call except the id of the owning call.
    void CopyPhoneData(const PolycomCall &other);

    QString GetUID() const { return m_uid; }
    QString GetState() const { return m_stateText; }
    QString GetLocalURI() const { return m_localUri; }
    QString GetRemoteURI() const { return m_remoteUri; }
    QString GetCallerName() const { return m_callerName; }
    int GetLine() const { return m_line; }
    int GetUIAppereanceIndex() const { return m_appearanceIndex; }
    int GetLineCallCount() const { return m_lineCallCount; }
    bool IsIncomingCall() const { return m_incoming; }
    bool IsSupervisedTransferCall() const { return m_supervisedTransfer; }
    bool IsNull() const { return m_uid.isEmpty(); }

    /// The text between the first ":" and the first "@" of the URI; the whole
    /// URI when either is missing ("sip:201@pbx" gives "201").
    static QString GetNumberFromURI(const QString &uri);
    /// The number of the phone's own line (the local party).
    QString GetExtension() const { return GetNumberFromURI(m_localUri); }
    /// The remote party's number.
    QString GetRemotePhoneNumber() const { return GetNumberFromURI(m_remoteUri); }
    /// The call state in the call model's numbering (case-insensitive):
    /// "RingBack", "Dialtone", "Setup" 2; "Offering" 1; "CallHeld",
    /// "CallHold" 4; "Connected" 5; anything else 0.
    int getCallState() const;
    /// The actions the phone takes for the call in its state; none while the
    /// call has no place in the phone's list (appearance index 0).
    QList<Polycom::PolycomAction> GetAvailablePolycomActions() const;

    void SetCallerName(const QString &name) { m_callerName = name; }
    void SetLineCallCount(int count) { m_lineCallCount = count; }
    /// New values from a later event. The supervised-transfer mark, once set,
    /// stays; the line call count goes back to 0 until the event is complete.
    void UpdateCallInfo(int line, const QString &localUri, const QString &stateText, bool incoming,
                        int appearanceIndex, const QString &remoteUri, bool supervisedTransfer);

private:
    QString m_callerName;
    QString m_uid;
    QString m_stateText;
    QString m_remoteUri;
    QString m_localUri;
    qint32 m_line = 0;
    qint32 m_appearanceIndex = 0;
    qint32 m_lineCallCount = 0;
    bool m_incoming = false;
    bool m_supervisedTransfer = false;
};
