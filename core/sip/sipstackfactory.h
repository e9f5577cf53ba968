#pragma once

// Qt
#include <QString>

class QObject;
class SipStack;

/// What the SIP stack's module (libtavelo_sipstack) offers the program: its
/// one exported function, tavelo_sipstack_factory, hands out the module's
/// factory. The module is built from the same sources as the program; the
/// interface version tells a module of another build.
class SipStackFactory
{
public:
    /// Changes whenever this class, SipStack or SipStack's types change.
    static constexpr int kInterfaceVersion = 1;
    /// The name of the module's exported function.
    static constexpr const char *kEntryPoint = "tavelo_sipstack_factory";
    /// The exported function: the factory when the module speaks this
    /// interface version, else null.
    using EntryPoint = SipStackFactory *(*)(int interfaceVersion);

    virtual ~SipStackFactory() = default;

    /// The SIP library's version text.
    virtual QString LibraryVersion() const = 0;
    /// The level of the stack's lines that reach the SIP channel (as SipStack::Config::logLevel).
    virtual void SetLogLevel(int level) = 0;
    /// Makes what every stack of the run shares, once; may run on any
    /// thread, before the first stack is made.
    virtual void Prepare() = 0;
    /// A stopped stack, to be started on the thread that will drive it.
    virtual SipStack *Create(QObject *parent) = 0;
};
