#pragma once

#include "tools/fakephone/phonemodel.h"
#include "tools/fakephone/tlsserver.h"

// Qt
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

/// A Polycom desk phone for tests, as Tavelo's integration sees one: its
/// web server (plain HTTP and HTTPS on ports of their own) answers the
/// state-polling request "/polling/deviceHandler" (then posts its device
/// information to Tavelo's listener), takes key scripts at "/push" (and
/// posts the new call state), and serves its web configuration
/// ("applConf.htm", "form-submit"). Push and polling need the push
/// credential (HTTP Digest, or Basic); the web pages need the administrator
/// login in the "Authorization=Basic ..." cookie, the form submission also
/// in the "Authorization" header.
///
/// Control channel: plain TCP on loopback, one JSON command per line, one
/// JSON reply line per command:
///   {"cmd":"listener","url":U}               where the phone posts (loopback only)
///   {"cmd":"set",...}                        "credential", "auth" ("digest"|"basic"),
///                                            "admin_user", "admin_password", "mac", "model",
///                                            "lines" (PhoneDN), "http", "https" (serve or not),
///                                            "omit_key" (a key left out of applConf.htm)
///   {"cmd":"ring","from":N,"name":T,"line":L} -> {"ok":true,"reference":R}, posts the event
///   {"cmd":"remote_answer","reference":R}    the far end of an outgoing call answers
///   {"cmd":"remote_hangup","reference":R}    the far end hangs up
///   {"cmd":"device_info","from":A}           posts the device information (from address A)
///   {"cmd":"event","from":A}                 posts the call state (from address A)
///   {"cmd":"reset"}                          no calls, nothing recorded, the defaults again
///   {"cmd":"state"}                          -> calls, scripts, dtmf, transfers, dialled,
///                                               config (the form's values by key), requests
///   {"cmd":"quit"}
/// Posts and the replies to them are logged on standard error.
class FakePhone final : public QObject
{
    Q_OBJECT

public:
    FakePhone(const QSslCertificate &certificate, const QSslKey &key, QObject *parent = nullptr);

    /// Listens on 127.0.0.1: web server http and https, control; 0 = any free port.
    bool Listen(quint16 httpPort, quint16 httpsPort, quint16 controlPort);
    quint16 HttpPort() const;
    quint16 HttpsPort() const;
    quint16 ControlPort() const;

private slots:
    void onWebConnection();
    void onControlConnection();

private:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    void ReadWeb(QTcpSocket *socket, bool https);
    void Serve(QTcpSocket *socket, const Request &request, bool https);
    void Reply(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &extraHeaders = {});
    bool Authorized(const Request &request, QByteArray *challenge);
    bool AdminCookie(const Request &request) const;
    QByteArray ConfigurationPage() const;
    void TakeForm(const QByteArray &body);
    QJsonObject Control(const QJsonObject &command);
    void SetOption(const QJsonObject &command);
    void Post(const QString &xml, const QString &from);
    void PostState() { Post(m_model.CallStateXml(m_mac), QString()); }
    void PostDeviceInformation(const QString &from);
    bool SetHttp(bool on);

    QTcpServer m_http;
    TlsServer m_https;
    QTcpServer m_control;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    PhoneModel m_model;
    QUrl m_listener;
    QString m_credential = QStringLiteral("wendel");
    QString m_auth = QStringLiteral("digest");
    QString m_adminUser = QStringLiteral("Polycom");
    QString m_adminPassword = QStringLiteral("456");
    QString m_mac = QStringLiteral("0004F2A1B2C3");
    QString m_model_ = QStringLiteral("VVX 411");
    QString m_omitKey;
    QByteArray m_nonce;
    QJsonArray m_scripts;
    QJsonArray m_requests;
    QJsonObject m_config;
    QStringList m_fieldKeys;
};
