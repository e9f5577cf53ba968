#pragma once

// gloox
#include <gloox/jid.h>
#include <gloox/receipt.h>

// std
#include <string>

/// Told of the delivery receipts that arrive in a conversation.
class ReceiptHandler
{
public:
    virtual ~ReceiptHandler() = default;
    virtual void handleReceipt(const gloox::JID &from, gloox::Receipt::ReceiptType type, const std::string &id) = 0;
};
