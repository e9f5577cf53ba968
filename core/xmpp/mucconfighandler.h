/*
 * Joins gloox's room configuration callbacks to a QObject, so that a moderator list can leave the
 * callback as a signal. The signal takes its room name and list by value, so neither depends on
 * the gloox room or item list after the callback returns.
 */
#pragma once

// gloox
#include <gloox/mucroomconfighandler.h>

// Qt
#include <QObject>
#include <QString>
#include <QStringList>

/// Affiliation and role lists of the chat engine's rooms, as signals.
class MUCConfigHandler final : public QObject, public gloox::MUCRoomConfigHandler
{
    Q_OBJECT

public:
    MUCConfigHandler();
    ~MUCConfigHandler() override;

    void handleMUCConfigList(gloox::MUCRoom *room, const gloox::MUCListItemList &items,
                             gloox::MUCOperation operation) override;
    void handleMUCConfigForm(gloox::MUCRoom *room, const gloox::DataForm &form) override;
    void handleMUCConfigResult(gloox::MUCRoom *room, bool success, gloox::MUCOperation operation) override;
    void handleMUCRequest(gloox::MUCRoom *room, const gloox::DataForm &form) override;

signals:
    void mucModeratorsList(QString room_name, QStringList moderators);
};
