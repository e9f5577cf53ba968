#pragma once

// gloox
#include <gloox/mucroomhandler.h>

// Qt
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// std
#include <functional>

/// Room events of every group-chat room of the chat engine, as signals. Its
/// callbacks run in the XMPP thread; the object stays in the GUI thread, so
/// receivers there get the signals queued.
class MUCHandler final : public QObject, public gloox::MUCRoomHandler
{
    Q_OBJECT

public:
    MUCHandler();
    ~MUCHandler() override;

    void handleMUCParticipantPresence(gloox::MUCRoom *room, const gloox::MUCRoomParticipant participant,
                                      const gloox::Presence &presence) override;
    void handleMUCMessage(gloox::MUCRoom *room, const gloox::Message &msg, bool priv) override;
    bool handleMUCRoomCreation(gloox::MUCRoom *room) override;
    void handleMUCSubject(gloox::MUCRoom *room, const std::string &nick, const std::string &subject) override;
    void handleMUCInviteDecline(gloox::MUCRoom *room, const gloox::JID &invitee, const std::string &reason) override;
    void handleMUCError(gloox::MUCRoom *room, gloox::StanzaError error) override;
    void handleMUCInfo(gloox::MUCRoom *room, int features, const std::string &name,
                       const gloox::DataForm *infoForm) override;
    void handleMUCItems(gloox::MUCRoom *room, const gloox::Disco::ItemList &items) override;

    /// Forgets the occupants of a room the engine left (XMPP thread).
    void ForgetRoom(const QString &room_name);
    /// Called (XMPP thread) when the room confirms the own entry.
    void SetEnteredHandler(std::function<void(gloox::MUCRoom *)> handler) { m_entered = std::move(handler); }

signals:
    void mucParticipantPresence(QString room_name, QString nick, QString new_nick, QString actor_name, int flags,
                                int role, int presence);
    /// A message of the room; sent is when the room's history says it was
    /// sent (UTC) for one it replays to a new occupant, invalid for one sent now.
    void mucMessage(QString room_name, QString msg, QString nick, QDateTime sent);
    void mucInviteDeclined(QString room_name, QString nick);
    void mucParticipants(QString room_name, QStringList participants, int user_role);
    void mucStatusMessage(QString room_name, QString msg);

private:
    /// The occupants each room has announced by presence, in order of
    /// arrival (XMPP thread only). A service may keep its occupants out of
    /// the room's item list, and a tab made after the first presences of its
    /// room has missed them: the participant list names them all.
    QHash<QString, QStringList> m_occupants;
    std::function<void(gloox::MUCRoom *)> m_entered;
};
