#include "core/phone/phone.h"

Phone *gPhone = nullptr;

Phone::Phone(QObject *parent)
    : QObject(parent)
{
    gPhone = this;
}

Phone::~Phone() = default;

void Phone::Initialize()
{
    ++m_initializeCount;
}

void Phone::updateCallerIDBlockStatus(const QVariantMap &status)
{
    m_callerIDBlockStatus = status;
}
