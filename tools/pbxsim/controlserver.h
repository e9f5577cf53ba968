#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QTcpServer>

class Company;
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
/// A command that is not understood gets {"ok":false,"error":text}.
class ControlServer final : public QTcpServer
{
    Q_OBJECT

public:
    ControlServer(PbxServer *pbx, Company *company, QObject *parent = nullptr);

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

    PbxServer *const m_pbx;
    Company *const m_company;
    QHash<QTcpSocket *, Client> m_clients;
};
