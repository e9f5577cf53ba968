#pragma once

#include "core/crm/crm.h"

// Qt
#include <QObject>

class Call;
struct Contact;

/// The CRM pop-up of one call: finds the call's CRM customer (in the contact
/// store or through the CRM service) and opens its record at the moment the
/// user chose. It acts only while the CRM client is active.
class CrmPopup final : public QObject
{
    Q_OBJECT

public:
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

private:
    Call *m_call;
    CRM::ContactInfo m_info;
};
