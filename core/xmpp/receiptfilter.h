#pragma once

// gloox
#include <gloox/messagefilter.h>
#include <gloox/receipt.h>

// std
#include <string>

class JabberClient;
class ReceiptHandler;

/// Delivery receipts of one conversation: asks for a receipt on every
/// outgoing message (and tells the client its id), reports incoming
/// receipts, and answers a request with the id of the message it came with.
/// Attached to its session, which deletes it.
class ReceiptFilter final : public gloox::MessageFilter
{
public:
    ReceiptFilter(gloox::MessageSession *session, JabberClient *client);
    ~ReceiptFilter() override;

    void decorate(gloox::Message &msg) override;
    void filter(gloox::Message &msg) override;

    /// Sends a receipt of that type for the last received message, undecorated.
    void sendReceipt(gloox::Receipt::ReceiptType type);
    void registerReceiptHandler(ReceiptHandler *handler) { m_receiptHandler = handler; }
    void removeReceiptHandler() { m_receiptHandler = nullptr; }

private:
    ReceiptHandler *m_receiptHandler = nullptr;
    std::string m_lastReceivedId;
    JabberClient *m_client;
};
