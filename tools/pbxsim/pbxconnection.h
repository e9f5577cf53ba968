#pragma once

// Qt
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

/// One client connection to the simulated proxy service: plain text until
/// the client writes "STARTTLS\n", which is answered with "OK\n" and followed
/// by the server side of the TLS handshake; then one JSON object per line.
class PbxConnection final : public QObject
{
    Q_OBJECT

public:
    /// Takes over an accepted socket descriptor.
    PbxConnection(qintptr descriptor, const QSslCertificate &certificate, const QSslKey &key, int id,
                  QObject *parent = nullptr);
    ~PbxConnection() override;

    int id() const { return m_id; }
    /// False once the connection is gone (or could not be taken over).
    bool isOpen() const { return !m_closed; }
    bool isLoggedIn() const { return m_loggedIn; }
    /// The login asked for no events ("no_events" 1).
    bool noEvents() const { return m_noEvents; }
    /// Marks the connection logged in (or not) after a login reply.
    void SetLoggedIn(bool loggedIn, bool noEvents);

    /// Writes one object as one line; returns the line's size.
    qint64 SendObject(const QJsonObject &object);
    /// One line as the PBX writes it: pure ASCII JSON (every other character
    /// as a \uXXXX escape), keys in ascending order, then "\n".
    static QByteArray Line(const QJsonObject &object);
    /// Writes one line that is serialised already ("\n" included); returns its size.
    qint64 SendLine(const QByteArray &line);
    /// Writes bytes as they are and pushes them to the network at once.
    void SendRaw(const QByteArray &bytes);
    /// Drops the connection at once.
    void Abort();

    /// Which account logged in: its e-mail (for the log), extension and tenant code.
    QString email() const { return m_email; }
    QString extension() const { return m_extension; }
    QString tenant() const { return m_tenant; }
    void SetAccount(const QString &email, const QString &extension, const QString &tenant)
    {
        m_email = email;
        m_extension = extension;
        m_tenant = tenant;
    }

signals:
    /// One JSON request line has arrived (after TLS is up).
    void requestReceived(PbxConnection *connection, const QJsonObject &request);
    /// The connection is gone; the owner deletes the object later.
    void closed(PbxConnection *connection);

private slots:
    void onReadyRead();
    void onEncrypted();
    void onDisconnected();
    void onSslErrors(const QList<QSslError> &errors);
    void onError(QAbstractSocket::SocketError error);

private:
    void readPlain();
    void readLines();

    QSslSocket *const m_socket;
    const int m_id;
    QByteArray m_buffer;
    bool m_tlsStarted = false;
    bool m_loggedIn = false;
    bool m_noEvents = false;
    bool m_closed = false;
    QString m_email;
    QString m_extension;
    QString m_tenant;
};
