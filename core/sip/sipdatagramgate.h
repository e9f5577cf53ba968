#pragma once

// Qt
#include <QHash>
#include <QSet>
#include <QtGlobal>

/// What the SIP stack's datagram socket lets through to the transport, one
/// datagram at the head of its queue at a time (looked at before the
/// transport reads it, which costs the stack a turn). A datagram holding no
/// SIP message is junk. A response passes only when its top Via names a
/// branch of a request the stack sent (SipTraffic::IsOwnBranch): one that
/// matches no transaction of ours costs a look, never a turn. Requests from
/// the registrar and from the sources of the stack's calls always pass.
/// Requests from anywhere else (strangers) pass within bounds: at most
/// kMaxStrangers sources at once hold a place (each place lasts as long as
/// the transport may keep that source's channel after its last request),
/// each source at most kRequestsPerStranger requests a second, all strangers
/// together at most kStrangerRequestsPerSecond. So a flood from strangers,
/// whatever its rate and however many addresses it comes from, leaves the
/// stack's turns to the registrar, the calls and the other strangers, and
/// the transport holds channels for a bounded number of them.
/// Not thread-safe: the stack's thread only.
class SipDatagramGate final
{
public:
    enum Verdict { Pass, Junk, StrayResponse, StrangerRefused };

    /// Stranger sources that hold a place at once at most.
    static constexpr int kMaxStrangers = 128;
    /// Requests of one stranger source let through in a second at most.
    static constexpr int kRequestsPerStranger = 10;
    /// Requests of all strangers together let through in a second at most.
    static constexpr int kStrangerRequestsPerSecond = 100;
    /// What a place lasts beyond the transport's channel life (a
    /// transaction's life: answers the transport sends after the request).
    static constexpr qint64 kPlaceMarginMs = 32000;

    /// A source address as a key: an IPv4 address and port (other families hashed).
    static quint64 SourceKey(const void *sockaddrBytes, unsigned length);
    static quint64 SourceKey(quint32 ipv4, quint16 port) { return (quint64(ipv4) << 16) | port; }

    /// The verdict on a datagram (its first bytes) from the source at the time (ms of any one clock).
    Verdict Judge(const char *data, int size, quint64 source, qint64 nowMs);

    /// The registrar's source (0: none known).
    void SetRegistrar(quint64 source) { m_registrar = source; }
    quint64 Registrar() const { return m_registrar; }
    /// The transport made a channel for the source: one that reached it
    /// between the gate's look and the transport's read (a datagram that came
    /// in during a turn the socket did not ask for) takes a place as well,
    /// beyond the bound if need be, so that places and channels stay one.
    void NoteChannel(quint64 source, qint64 nowMs);
    /// The sources of the stack's calls now; their places are kept while the calls last.
    void SetCallSources(const QSet<quint64> &sources, qint64 nowMs);
    /// How long the transport keeps a channel nothing was sent or received on.
    void SetChannelLifeMs(qint64 ms) { m_channelLifeMs = qMax<qint64>(0, ms); }
    /// Stranger sources holding a place now (the calls' sources not counted).
    int Strangers(qint64 nowMs);
    /// Forgets everything (the stack stopped).
    void Clear();

    /// The top Via's branch of a message's head (empty when it has none).
    static QByteArray TopViaBranch(const char *data, int size);

private:
    struct Place
    {
        qint64 lastMs = 0;
        qint64 windowStartMs = 0;
        int inWindow = 0;
    };
    /// Drops the places that ran out (at most once a second unless forced).
    void Sweep(qint64 nowMs, bool force);
    qint64 PlaceLifeMs() const { return m_channelLifeMs + kPlaceMarginMs; }

    QHash<quint64, Place> m_places;
    QSet<quint64> m_callSources;
    quint64 m_registrar = 0;
    qint64 m_channelLifeMs = 3600 * 1000;
    qint64 m_lastSweepMs = 0;
    qint64 m_windowStartMs = 0;
    int m_inWindow = 0;
};
