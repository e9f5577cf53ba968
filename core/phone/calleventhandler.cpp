#include "core/phone/calleventhandler.h"

CallEventHandler *g_CallEventHandler = nullptr;

CallEventHandler::CallEventHandler(QObject *parent)
    : QObject(parent)
{
    g_CallEventHandler = this;
}

CallEventHandler::~CallEventHandler() = default;
