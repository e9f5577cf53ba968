#pragma once

// Qt
#include <QObject>
#include <QVariantMap>

/// Client of the CRM web service configured on the PBX.
class CRM final : public QObject
{
    Q_OBJECT

public:
    explicit CRM(QObject *parent = nullptr);
    ~CRM() override;

    /// Re-reads the CRM settings and signs in to the CRM service when configured.
    void UpdateSession();
    /// Stores the CRM configuration the PBX gives ("cmd_crm_config" reply).
    void LoadConfigFromServer(const QVariantMap &reply);

    int UpdateSessionCount() const { return m_updateSessionCount; }
    QVariantMap ServerConfig() const { return m_serverConfig; }

private:
    int m_updateSessionCount = 0;
    QVariantMap m_serverConfig;
};

extern CRM *g_pCRM;
