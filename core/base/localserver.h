#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

/// Name of the local IPC socket of the running client.
inline const char *const LOCAL_SERVER_NAME = "tavelo_ipc_server";

/// Full path of the per-user socket: "$XDG_RUNTIME_DIR/tavelo_ipc_server", or a
/// per-user name in the temporary folder when no runtime folder is set.
QString LocalServerPath();

/// The local IPC server that answers second instances and plug-ins: one line
/// per connection, a command word and two Base64 arguments ("send_fax",
/// "outlook_call", "open_url" for a URL handed over by a second instance, and
/// "show_app" from a second instance started without a request, which brings
/// the main window to the front).
/// Only processes of the same user are served.
class LocalServer final : public QObject
{
    Q_OBJECT

public:
    /// A person of the contact store, as a request looks them up by e-mail.
    struct Person {
        QString name;
        QStringList emails;
        /// Label to number; a label may carry several numbers.
        QMultiMap<QString, QString> numbers;
    };

    /// What the requests reach outside the server. DefaultHooks() answer the
    /// log-in state from the main window's page and the peer from the socket's
    /// credentials; the program adds the call model and the contact store
    /// (placeCall, people); tests replace them all.
    struct Hooks {
        std::function<bool()> isLoggedIn;
        /// Places a call to the default device, without video.
        std::function<void(const QString &number, bool confirm, bool fromBrowser)> placeCall;
        /// The contact store's people.
        std::function<QList<Person>()> people;
        /// The user id of the process at the other end of a connection, or -1.
        std::function<qint64(QLocalSocket *)> peerUid;
    };

    LocalServer(const QString &path, const Hooks &hooks, QObject *parent = nullptr);
    ~LocalServer() override;

    /// Whether the server listens (false when another instance answers on the path).
    bool isListening() const;
    /// Whether another copy's server answered on the path when this one was made.
    bool AnotherCopyAnswers() const { return m_anotherAnswers; }

    /// Handles a "tavelo:", "callto:", "tel:", "sip:" or "vantory:" URL: dials
    /// its number when logged in; other URLs are ignored.
    void HandleUrl(const QString &url);

    /// The hooks of the shell (log-in state, peer credentials).
    static Hooks DefaultHooks();
    /// The user id of the peer process of a connected socket (SO_PEERCRED), or -1.
    static qint64 SocketPeerUid(QLocalSocket *socket);

    /// Outcome of a request handed to the running copy.
    enum SendResult { Sent, NotRunning, NoGreeting, WriteFailed, Stopped };
    /// The client half: connects to the running copy at path, waits for its
    /// greeting, writes the request line. Each wait lasts up to 2000 ms; a
    /// server of another user counts as not running.
    static SendResult SendRequest(const QString &path, const QString &command, const QString &first,
                                  const QString &second);
    /// The client half for a copy that may be busy: a copy whose socket
    /// answers is running, and gets the request once it is free, within
    /// patienceMs: its greeting is waited for that long, and a connection it
    /// closes unanswered (it holds as many as it takes) is tried again.
    /// NotRunning when nothing listens on the path (or a server of another
    /// user does); NoGreeting when the copy did not take the request in
    /// time; Stopped as soon as stop() says so (checked a few times a second).
    static SendResult HandOver(const QString &path, const QString &command, const QString &first,
                               const QString &second, int patienceMs, const std::function<bool()> &stop = {});
    /// How long a hand-over waits for a busy running copy.
    static constexpr int kHandOverPatienceMs = 30000;

    /// Longest text kept for one connection before its line end arrives.
    static constexpr int kMaxRequestLength = 65536;
    /// Connections open at once at most (each waits for its one line); one
    /// more is closed at once, unanswered.
    static constexpr int kMaxOpenConnections = 16;
    /// Time a connection has from its acceptance to send its request line.
    static constexpr int kDefaultRequestTimeoutMs = 5000;
    /// Changes that time (tests).
    void SetRequestTimeout(int ms) { m_requestTimeoutMs = ms; }

    /// What the bytes a connection has sent amount to so far.
    enum class Request { Waiting, Complete, Refused };
    /// Adds the bytes a connection received to those it sent before
    /// (`pending`). The line end is looked for first: the request is complete
    /// once it arrives, when the text is that one line (at most
    /// kMaxRequestLength bytes and its line end) without a zero byte; a text
    /// with more after the line end, with a zero byte, or longer than that
    /// is refused. Without a line end the connection waits for more.
    static Request TakeRequest(QByteArray &pending, const QByteArray &received);
    /// Carries out a complete request line: a command word and two Base64
    /// arguments separated by blanks; any other line is dropped.
    void HandleRequest(const QString &line);

signals:
    /// The main window is to be shown and brought to the front.
    void showApplicationRequested();
    /// A document is to be faxed: the send-fax window opens for it.
    void sendFaxRequested(const QString &documentName, const QString &filePath);
    /// The user is to choose one of the numbers (a label may carry several) to call.
    void numberChoiceRequested(const QString &name, const QHash<QString, QString> &numbers, int device);
    /// A connection of another user was closed unanswered. Nothing listens in the
    /// program: the refusal is written to the log here, and there is no user to tell.
    void connectionRefused(qint64 uid);

public slots:
    void newSocketConnection();
    void readyRead();

private:
    void ReadSocket(QLocalSocket *socket);
    void HandleSendFax(const QString &documentName, const QString &filePath);
    void HandleOutlookCall(const QString &first, const QString &second);

    /// Shows an information box, unless one with the same text is open
    /// already (requests that come in a crowd get one box, not a pile).
    void Inform(const QString &text);

    Hooks m_hooks;
    QLocalServer *m_server = nullptr;
    /// The texts of the information boxes open now.
    QStringList m_openBoxes;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    /// Connections accepted and not yet gone.
    int m_openConnections = 0;
    bool m_anotherAnswers = false;
};
