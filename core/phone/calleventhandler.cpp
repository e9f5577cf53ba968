#include "core/phone/calleventhandler.h"

#include "core/qnproxy/astconf.h"

CallEventHandler *g_CallEventHandler = nullptr;

CallEventHandler::CallEventHandler(QObject *parent)
    : QObject(parent)
{
    g_CallEventHandler = this;
}

CallEventHandler::~CallEventHandler() = default;

void CallEventHandler::onCallRecordStateChange(qnpapi::RecordingState state)
{
    m_notices.append(QStringLiteral("record %1").arg(int(state)));
}

void CallEventHandler::onConferenceJoined(AstConf *conf, const QString &number, const QString &name)
{
    m_notices.append(QStringLiteral("joined %1 %2 %3").arg(conf ? conf->number : QString(), number, name));
}

void CallEventHandler::onCallParked(const QString &slot)
{
    m_notices.append(QStringLiteral("parked %1").arg(slot));
}
