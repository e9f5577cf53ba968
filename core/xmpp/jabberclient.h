#pragma once

// Qt
#include <QString>
#include <QThread>

/// The chat and presence engine's thread.
class JabberClient final : public QThread
{
    Q_OBJECT

public:
    explicit JabberClient(QObject *parent = nullptr);
    /// Releases the members; the owner stops the thread before.
    ~JabberClient() override;

signals:
    /// One XMPP protocol trace entry.
    void logMessage(QString text);
    /// A general message of the chat thread (levels 0 error, 1 warning, 2 information).
    void logGeneralMessage(QString text, int level);
    /// A new run of the chat thread starts.
    void clearLog();

protected:
    void run() override;
};
