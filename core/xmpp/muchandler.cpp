#include "core/xmpp/muchandler.h"

#include "core/xmpp/jabberclient.h"

// gloox
#include <gloox/message.h>
#include <gloox/mucroom.h>

// Qt
#include <QCoreApplication>

namespace {

QString RoomName(gloox::MUCRoom *room)
{
    return QString::fromLatin1(room->name().c_str());
}

} // namespace

MUCHandler::MUCHandler() = default;

MUCHandler::~MUCHandler() = default;

void MUCHandler::handleMUCParticipantPresence(gloox::MUCRoom *room, const gloox::MUCRoomParticipant participant,
                                              const gloox::Presence &presence)
{
    QString actor = QCoreApplication::translate("MUCHandler", "Anonymous user");
    if (participant.actor) {
        const std::string &resource = participant.actor->resource();
        actor = JabberClient::getTenantExt(
            QString::fromLatin1((resource.empty() ? participant.actor->username() : resource).c_str()));
    }
    const QString nick =
        participant.nick ? JabberClient::getTenantExt(QString::fromLatin1(participant.nick->resource().c_str()))
                         : QString();
    emit mucParticipantPresence(RoomName(room), nick, QString::fromLatin1(participant.newNick.c_str()), actor,
                                participant.flags, int(participant.role), int(presence.subtype()));
}

void MUCHandler::handleMUCMessage(gloox::MUCRoom *room, const gloox::Message &msg, bool)
{
    const QString name = RoomName(room);
    const QString body = QString::fromUtf8(msg.body().c_str());
    if (body == name)
        return;
    const QString nick = JabberClient::getTenantExt(QString::fromUtf8(msg.from().resource().c_str()));
    if (nick.isEmpty())
        emit mucStatusMessage(name, body);
    else
        emit mucMessage(name, body, nick);
}

bool MUCHandler::handleMUCRoomCreation(gloox::MUCRoom *)
{
    return true;
}

void MUCHandler::handleMUCSubject(gloox::MUCRoom *, const std::string &, const std::string &) {}

void MUCHandler::handleMUCInviteDecline(gloox::MUCRoom *room, const gloox::JID &invitee, const std::string &)
{
    emit mucInviteDeclined(RoomName(room), JabberClient::getExt(invitee));
}

void MUCHandler::handleMUCError(gloox::MUCRoom *, gloox::StanzaError) {}

void MUCHandler::handleMUCInfo(gloox::MUCRoom *, int, const std::string &, const gloox::DataForm *) {}

void MUCHandler::handleMUCItems(gloox::MUCRoom *room, const gloox::Disco::ItemList &items)
{
    QStringList participants;
    for (const gloox::Disco::Item *item : items)
        participants << JabberClient::getTenantExt(QString::fromLatin1(item->jid().resource().c_str()));
    emit mucParticipants(RoomName(room), participants, int(room->role()));
}
