#pragma once

#include "core/phone/devcall.h"

// Qt
#include <QString>

/// One call on the Polycom desk phone as the phone reports it: a call leg of
/// kind 2. A copyable value; the integration hands out copies of its list.
class PolycomCall final : public DevCall
{
public:
    PolycomCall();
    /// The phone's call reference, the remote party's URI, the phone's
    /// call-state text and the extension of the line the call is on.
    PolycomCall(const QString &uid, const QString &remotePartyUri, const QString &stateText,
                const QString &lineExtension);
    /// A leg with an owner lets go of its call (on the GUI thread only).
    ~PolycomCall();

    PolycomCall(const PolycomCall &) = default;
    PolycomCall &operator=(const PolycomCall &) = default;

    /// Takes every field of the other call except the id of the owning call.
    void CopyPhoneData(const PolycomCall &other);

    /// The phone's call reference.
    QString GetUID() const { return m_uid; }
    /// The user part of the remote party's URI ("sip:201@pbx" gives "201").
    QString GetRemotePhoneNumber() const;
    /// The call state in the call model's numbering: "Offering" 1; "RingBack",
    /// "Dialtone" or "Setup" 2; "CallHeld" or "CallHold" 4; "Connected" 5; else 0.
    int getCallState() const;
    /// The extension of the phone line the call is on.
    QString GetExtension() const { return m_lineExtension; }

private:
    QString m_uid;
    QString m_remotePartyUri;
    QString m_stateText;
    QString m_lineExtension;
};
