/*
 * Takes in the call and phone reports a SIP server sends as MESSAGE requests over UDP, and sends
 * that server JSON-RPC requests to end calls. read() puts each datagram through checks of size,
 * sender, request line and fields, answers a report, then emits registration() or reported().
 * RefuseRinging() and EndDialog() go out through call() on a second socket, whose answers
 * readRpcAnswers() merely logs, so their true means "handed to the socket", not "done". Listen()
 * must succeed before reports can arrive, and SetRpcPort() must have set a port before a call can
 * be ended.
 */
#include "tools/pbxsim/sipreports.h"

// Qt
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

/// The characters each field may hold.
bool FieldIsValid(const QString &key, const QString &value)
{
    // The patterns are anchored at both ends and bounded in length, so a value has to fit as a
    // whole. Being static, they are built once and not for every line of every report.
    static const QRegularExpression user(str("^[A-Za-z0-9._~+-]{1,64}$"));
    static const QRegularExpression word(str("^[a-z]{1,16}$"));
    static const QRegularExpression uid(str("^[0-9]{1,20}\\.[0-9]{1,20}$"));
    // Digits count in pairs, 1 to 256 of them: "6162" passes and "616" does not, so fromHex() in
    // read() gets whole bytes.
    static const QRegularExpression hex(str("^([0-9a-fA-F]{2}){1,256}$"));
    static const QRegularExpression number(str("^[0-9]{1,10}$"));
    static const QRegularExpression dialog(str("^[0-9]{1,10}:[0-9]{1,10}$"));
    if (key == str("event"))
        return word.match(value).hasMatch();
    if (key == str("from") || key == str("to") || key == str("user"))
        return user.match(value).hasMatch();
    if (key == str("uid"))
        return uid.match(value).hasMatch();
    if (key == str("call"))
        return hex.match(value).hasMatch();
    if (key == str("cseq"))
        return number.match(value).hasMatch();
    if (key == str("dialog"))
        return dialog.match(value).hasMatch();
    // A key not named above fails, and read() then refuses the whole report. A new field of the
    // SIP server has to be added here first.
    return false;
}

} // namespace

SipReports::SipReports(QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &SipReports::read);
    connect(&m_rpc, &QUdpSocket::readyRead, this, &SipReports::readRpcAnswers);
}

bool SipReports::Listen(quint16 port, QString *error)
{
    // With port 0 the system picks the port, and port() tells which one. *error is written on
    // failure only.
    if (!m_socket.bind(QHostAddress::LocalHost, port)) {
        *error = QStringLiteral("cannot listen on udp 127.0.0.1:%1: %2").arg(port).arg(m_socket.errorString());
        return false;
    }
    return true;
}

QByteArray SipReports::Response(const QByteArray &request, int status, const char *reason)
{
    QByteArray answer = "SIP/2.0 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    const int end = request.indexOf("\r\n\r\n");
    // The header section ends at the first empty line; without one the whole request is searched,
    // so even a malformed request gets an answer with the headers it has.
    const QList<QByteArray> lines = request.left(end < 0 ? request.size() : end).split('\n');
    for (const QByteArray &raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        // SIP allows a one-letter form for some header names, hence the pairs below. Copying line
        // by line keeps several Via headers in their order, which SIP needs to route the answer
        // back.
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if (name == "via" || name == "v" || name == "from" || name == "f" || name == "call-id" || name == "i" ||
            name == "cseq")
            answer += line + "\r\n";
        else if (name == "to" || name == "t")
            answer += line + (line.contains(";tag=") ? QByteArray() : QByteArray(";tag=pbxsim")) + "\r\n";
    }
    return answer + "Content-Length: 0\r\n\r\n";
}

