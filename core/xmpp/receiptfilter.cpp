/*
 * Adds receipt requests to outgoing messages and sorts incoming ones by their receipt extension
 * and body. The id remembered by filter() is what sendReceipt() later quotes.
 */
#include "core/xmpp/receiptfilter.h"

#include "core/xmpp/jabberclient.h"
#include "core/xmpp/receipthandler.h"

// gloox
#include <gloox/message.h>
#include <gloox/messagesession.h>

ReceiptFilter::ReceiptFilter(gloox::MessageSession *session, JabberClient *client)
    : gloox::MessageFilter(session)
    , m_client(client)
{
}

ReceiptFilter::~ReceiptFilter() = default;

void ReceiptFilter::decorate(gloox::Message &msg)
{
    // The message takes ownership of the extension.
    msg.addExtension(new gloox::Receipt(gloox::Receipt::Request));
    m_client->SetMsgId(msg);
}

void ReceiptFilter::filter(gloox::Message &msg)
{
    if (!m_receiptHandler)
        return;
    const auto *receipt = msg.findExtension<gloox::Receipt>(gloox::ExtReceipt);
    if (!receipt) {
        // Forgets the earlier request, so that its id is not quoted for this message.
        m_lastReceivedId.clear();
        return;
    }
    // Without a body it is a receipt for one of our messages; with one, it is a request.
    if (msg.body().empty()) {
        m_receiptHandler->handleReceipt(msg.from(), receipt->rcpt(), receipt->id());
        return;
    }
    m_lastReceivedId = msg.id();
}

void ReceiptFilter::sendReceipt(gloox::Receipt::ReceiptType type)
{
    if (!m_parent)
        return;
    gloox::Message msg(gloox::Message::Chat, m_parent->target(), std::string(), std::string(), std::string());
    msg.addExtension(new gloox::Receipt(type, m_lastReceivedId));
    send(msg);
}
