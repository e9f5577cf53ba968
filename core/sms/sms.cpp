#include "core/sms/sms.h"

#include "core/globals.h"

SMS *g_pSMS = nullptr;

SMS::SMS(QObject *parent)
    : QObject(parent)
{
    g_pSMS = this;
}

SMS::~SMS() = default;

void SMS::setPermissions(int permissions, const QString &smsNumber)
{
    Q_UNUSED(permissions)
    Q_UNUSED(smsNumber)
}

void SMS::processEvent(const QVariantMap &event, bool live)
{
    if (g_bLeastFormsRecord) {
        const QString name = event.value(QStringLiteral("event")).toString();
        m_processedEvents.append(live ? name : name + QStringLiteral(" (stored)"));
    }
}

void SMS::loadSMSFromServer(const QVariantMap &reply)
{
    Q_UNUSED(reply)
    if (g_bLeastFormsRecord)
        ++m_loadFromServerCount;
}
