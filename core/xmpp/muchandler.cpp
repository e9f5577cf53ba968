/*
 * Turns gloox's room callbacks into Qt signals and keeps, per room name, the occupants learned
 * from presences. Presences add, rename and drop entries in that list, and the item list callback
 * merges it with what the service reports. A room's entry goes when the own user leaves or when
 * ForgetRoom is called. Messages are split by sender: those with a nick go out as room messages
 * with their replay time, those without as status messages.
 */
#include "core/xmpp/muchandler.h"

#include "core/xmpp/jabberclient.h"

// gloox
#include <gloox/delayeddelivery.h>
#include <gloox/message.h>
#include <gloox/mucroom.h>

// Qt
#include <QCoreApplication>
#include <QDateTime>

namespace {

QString RoomName(gloox::MUCRoom *room)
{
    return QString::fromUtf8(room->name().c_str());
}

/// When a message the room replays from its history was sent (UTC): the
/// room's delay stamp (ISO 8601, or the older "CCYYMMDDThh:mm:ss"); invalid
/// for a message as it is sent. A stamp that is not the room's own, or that
/// cannot be read, makes no replay; one in the future is taken as now.
QDateTime SentTime(gloox::MUCRoom *room, const gloox::Message &msg)
{
    const gloox::DelayedDelivery *delay = msg.when();
    if (!delay || delay->from().bare() != room->name() + '@' + room->service())
        return QDateTime();
    // The stamp comes from the network, so at most 64 characters of it are parsed.
    const QString stamp = QString::fromUtf8(delay->stamp().c_str()).left(64);
    QDateTime sent = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!sent.isValid()) {
        sent = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddTHH:mm:ss"));
        // The older format carries no zone and is parsed as local time. Setting the spec relabels
        // the same clock reading as UTC without shifting it: 12:00:00 stays 12:00:00.
        sent.setTimeSpec(Qt::UTC);
    }
    if (!sent.isValid())
        return QDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return sent > now ? now : sent.toUTC();
}

} // namespace

MUCHandler::MUCHandler() = default;

MUCHandler::~MUCHandler() = default;

void MUCHandler::handleMUCParticipantPresence(gloox::MUCRoom *room, const gloox::MUCRoomParticipant participant,
                                              const gloox::Presence &presence)
{
    // The actor is named by the occupant address (room@service/nick) or by
    // the real address (node@domain/resource) when the room shows those; a
    // room that hides the actor's address gives an empty one.
    QString actor;
    if (participant.actor) {
        const gloox::JID &address = *participant.actor;
        const bool occupant = address.bare() == room->name() + '@' + room->service();
        actor = JabberClient::getTenantExt(
            QString::fromUtf8((occupant ? address.resource() : address.username()).c_str()));
    }
    // This also covers a presence that names no actor, so receivers must not take a filled actor
    // name as a sign that somebody acted.
    if (actor.isEmpty())
        actor = QCoreApplication::translate("MUCHandler", "Anonymous user");
    const QString nick =
        participant.nick ? JabberClient::getTenantExt(QString::fromUtf8(participant.nick->resource().c_str()))
                         : QString();
    const QString name = RoomName(room);
    const QString newNick = QString::fromUtf8(participant.newNick.c_str());
    // Creates the room's entry on its first presence. The reference dies when the entry is removed
    // below, so nothing after that may use it.
    QStringList &occupants = m_occupants[name];
    // Either sign is enough: an unavailable presence, or a role of none.
    const bool gone = presence.subtype() == gloox::Presence::Unavailable || participant.role == gloox::RoleNone;
    // Once the own user is out, no more presences keep the list current, so the whole room is
    // dropped and not just the own nick.
    if ((participant.flags & gloox::UserSelf) && gone) {
        m_occupants.remove(name);
    } else if (!nick.isEmpty()) {
        // The position decides the case: a known nick keeps its place when renamed, an unknown one
        // is appended, and a repeated presence changes nothing, so presences add no duplicates.
        const int at = occupants.indexOf(nick);
        if (gone)
            occupants.removeAll(nick);
        else if (!newNick.isEmpty() && at >= 0)
            occupants[at] = JabberClient::getTenantExt(newNick);
        else if (at < 0)
            occupants.append(nick);
    }
    emit mucParticipantPresence(name, nick, newNick, actor, participant.flags, int(participant.role),
                                int(presence.subtype()));
    // Runs for each own presence that is not a departure, later status changes included, so the
    // handler must bear repeated calls. It comes after the signal has been emitted.
    if ((participant.flags & gloox::UserSelf) && !gone && m_entered)
        m_entered(room);
}

void MUCHandler::handleMUCMessage(gloox::MUCRoom *room, const gloox::Message &msg, bool)
{
    const QString name = RoomName(room);
    const QString body = QString::fromUtf8(msg.body().c_str());
    if (body == name)
        return;
    // A message from the room itself has no resource in its address, which leaves the nick empty
    // and makes it a status message.
    const QString nick = JabberClient::getTenantExt(QString::fromUtf8(msg.from().resource().c_str()));
    if (nick.isEmpty())
        emit mucStatusMessage(name, body);
    else
        emit mucMessage(name, body, nick, SentTime(room, msg));
}

bool MUCHandler::handleMUCRoomCreation(gloox::MUCRoom *)
{
    // True tells gloox to accept the default configuration for a room that this join has created;
    // with false the room would stay locked until configured.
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
    const QString name = RoomName(room);
    QStringList participants;
    for (const gloox::Disco::Item *item : items)
        participants << JabberClient::getTenantExt(QString::fromUtf8(item->jid().resource().c_str()));
    // Adds those known from presences that the service left out. If it lists 101 and 102 and
    // presences gave 102 and 103, the signal carries 101, 102, 103. value() yields an empty list
    // for an unknown room without creating an entry.
    for (const QString &occupant : m_occupants.value(name)) {
        if (!participants.contains(occupant))
            participants << occupant;
    }
    emit mucParticipants(name, participants, int(room->role()));
}

// Without this, occupants of the earlier stay would be merged into the participant list after a
// later join.
void MUCHandler::ForgetRoom(const QString &room_name)
{
    m_occupants.remove(room_name);
}
