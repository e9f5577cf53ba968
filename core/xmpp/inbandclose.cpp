/*
 * Parses a stream's close element into its id and builds one to send; gloox picks stanzas by the
 * filter string, then parses through the tag constructor.
 */
#include "core/xmpp/inbandclose.h"

// gloox
#include <gloox/gloox.h>
#include <gloox/tag.h>

namespace {

/// A longest stream id taken (XEP-0047 keeps them short).
constexpr size_t kMaxSidBytes = 256;

} // namespace

InBandClose::InBandClose(const gloox::Tag *tag)
    : gloox::StanzaExtension(kType)
{
    // A null tag leaves an invalid, empty instance, enough for a prototype.
    if (!tag || tag->name() != "close" || tag->xmlns() != gloox::XMLNS_IBB)
        return;
    const std::string &sid = tag->findAttribute("sid");
    // 256 bytes pass; 257 leave the extension invalid.
    if (sid.empty() || sid.size() > kMaxSidBytes)
        return;
    m_sid = sid;
    m_valid = true;
}

InBandClose::InBandClose(const std::string &sid)
    : gloox::StanzaExtension(kType)
    , m_sid(sid)
{
    m_valid = true;
}

const std::string &InBandClose::filterString() const
{
    static const std::string filter = "/iq/close[@xmlns='" + gloox::XMLNS_IBB + "']";
    return filter;
}

gloox::Tag *InBandClose::tag() const
{
    // The caller owns the returned tag.
    auto *close = new gloox::Tag("close", gloox::XMLNS, gloox::XMLNS_IBB);
    close->addAttribute("sid", m_sid);
    return close;
}
