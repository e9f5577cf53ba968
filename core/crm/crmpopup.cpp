/*
 * Finds the CRM customer of one call and opens the matching page at most once. init() either fills
 * m_info from a local contact or asks g_pCRM to search; without a PBX leg the search waits for
 * doSearch(). The answers arrive through signals, move m_state to Found and call doPopup(), which
 * weighs the settings against the state of the call. doPopup() may run several times, since it
 * does nothing before Found or once m_popped is set.
 */
#include "core/crm/crmpopup.h"

#include "core/contacts/contact.h"
#include "core/base/diagnosticlog.h"
#include "core/phone/call.h"
#include "core/base/settings.h"

namespace {

// The least talk time of a call whose record opens when it ends.
const uint kMinTalkSecondsAtEnd = 5;

} // namespace

CrmPopup::CrmPopup(Call *call)
    : QObject(nullptr)
    , m_call(call)
{
}

CrmPopup::~CrmPopup() = default;

void CrmPopup::init(const Contact *contact)
{
    m_state = Idle;
    if (!g_pCRM || !g_pCRM->IsActive() || !m_call->shouldPopup())
        return;
    // Queued delivery runs the slots from the event loop, so an answer cannot interrupt init()
    // halfway. The unique flag keeps a second init() from connecting twice.
    connect(g_pCRM, &CRM::searchFinished, this, &CrmPopup::onCrmSearchFinished,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(g_pCRM, &CRM::callLogCreated, this, &CrmPopup::onCallLogCreated,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // Decided once here and kept, because doSearch() may need it later.
    m_createLog = g_pCRM->AutomaticCallLog() && (m_call->incoming ? g_pCRM->LogsInbound() : g_pCRM->LogsOutbound());

    if (!contact || !contact->isCRM) {
        if (m_call->astCall) {
            m_state = Searching;
            g_pCRM->search(m_call, m_createLog);
        } else {
            m_state = WaitingForPbxLeg;
        }
        return;
    }

    LogCRM(QStringLiteral("Found CRM contact in local db. Lookup number: %1, found contact: %2, id: %3")
               .arg(m_call->number, contact->name, contact->crmId),
           true);
    m_info.id = contact->crmId;
    m_info.type = contact->crmContactType;
    m_info.webpage = contact->crmWebPage;
    m_info.name = contact->name;
    m_info.valid = true;
    // With a log wanted, the pop-up waits for callLogCreated so that the log's URL can be opened;
    // GetContactInfo() already returns the customer meanwhile.
    if (m_createLog) {
        m_state = Searching;
        g_pCRM->createCallLog(m_call, &m_info);
    } else {
        m_state = Found;
        doPopup(false);
    }
}

void CrmPopup::doSearch()
{
    if (m_state != WaitingForPbxLeg || !m_call->astCall || !g_pCRM)
        return;
    m_state = Searching;
    g_pCRM->search(m_call, m_createLog);
}

void CrmPopup::doPopup(bool callEnded)
{
    if (m_state != Found || m_popped)
        return;
    const int inbound = GetSettingsValue(QStringLiteral("inbound_url_popup"), 0).toInt();
    const int outbound = GetSettingsValue(QStringLiteral("outbound_url_popup"), 0).toInt();
    const bool incoming = m_call->incoming;
    // The numbers differ by direction: 2 means never for incoming calls, 0 means never for
    // outgoing ones. With both settings missing, an incoming call opens on answer and an outgoing
    // one not at all.
    if ((incoming && inbound == 2) || (!incoming && outbound == 0)) {
        m_popped = true;
        return;
    }
    const int mode = incoming ? inbound : outbound;
    const int onAnswer = incoming ? 0 : 2;
    bool open = false;
    if (mode == 1)
        open = true;
    else if (mode == onAnswer)
        open = m_call->answered;
    else if (mode == 3)
        open = callEnded && m_call->getTalkTime() >= kMinTalkSecondsAtEnd;
    // m_popped stays false here, so a later call, on answer or at the end, can still open the
    // page.
    if (!open)
        return;

    m_popped = true;
    if (!g_pCRM || g_pCRM->GetCRMName() == QLatin1String("AppliedEpic"))
        return;
    g_pCRM->OpenContactRecord(m_info.callLogUrl.isEmpty() ? m_info.webpage : m_info.callLogUrl);
}

void CrmPopup::onCrmSearchFinished(QString callid, CRM::ContactInfo info)
{
    // The signal reaches the pop-ups of other calls too; the uid picks out the right one.
    if (callid != m_call->uid)
        return;
    m_info = info;
    m_state = Found;
    doPopup(false);
    m_call->update();
}

void CrmPopup::onCallLogCreated(QString callid, CRM::CallLog log)
{
    if (callid != m_call->uid)
        return;
    // Only the log's fields are written, so the name and id set earlier survive.
    m_info.callLogId = log.id;
    m_info.callLogUrl = log.url;
    m_info.customerId = log.customerId;
    m_state = Found;
    doPopup(false);
}
