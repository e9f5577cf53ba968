#pragma once

// Qt
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

/// The SMS core: PBX SMS events, acknowledgements and local history.
class SMS final : public QObject
{
    Q_OBJECT

public:
    explicit SMS(QObject *parent = nullptr);
    ~SMS() override;

    /// The account's SMS permission and number; stores nothing.
    void setPermissions(int permissions, const QString &smsNumber);
    /// Applies one SMS event; live events are acknowledged to the PBX.
    void processEvent(const QVariantMap &event, bool live);
    /// Processes the pending SMS of a "cmd_get_sms" reply.
    void loadSMSFromServer(const QVariantMap &reply);

    /// The events handed on, as "name" or "name (stored)" for those that were not live.
    QStringList ProcessedEvents() const { return m_processedEvents; }
    int LoadFromServerCount() const { return m_loadFromServerCount; }

private:
    QStringList m_processedEvents;
    int m_loadFromServerCount = 0;
};

extern SMS *g_pSMS;
