// The SIP stack's module: its one exported function hands the program the
// factory of its stacks.

#include "core/sip/sipstack_linphone.h"
#include "core/sip/sipstackfactory.h"

namespace {

class LinphoneSipStackFactory final : public SipStackFactory
{
public:
    QString LibraryVersion() const override { return LinphoneSipStack::LibraryVersion(); }
    void SetLogLevel(int level) override { LinphoneSipStack::SetLogLevel(level); }
    void Prepare() override { LinphoneSipStack::PrepareFactory(); }
    SipStack *Create(QObject *parent) override { return new LinphoneSipStack(parent); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) SipStackFactory *tavelo_sipstack_factory(int interfaceVersion)
{
    if (interfaceVersion != SipStackFactory::kInterfaceVersion)
        return nullptr;
    // The module is never unloaded: the factory lasts for the run.
    static LinphoneSipStackFactory factory;
    return &factory;
}
