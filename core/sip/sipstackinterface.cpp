/*
 * Makes SIP stacks through the factory that SipModule hands out, so the code here names no type of
 * the SIP library; without a factory, Create returns null and LibraryVersion an empty text.
 */
#include "core/sip/sipstack.h"

#include "core/sip/sipmodule.h"
#include "core/sip/sipstackfactory.h"

SipStack::SipStack(QObject *parent)
    : QObject(parent)
{
}

SipStack::~SipStack() = default;

std::unique_ptr<SipStack> SipStack::Create(QString *errorText)
{
    SipStackFactory *factory = SipModule::instance().Factory(errorText);
    return factory ? std::unique_ptr<SipStack>(factory->Create(nullptr)) : nullptr;
}

QString SipStack::LibraryVersion()
{
    SipStackFactory *factory = SipModule::instance().Factory();
    return factory ? factory->LibraryVersion() : QString();
}

void SipStack::SetLogLevel(int level)
{
    SipModule::instance().SetLogLevel(level);
}