void SipReports::read()
{
    // One readyRead may stand for several datagrams, so the queue is emptied here. An oversized
    // datagram is still read, cut to the buffer, because that takes it off the queue.
    while (m_socket.hasPendingDatagrams()) {
        const qint64 size = m_socket.pendingDatagramSize();
        QByteArray datagram(int(qBound<qint64>(0, size, kMaxDatagram)), '\0');
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 read = m_socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        // Loopback only; a request larger than any report is no report.
        if (read <= 0 || size > kMaxDatagram || !from.isLoopback())
            continue;
        datagram.truncate(int(read));
        if (!datagram.startsWith("MESSAGE ") || !datagram.contains(" SIP/2.0\r\n")) {
            // Answers and keep-alives of the SIP server need nothing back.
            continue;
        }
        const int end = datagram.indexOf("\r\n\r\n");
        const QString body = end < 0 ? QString() : QString::fromLatin1(datagram.mid(end + 4));
        QMap<QString, QString> report;
        bool valid = end >= 0;
        for (const QString &line : body.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
            const QString value = line.section(QLatin1Char('='), 1).trimmed();
            if (!FieldIsValid(key, value)) {
                valid = false;
                break;
            }
            // A repeated key keeps its last value. The value is all that follows the first "=".
            report.insert(key, value);
        }
        // Without an "event" this is empty, so the report counts as a call report and fails below
        // for the missing key. "from", "to", "cseq" and "dialog" are not required, so receivers of
        // reported() must cope with their absence.
        const QString event = report.value(str("event"));
        const bool phone = event == str("registered") || event == str("unregistered");
        if (phone)
            valid = valid && report.contains(str("user"));
        else
            for (const char *needed : {"event", "uid", "call"})
                valid = valid && report.contains(str(needed));
        // The answer goes to the address the datagram came from, and before any signal, so the SIP
        // server does not wait for what the receivers do.
        m_socket.writeDatagram(valid ? Response(datagram, 200, "OK") : Response(datagram, 400, "Bad Request"), from,
                               fromPort);
        if (!valid) {
            qWarning().noquote() << "sip server: a report the simulator cannot read";
            continue;
        }
        if (phone) {
            qInfo().noquote() << QStringLiteral("sip server: %1 %2").arg(report.value(str("user")), event);
            emit registration(report.value(str("user")), event == str("registered"));
            continue;
        }
        // The Call-ID travels in hexadecimal so that its characters cannot disturb the "key=value"
        // lines; "6162" becomes "ab" here. Receivers get the decoded text, the form
        // RefuseRinging() passes on.
        report.insert(str("call"), QString::fromLatin1(QByteArray::fromHex(report.value(str("call")).toLatin1())));
        qInfo().noquote() << QStringLiteral("sip server: call %1 %2 (%3 -> %4)")
                                 .arg(report.value(str("uid")), report.value(str("event")), report.value(str("from")),
                                      report.value(str("to")));
        emit reported(report);
    }
}

bool SipReports::RefuseRinging(const QString &sipCallId, const QString &cseq, int status, const QString &reason)
{
    if (m_rpcPort == 0 || sipCallId.isEmpty() || cseq.isEmpty())
        return false;
    call(str("tm.reply_callid"), QJsonArray{status, reason, sipCallId, cseq, str("pbxsim"), str(".")});
    return true;
}

bool SipReports::EndDialog(const QString &dialog)
{
    // The dialog is checked by the same pattern as in a report, so both halves are plain digits:
    // "12:345" is sent as the numbers 12 and 345. Ten digits can exceed 32 bits, hence
    // toLongLong().
    if (m_rpcPort == 0 || !FieldIsValid(str("dialog"), dialog))
        return false;
    call(str("dlg.end_dlg"), QJsonArray{dialog.section(QLatin1Char(':'), 0, 0).toLongLong(),
                                        dialog.section(QLatin1Char(':'), 1).toLongLong()});
    return true;
}

void SipReports::readRpcAnswers()
{
    // The SIP server's answers: only a refusal is worth a line of the log.
    while (m_rpc.hasPendingDatagrams()) {
        QByteArray answer(int(qBound<qint64>(0, m_rpc.pendingDatagramSize(), kMaxDatagram)), '\0');
        const qint64 read = m_rpc.readDatagram(answer.data(), answer.size());
        // An answer that is not a JSON object becomes an empty object and is passed over. The ids
        // are not matched to requests, so the log line shows the error alone.
        const QJsonObject object = QJsonDocument::fromJson(answer.left(int(qMax<qint64>(0, read)))).object();
        if (object.contains(str("error")))
            qWarning().noquote() << QStringLiteral("sip server refused a request: %1")
                                        .arg(QString::fromUtf8(QJsonDocument(object.value(str("error")).toObject())
                                                                   .toJson(QJsonDocument::Compact))
                                                 .left(300));
    }
}

void SipReports::call(const QString &method, const QJsonArray &params)
{
    const QJsonObject request{{str("jsonrpc"), str("2.0")},
                              {str("method"), method},
                              {str("params"), params},
                              {str("id"), m_nextRpcId++}};
    m_rpc.writeDatagram(QJsonDocument(request).toJson(QJsonDocument::Compact), QHostAddress::LocalHost, m_rpcPort);
}
