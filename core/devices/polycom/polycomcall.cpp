/*
 * Holds one phone call as last reported and turns its state text into a number, from which the
 * permitted key actions follow. Party numbers are cut out of the URIs on demand rather than
 * stored. The callUid names the owning call: copying phone data keeps it, and destruction uses it
 * to let go of the owner.
 */
#include "core/devices/polycom/polycomcall.h"

#include "core/phone/phone.h"

// Qt
#include <QCoreApplication>
#include <QThread>

PolycomCall::PolycomCall()
    : DevCall(DevCall::PolycomLeg)
{
}

PolycomCall::PolycomCall(const QString &uid, int line, const QString &localUri, const QString &stateText,
                         bool incoming, int appearanceIndex, const QString &remoteUri, bool supervisedTransfer)
    : DevCall(DevCall::PolycomLeg)
    , m_uid(uid)
    , m_stateText(stateText)
    , m_remoteUri(remoteUri)
    , m_localUri(localUri)
    , m_line(line)
    , m_appearanceIndex(appearanceIndex)
    , m_incoming(incoming)
    , m_supervisedTransfer(supervisedTransfer)
{
}

PolycomCall::~PolycomCall()
{
    if (callUid.isEmpty() || !gPhone)
        return;
    // Without an application object there is no GUI thread to compare with, so the call model is
    // left alone.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    gPhone->removeDevCall(this);
}

void PolycomCall::CopyPhoneData(const PolycomCall &other)
{
    // The assignment below overwrites callUid too, so it is saved first; otherwise this object
    // would lose its link to the owning call.
    const QString owner = callUid;
    *this = other;
    callUid = owner;
}

QString PolycomCall::GetNumberFromURI(const QString &uri)
{
    const int colon = uri.indexOf(QLatin1Char(':'));
    const int at = uri.indexOf(QLatin1Char('@'));
    if (colon < 0 || at < 0)
        return uri;
    // "1001@host:5060": the first "@" stands before the first ":".
    if (at < colon)
        return uri.mid(colon + 1);
    // For "sip:201@pbx" the colon is at 3 and the "@" at 7, so 7 - 3 - 1 = 3 characters are taken
    // from position 4.
    return uri.mid(colon + 1, at - colon - 1);
}

int PolycomCall::getCallState() const
{
    const auto is = [this](const char *text) {
        return m_stateText.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    if (is("RingBack") || is("Dialtone") || is("Setup"))
        return 2;
    if (is("Offering"))
        return 1;
    if (is("CallHeld") || is("CallHold"))
        return 4;
    if (is("Connected"))
        return 5;
    return 0;
}

QList<Polycom::PolycomAction> PolycomCall::GetAvailablePolycomActions() const
{
    if (m_appearanceIndex == 0)
        return {};
    switch (getCallState()) {
    case 1:
        return {Polycom::Answer, Polycom::Reject};
    case 2:
        // A consultation leg may be transferred before the other side picks up, so Transfer is
        // offered here for that leg alone.
        if (m_supervisedTransfer)
            return {Polycom::Hangup, Polycom::Transfer};
        return {Polycom::Hangup};
    case 4:
        return {Polycom::Resume, Polycom::Transfer};
    case 5:
        return {Polycom::Hold, Polycom::Hangup, Polycom::Transfer, Polycom::DTMF};
    default:
        return {};
    }
}

void PolycomCall::UpdateCallInfo(int line, const QString &localUri, const QString &stateText, bool incoming,
                                 int appearanceIndex, const QString &remoteUri, bool supervisedTransfer)
{
    m_line = line;
    m_localUri = localUri;
    m_stateText = stateText;
    m_incoming = incoming;
    m_appearanceIndex = appearanceIndex;
    m_remoteUri = remoteUri;
    // TransferKeys finishes a transfer with one key when it sees this mark, so a later event that
    // passes false must not erase it.
    if (supervisedTransfer)
        m_supervisedTransfer = true;
    m_lineCallCount = 0;
}
