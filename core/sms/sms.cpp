#include "core/sms/sms.h"

SMS *g_pSMS = nullptr;

SMS::SMS(QObject *parent)
    : QObject(parent)
{
    g_pSMS = this;
}

SMS::~SMS() = default;
