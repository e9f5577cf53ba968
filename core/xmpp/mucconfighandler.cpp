/*
 * Passes gloox's moderator lists on as a Qt signal. The list callback puts each item's nick
 * through JabberClient::getTenantExt and emits the result with the room's name; forms, results and
 * requests are ignored.
 */
#include "core/xmpp/mucconfighandler.h"

#include "core/xmpp/jabberclient.h"

// gloox
#include <gloox/mucroom.h>

MUCConfigHandler::MUCConfigHandler() = default;

MUCConfigHandler::~MUCConfigHandler() = default;

void MUCConfigHandler::handleMUCConfigList(gloox::MUCRoom *room, const gloox::MUCListItemList &items,
                                           gloox::MUCOperation operation)
{
    QStringList moderators;
    if (operation == gloox::RequestModeratorList) {
        for (const gloox::MUCListItem &item : items)
            moderators << JabberClient::getTenantExt(QString::fromUtf8(item.nick().c_str()));
    }
    // Emitted for other operations too, then with an empty list.
    emit mucModeratorsList(QString::fromUtf8(room->name().c_str()), moderators);
}

void MUCConfigHandler::handleMUCConfigForm(gloox::MUCRoom *, const gloox::DataForm &) {}
void MUCConfigHandler::handleMUCConfigResult(gloox::MUCRoom *, bool, gloox::MUCOperation) {}
void MUCConfigHandler::handleMUCRequest(gloox::MUCRoom *, const gloox::DataForm &) {}
