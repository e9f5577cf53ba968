/*
 * Judges SIP datagrams one by one from their bytes, source key and arrival time. Judge first drops
 * what lacks the version text, then settles responses by their top Via branch and requests by
 * their source. Requests from neither the registrar nor a call must pass the shared one-second
 * window, then own or get a place in m_places, then pass that place's own window. NoteChannel and
 * SetCallSources work on the same places, so all times must come from one clock.
 */
#include "core/sip/sipdatagramgate.h"

#include "core/sip/siptraffic.h"

// Qt
#include <QByteArray>

// std
#include <cstring>

// POSIX
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool IsBranchEnd(char c)
{
    return c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>';
}

/// Whether the header line [begin, end) is named Via (or its compact form v); *value: where its value starts.
bool IsViaLine(const char *begin, const char *end, const char **value)
{
    const char *colon = static_cast<const char *>(std::memchr(begin, ':', size_t(end - begin)));
    if (!colon)
        return false;
    const char *nameEnd = colon;
    // Blanks before the colon are not part of the name: "Via : x" is cut to three characters and
    // matches.
    while (nameEnd > begin && (nameEnd[-1] == ' ' || nameEnd[-1] == '\t'))
        --nameEnd;
    const size_t length = size_t(nameEnd - begin);
    const bool via = (length == 3 && qstrnicmp(begin, "via", 3) == 0) || (length == 1 && (*begin == 'v' || *begin == 'V'));
    *value = colon + 1;
    return via;
}

} // namespace

quint64 SipDatagramGate::SourceKey(const void *sockaddrBytes, unsigned length)
{
    if (!sockaddrBytes || length < sizeof(sa_family_t))
        return 0;
    const auto *address = static_cast<const sockaddr *>(sockaddrBytes);
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto *ipv4 = static_cast<const sockaddr_in *>(sockaddrBytes);
        return SourceKey(ntohl(ipv4->sin_addr.s_addr), ntohs(ipv4->sin_port));
    }
    // Any other family: its bytes, kept apart from every IPv4 key.
    return quint64(qHashBits(sockaddrBytes, length)) | (quint64(1) << 63);
}

QByteArray SipDatagramGate::TopViaBranch(const char *data, int size)
{
    const char *at = data;
    const char *const end = data + qMax(0, size);
    // The start line first, then the header lines up to the empty line.
    bool first = true;
    while (at < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd)
            lineEnd = end;
        const char *contentEnd = lineEnd;
        if (contentEnd > at && contentEnd[-1] == '\r')
            --contentEnd;
        // The empty line ends the headers, so a Via in the body is not found.
        if (!first && contentEnd == at)
            break;
        const char *value = nullptr;
        if (!first && IsViaLine(at, contentEnd, &value)) {
            // The first value of the first Via is the top one.
            const char *valueEnd = static_cast<const char *>(std::memchr(value, ',', size_t(contentEnd - value)));
            if (!valueEnd)
                valueEnd = contentEnd;
            static const char kBranch[] = "branch=";
            const int length = int(sizeof(kBranch) - 1);
            for (const char *p = value; p + length <= valueEnd; ++p) {
                if (qstrnicmp(p, kBranch, uint(length)) != 0)
                    continue;
                const char *branch = p + length;
                const char *branchEnd = branch;
                // From "SIP/2.0/UDP host;branch=abc;rport" this takes "abc", stopping at the
                // semicolon.
                while (branchEnd < valueEnd && !IsBranchEnd(*branchEnd))
                    ++branchEnd;
                return QByteArray(branch, int(branchEnd - branch));
            }
            // A top Via without a branch ends the search, since a lower Via belongs to another
            // hop.
            return QByteArray();
        }
        first = false;
        at = lineEnd + 1;
    }
    return QByteArray();
}

