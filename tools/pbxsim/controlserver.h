#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QTcpServer>

class Company;
class SelfCarePortal;
class PbxServer;
class QTcpSocket;

/// The simulator's control channel for tests: plain TCP on loopback, one JSON
/// command per line, one JSON reply line per command, in order.
///
///   {"cmd":"received"}                         -> {"commands":[...every request...]}
///   {"cmd":"push","event":{...}}               -> {"ok":true,"clients":n}
///   {"cmd":"push_raw","data":"<base64>","chunks":[n,...]} -> {"ok":true,"clients":n}
///                                                 (once the first piece is written;
///                                                 "all":true also reaches connections
///                                                 that have not logged in)
///   {"cmd":"set_account","email":...,"fields":{...}}     -> {"ok":true}
///   {"cmd":"set_reply","action":...,"reply":{...}}        -> {"ok":true}
///   {"cmd":"silent","actions":[...]}           -> {"ok":true}
///   {"cmd":"interleave_event","event":{...}}   -> {"ok":true}
///   {"cmd":"drop"}                             -> {"ok":true,"dropped":n}
///   {"cmd":"clients"}                          -> {"ok":true,"clients":n}
///   {"cmd":"quit"}                             -> {"ok":true}, then the program ends
///   {"cmd":"portal"}                           -> {"ok":true,"connections":[{"unsent":n,
///                                                 "unread":n,"answered":n},...]} the self-care
///                                                 portal's open connections (when it is served)
///
/// The far ends of calls (CallEngine); a channel is named by its "uid":
///   {"cmd":"calls"}                            -> {"ok":true,"calls":[...],"conferences":[...],
///                                                  "parked_calls":[...]} (as "cmd_calls")
///   {"cmd":"hints"}                            -> {"ok":true,"hints":{extension: state}} every
///                                                 extension's state now
///   {"cmd":"incoming_call","from":N,"to":ext,"name":...,"did":...,"fields":{...}}
///                                              -> {"ok":true,"uid":<the user's channel>,"caller":<uid>}
///                                                 ("to" defaults to the first logged-in user)
///   {"cmd":"answer","uid":U}                   -> {"ok":true}  the channel's party answers
///   {"cmd":"hangup","uid":U,"answered_elsewhere":b,"state_text":T} -> {"ok":true}
///   {"cmd":"update_call","uid":U,"fields":{...}} -> {"ok":true}  "event_call_updated" with them
///   {"cmd":"fail_next","action":A,"error_code":n,"message":M} -> {"ok":true}
///                                                 the next A is refused with them (any
///                                                 action but "auth", "init", "multiple_requests")
///   {"cmd":"fail_next","action":A,"state_text":T} -> {"ok":true}
///                                                 ("call", "add_into_call", "start_conf")
///                                                 accepted, its request fails with T
///   {"cmd":"auto_answer","enabled":b}          -> {"ok":true}  the user's device answers the
///                                                 PBX's own calls at once (default true)
///   {"cmd":"hold_events"}                      -> {"ok":true}  events wait from now on
///   {"cmd":"held_events"}                      -> {"ok":true,"events":[...]}
///   {"cmd":"release_events","order":[i,...]}   -> {"ok":true,"sent":n}  those first, then
///                                                 the rest in order; events flow again
/// A command that is not understood gets {"ok":false,"error":text}.
class ControlServer final : public QTcpServer
{
    Q_OBJECT

public:
    ControlServer(PbxServer *pbx, Company *company, QObject *parent = nullptr);

    /// The self-care portal the "portal" command reports on (none by default).
    void SetPortal(const SelfCarePortal *portal) { m_portal = portal; }

private slots:
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();

private:
    struct Client
    {
        QByteArray buffer;
    };

    void processLines(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QJsonObject &command);
    void reply(QTcpSocket *socket, const QJsonObject &answer);
    /// The far-end commands; false when the name is none of them.
    bool handleCallCommand(QTcpSocket *socket, const QString &name, const QJsonObject &command);
    /// The call centre's control commands; false when the name is not one of them.
    bool handleCallCentreCommand(QTcpSocket *socket, const QString &name, const QJsonObject &command);
    /// The voicemail and fax control commands; false when the name is none of them.
    bool handleVoicemailFaxCommand(QTcpSocket *socket, const QString &name, const QJsonObject &command);

    PbxServer *const m_pbx;
    Company *const m_company;
    QHash<QTcpSocket *, Client> m_clients;
    const SelfCarePortal *m_portal = nullptr;
};
