#pragma once

#include "core/crm/crm.h"

// Qt
#include <QObject>
#include <QString>

class Call;
struct Contact;

/// The CRM pop-up of one call: finds the call's CRM customer (in the contact
/// store or through the CRM service), has the service create a call log when
/// the PBX asks for automatic call logs, and opens the customer's record or
/// the call log in the browser at the moment the user chose
/// ("inbound_url_popup", "outbound_url_popup"). The call owns and drives it.
class CrmPopup final : public QObject
{
    Q_OBJECT

public:
    /// Where the pop-up stands in finding the customer.
    enum State : int { Idle = 0, Found = 1, Searching = 2, WaitingForPbxLeg = 3 };

    explicit CrmPopup(Call *call);
    ~CrmPopup() override;

    /// Starts the look-up with the contact the store found for the call's number (or null).
    void init(const Contact *contact);
    /// Starts the search that waited for the call's PBX leg.
    void doSearch();
    /// Opens the record when its moment has come; callEnded is true only at the end of the call.
    void doPopup(bool callEnded);
    /// The customer found for the call, or null while none is known.
    const CRM::ContactInfo *GetContactInfo() const { return m_info.valid ? &m_info : nullptr; }
    State GetState() const { return m_state; }

private slots:
    void onCrmSearchFinished(QString callid, CRM::ContactInfo info);
    void onCallLogCreated(QString callid, CRM::CallLog log);

private:
    CRM::ContactInfo m_info;
    State m_state = Idle;
    Call *m_call;
    bool m_popped = false;
    bool m_createLog = false;
};