SipDatagramGate::Verdict SipDatagramGate::Judge(const char *data, int size, quint64 source, qint64 nowMs)
{
    // Every request line and status line holds the version.
    static const char kVersion[] = "SIP/2.0";
    if (size <= 0 || !::memmem(data, size_t(size), kVersion, sizeof(kVersion) - 1))
        return Junk;
    const char *start = data;
    const char *const end = data + size;
    while (start < end && (*start == '\r' || *start == '\n'))
        ++start;
    // The trailing blank tells a status line from a request line, which has the version at its
    // end.
    static const char kStatus[] = "SIP/2.0 ";
    if (end - start >= int(sizeof(kStatus) - 1) && std::memcmp(start, kStatus, sizeof(kStatus) - 1) == 0) {
        const QByteArray branch = TopViaBranch(start, int(end - start));
        return !branch.isEmpty() && SipTraffic::instance().IsOwnBranch(branch) ? Pass : StrayResponse;
    }
    // Zero means no registrar is known, so a source key of 0 must not match it.
    if (m_registrar != 0 && source == m_registrar)
        return Pass;
    auto place = m_places.find(source);
    if (m_callSources.contains(source)) {
        if (place != m_places.end())
            place->lastMs = nowMs;
        return Pass;
    }
    if (nowMs - m_windowStartMs >= 1000) {
        m_windowStartMs = nowMs;
        m_inWindow = 0;
    }
    // Tested before a place is made, so requests over the shared limit add nothing to m_places.
    if (m_inWindow >= kStrangerRequestsPerSecond)
        return StrangerRefused;
    // Sweep may have skipped this entry within the last second, so its age is checked here too; by
    // default a place lasts 3600000 + 32000 = 3632000 ms.
    if (place != m_places.end() && nowMs - place->lastMs > PlaceLifeMs()) {
        m_places.erase(place);
        place = m_places.end();
    }
    if (place == m_places.end()) {
        if (Strangers(nowMs) >= kMaxStrangers) {
            // The sweep inside Strangers is limited to once a second; a forced one frees places
            // that ran out since, before the source is refused.
            Sweep(nowMs, true);
            if (Strangers(nowMs) >= kMaxStrangers)
                return StrangerRefused;
        }
        place = m_places.insert(source, Place{nowMs, nowMs, 0});
    }
    if (nowMs - place->windowStartMs >= 1000) {
        place->windowStartMs = nowMs;
        place->inWindow = 0;
    }
    // The eleventh request in a window is refused and leaves lastMs alone, so refused requests do
    // not prolong a place.
    if (place->inWindow >= kRequestsPerStranger)
        return StrangerRefused;
    ++place->inWindow;
    ++m_inWindow;
    place->lastMs = nowMs;
    return Pass;
}

void SipDatagramGate::NoteChannel(quint64 source, qint64 nowMs)
{
    if (source == 0 || (m_registrar != 0 && source == m_registrar) || m_places.contains(source))
        return;
    // The count starts at 1, charging the datagram that made the channel to this window.
    m_places.insert(source, Place{nowMs, nowMs, 1});
}

void SipDatagramGate::SetCallSources(const QSet<quint64> &sources, qint64 nowMs)
{
    m_callSources = sources;
    for (quint64 source : sources) {
        auto place = m_places.find(source);
        if (place != m_places.end())
            place->lastMs = nowMs;
    }
}

int SipDatagramGate::Strangers(qint64 nowMs)
{
    Sweep(nowMs, false);
    // Places of call sources are taken off the count: 130 places with 5 held by calls leave 125
    // strangers, below the limit of 128.
    int count = m_places.size();
    for (quint64 source : qAsConst(m_callSources)) {
        if (m_places.contains(source))
            --count;
    }
    return count;
}

void SipDatagramGate::Sweep(qint64 nowMs, bool force)
{
    if (!force && nowMs - m_lastSweepMs < 1000)
        return;
    m_lastSweepMs = nowMs;
    for (auto it = m_places.begin(); it != m_places.end();) {
        // A call's place survives its age here; erase returns the next entry, so only the other
        // branch advances.
        if (nowMs - it->lastMs > PlaceLifeMs() && !m_callSources.contains(it.key()))
            it = m_places.erase(it);
        else
            ++it;
    }
}

void SipDatagramGate::Clear()
{
    // The channel life is a setting, not gathered state, and keeps its value.
    m_places.clear();
    m_callSources.clear();
    m_registrar = 0;
    m_lastSweepMs = 0;
    m_windowStartMs = 0;
    m_inWindow = 0;
}
