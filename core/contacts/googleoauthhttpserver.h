#pragma once

// Qt
#include <QString>
#include <QTcpServer>

/// Receives the browser's redirect at the end of Google's consent page on the
/// IPv4 loopback address: keeps the authorisation code and the granted scopes
/// of a redirect that returns the expected state, answers the browser with a
/// small page and asks the contact store once to close the permissions dialog.
class GoogleOAuthHttpServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit GoogleOAuthHttpServer(QObject *parent = nullptr);

    /// Google's contacts scope.
    static const char *const ContactsScope;

    /// True when listening (already, or now) on 127.0.0.1 with a port the system chose.
    bool startListening();
    /// The state the redirect must carry (set when the consent URL is built).
    void setExpectedState(const QString &state) { expectedState = state; }
    QString receivedCode() const { return code; }
    QString grantedScopes() const { return scopes; }
    /// Whether the granted scopes hold the contacts scope exactly.
    bool doesTokenContainContactsScope() const;
    /// The whole reply to the browser.
    static QString createHTTPResponse(const QString &title, const QString &text);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private slots:
    void readClient();
    void discardClient();

private:
    QString code;
    QString scopes;
    QString expectedState;
    bool closeRequested = false;
};
