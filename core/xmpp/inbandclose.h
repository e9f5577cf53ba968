#pragma once

// gloox
#include <gloox/stanzaextension.h>

// std
#include <string>

/// The close element of an in-band bytestream (XEP-0047), read on its own:
/// gloox answers a close only while its stream is still open, and forgets
/// the stream when it is disposed, so a sender that closes after the
/// receiver has (the receiver closes the moment it has the whole file) would
/// be told "service-unavailable". The file-transfer handler answers those.
class InBandClose final : public gloox::StanzaExtension
{
public:
    /// The extension type, above gloox's own.
    static constexpr int kType = gloox::ExtUser + 47;

    explicit InBandClose(const gloox::Tag *tag = nullptr);
    /// The close of the stream with this id, to send.
    explicit InBandClose(const std::string &sid);

    const std::string &sid() const { return m_sid; }

    const std::string &filterString() const override;
    gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override { return new InBandClose(tag); }
    gloox::Tag *tag() const override;
    gloox::StanzaExtension *clone() const override { return new InBandClose(*this); }

private:
    std::string m_sid;
};
