/*
 * Mirrors one named privacy list and turns each block or unblock into a rewrite of the whole list.
 * When the list names arrive it requests the list, and the answer replaces m_items and is
 * announced by a signal. blockContact builds its new list from m_items, so the fetch has to come
 * before the first edit.
 */
#include "core/xmpp/blocklisthandler.h"

// gloox
#include <gloox/privacymanager.h>

namespace {

const char kListName[] = "blockList";

} // namespace

BlockListHandler::BlockListHandler(gloox::PrivacyManager *manager)
    : m_manager(manager)
{
}

BlockListHandler::~BlockListHandler() = default;

QStringList BlockListHandler::getPrivacyList() const
{
    QStringList addresses;
    for (const gloox::PrivacyItem &item : m_items)
        addresses << QString::fromUtf8(item.value().c_str());
    return addresses;
}

void BlockListHandler::blockContact(const QString &jid, bool block)
{
    QStringList addresses = getPrivacyList();
    if (block)
        addresses.append(jid);
    else
        addresses.removeAll(jid);
    if (addresses.isEmpty()) {
        // The default list cannot be removed: it stops being the default first.
        m_manager->unsetDefault();
        m_manager->removeList(kListName);
        m_items.clear();
        return;
    }
    PrivacyList items;
    for (const QString &address : qAsConst(addresses))
        items.emplace_back(gloox::PrivacyItem::TypeJid, gloox::PrivacyItem::ActionDeny,
                           gloox::PrivacyItem::PacketMessage | gloox::PrivacyItem::PacketPresenceOut,
                           address.toUtf8().toStdString());
    // The list is stored before it is made the default, because a server refuses a default that
    // names a list it does not have.
    m_manager->store(kListName, items);
    m_manager->setDefault(kListName);
    m_items = items;
}

void BlockListHandler::handlePrivacyListNames(const std::string &, const std::string &, const gloox::StringList &)
{
    m_manager->requestList(kListName);
}

void BlockListHandler::handlePrivacyList(const std::string &, const PrivacyList &items)
{
    m_items = items;
    emit privacyListReceived(getPrivacyList());
}

void BlockListHandler::handlePrivacyListChanged(const std::string &) {}

void BlockListHandler::handlePrivacyListResult(const std::string &, gloox::PrivacyListResult) {}
