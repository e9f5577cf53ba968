#include "core/sip/sipstack_linphone.h"

#include "core/base/diagnosticlog.h"
#include "core/sip/sipstack_shared.h"
#include "core/sip/siptraffic.h"

// liblinphone
#include <linphone/api/c-account-params.h>
#include <linphone/api/c-account.h>
#include <linphone/core.h>

// The transport below it.
#include <belle-sip/belle-sip.h>

// std
#include <cstring>

// POSIX
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace SipStackDetail;

// Keep-alives. The transport's own keep-alive goes, at each period, to every
// channel it holds, and a UDP channel is made for every address that ever
// sent the signalling socket a datagram: a stranger's one OPTIONS (from a
// forged address too) would be answered with keep-alives for good, and the
// keep-alives in turn keep its channel from ever going idle. The keep-alives
// here go to the registrar alone (the proxy of every request): to the
// address the transport sent the account's REGISTER to, which nothing a
// datagram says changes. They go from the signalling socket, on a timer of
// their own: their period is kept whatever the stack's pace does between
// them (a call, an idle step). Over TLS the transport sends none, as before.
//
// The transport drops a channel nothing was sent or received on for its
// inactivity limit, an hour unless told otherwise: BoundChannelLife sets it
// to a little more than the registration's period (and never less than a
// transaction's life), which the registrar's channel never reaches (every
// REGISTER renews it) while a stranger's goes that long after its last
// message. A call from elsewhere that rings longer than that without a
// message fails when answered; calls through the proxy share its channel.

namespace {

/// A transaction's life on UDP after its last message (64 times T1): no
/// channel goes sooner.
constexpr int kTransactionLifeS = 32;
/// What a channel's inactivity limit adds to that, or to the registration's period.
constexpr int kChannelIdleMarginS = 8;

/// The transport's stack of the core, through the entry points the SIP
/// library keeps for its own tests (looked up at run time: without them
/// the limit stays the transport's own).
belle_sip_stack_t *TransportStack(LinphoneCore *core)
{
    using GetSal = void *(*)(LinphoneCore *);
    using GetStack = belle_sip_stack_t *(*)(void *);
    static const std::pair<GetSal, GetStack> entries = [] {
        Dl_info info {};
        void *library = nullptr;
        if (::dladdr(reinterpret_cast<void *>(&linphone_core_iterate), &info) && info.dli_fname)
            library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return std::pair<GetSal, GetStack>{nullptr, nullptr};
        const auto getSal = reinterpret_cast<GetSal>(::dlsym(library, "linphone_core_get_sal"));
        const auto getStack = reinterpret_cast<GetStack>(::dlsym(library, "sal_get_stack_impl"));
        // The library stays loaded with the core; the reference taken here is given back.
        ::dlclose(library);
        return std::pair<GetSal, GetStack>{getSal, getStack};
    }();
    if (!core || !entries.first || !entries.second)
        return nullptr;
    void *sal = entries.first(core);
    return sal ? entries.second(sal) : nullptr;
}

} // namespace

void LinphoneSipStack::NoteTransportRecord(const char *record)
{
    static const char kNewChannel[] = "udp_listening_point: new channel created to ";
    if (record && std::strncmp(record, kNewChannel, sizeof(kNewChannel) - 1) == 0) {
        const QString peer = QString::fromLatin1(record + sizeof(kNewChannel) - 1).trimmed();
        const int colon = peer.lastIndexOf(QLatin1Char(':'));
        bool isIpv4 = false;
        const quint32 ipv4 = QHostAddress(peer.left(colon)).toIPv4Address(&isIpv4);
        const int port = peer.mid(colon + 1).toInt();
        if (colon > 0 && isIpv4 && port > 0 && port < 65536)
            m_gate.NoteChannel(SipDatagramGate::SourceKey(ipv4, quint16(port)), m_clock.elapsed());
        return;
    }
    // Where the transport sent the account's REGISTER: the registrar the
    // account names, as the transport resolved it. What arrives (an answer
    // from anywhere, whatever it claims) never moves it.
    const SipTraffic::Source destination = SipTraffic::RegisterDestination(record);
    if (!destination.IsValid() || destination.transport != QLatin1String("udp"))
        return;
    const QHostAddress host(destination.host);
    if (host.isNull())
        return;
    m_keepAliveHost = host;
    m_keepAlivePort = destination.port;
    bool isIpv4 = false;
    const quint32 ipv4 = host.toIPv4Address(&isIpv4);
    if (isIpv4)
        m_gate.SetRegistrar(SipDatagramGate::SourceKey(ipv4, quint16(destination.port)));
}

void LinphoneSipStack::SendKeepAlive()
{
    if (!m_core || m_keepAlivePort <= 0)
        return;
    bool isIpv4 = false;
    const quint32 ipv4 = m_keepAliveHost.toIPv4Address(&isIpv4);
    if (!isIpv4)
        return;
    for (auto it = m_sockets.constBegin(); it != m_sockets.constEnd(); ++it) {
        if (!it->datagram)
            continue;
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(m_keepAlivePort));
        to.sin_addr.s_addr = htonl(ipv4);
        // The transport's own form: an empty line twice.
        static const char kKeepAlive[] = "\r\n\r\n";
        if (::sendto(it.key(), kKeepAlive, sizeof(kKeepAlive) - 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr *>(&to), sizeof(to)) < 0)
            LogSIP(QStringLiteral("The keep-alive to %1:%2 could not be sent")
                       .arg(m_keepAliveHost.toString())
                       .arg(m_keepAlivePort));
        return;
    }
}

void LinphoneSipStack::BoundChannelLife()
{
    belle_sip_stack_t *transport = TransportStack(m_core);
    if (!transport)
        return;
    int period = 0;
    for (LinphoneAccount *account : qAsConst(m_accounts)) {
        const LinphoneAccountParams *params = linphone_account_get_params(account);
        period = qMax(period, params ? linphone_account_params_get_expires(params) : 0);
    }
    const int life = qMax(kTransactionLifeS, qMin(period, 24 * 60 * 60)) + kChannelIdleMarginS;
    belle_sip_stack_set_inactive_transport_timeout(transport, life);
    // A stranger's place at the gate lasts as long as its channel may.
    m_gate.SetChannelLifeMs(qint64(life) * 1000);
}
