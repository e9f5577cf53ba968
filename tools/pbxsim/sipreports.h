#pragma once

// Qt
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUdpSocket>

/// The PBX's ear on its SIP server: the SIP server (tools/kamailio, run as
/// the PBX's) reports every call between two users it carries as a SIP
/// MESSAGE to this UDP port on 127.0.0.1, with a text body of "key=value"
/// lines: "event" (started, answered, ended, failed), "uid" (the id of the
/// callee's channel, which the SIP server also wrote into the INVITE's
/// "x-tavelo-id:" header), "from" and "to" (the users), "call" (the SIP
/// Call-ID in hexadecimal), "cseq" and, once answered, "dialog" (the SIP
/// server's name of the dialog, "h_entry:h_id"). Each is answered 200 OK and handed on
/// as one report. It reports the users' phones the same way: "event"
/// registered (a REGISTER it took) or unregistered (the user's last
/// registration was removed or expired) and "user". A datagram that is no such request (too big, not SIP, not a
/// MESSAGE, a field out of its characters) is answered 400 or dropped.
///
/// It also asks the SIP server to end a call that still rings, as the PBX
/// ends one it carries: a JSON-RPC datagram "tm.reply_callid" to the SIP
/// server's RPC port (SetRpcPort), which answers the caller's INVITE and
/// cancels it towards the callee; and to end an answered call: "dlg.end_dlg",
/// which sends BYE to both parties.
class SipReports final : public QObject
{
    Q_OBJECT

public:
    explicit SipReports(QObject *parent = nullptr);

    /// Listens on 127.0.0.1 (port 0: any free port); false with a reason.
    bool Listen(quint16 port, QString *error);
    quint16 port() const { return m_socket.localPort(); }
    /// The SIP server's JSON-RPC datagram port on 127.0.0.1 (0: none).
    void SetRpcPort(quint16 port) { m_rpcPort = port; }
    /// Asks the SIP server to refuse the ringing call (its INVITE's Call-ID
    /// and CSeq number) with the status; false without an RPC port.
    bool RefuseRinging(const QString &sipCallId, const QString &cseq, int status, const QString &reason);
    /// Asks the SIP server to end the answered call ("h_entry:h_id"); false
    /// without an RPC port or with a malformed dialog.
    bool EndDialog(const QString &dialog);

    /// The largest datagram read.
    static constexpr int kMaxDatagram = 8192;

signals:
    /// One call report (the keys of the body).
    void reported(const QMap<QString, QString> &report);
    /// The user's phone registered, or its last registration ended.
    void registration(const QString &user, bool registered);

private:
    void read();
    void readRpcAnswers();
    /// The response to the request (status and reason), made from its headers.
    static QByteArray Response(const QByteArray &request, int status, const char *reason);
    void call(const QString &method, const QJsonArray &params);

    QUdpSocket m_socket;
    QUdpSocket m_rpc;
    quint16 m_rpcPort = 0;
    int m_nextRpcId = 1;
};
