#pragma once

// Qt
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

class Call;

/// Client of the CRM web service configured on the PBX.
class CRM final : public QObject
{
    Q_OBJECT

public:
    /// The CRM customer found for a call.
    struct ContactInfo final {
        QString id;
        QString type;
        QString webpage;
        QString name;
        QString callLogId;
        QString callLogUrl;
        QString customerId;
        /// False until the record is filled.
        bool valid = false;
    };

    explicit CRM(QObject *parent = nullptr);
    ~CRM() override;

    /// Re-reads the CRM settings and signs in to the CRM service when configured.
    void UpdateSession();
    /// Stores the CRM configuration the PBX gives ("cmd_crm_config" reply).
    void LoadConfigFromServer(const QVariantMap &reply);
    /// True while a CRM session is configured and usable; the service is not reached yet, so false.
    bool IsActive() const { return false; }
    /// Records a finished call in the CRM; nothing while no session is active.
    void LogCall(Call *call);

    int UpdateSessionCount() const { return m_updateSessionCount; }
    QVariantMap ServerConfig() const { return m_serverConfig; }

private:
    int m_updateSessionCount = 0;
    QVariantMap m_serverConfig;
};

Q_DECLARE_METATYPE(CRM::ContactInfo)

extern CRM *g_pCRM;
