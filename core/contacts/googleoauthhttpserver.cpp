#include "core/contacts/googleoauthhttpserver.h"

#include "core/contacts/contactmanager.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"

// Qt
#include <QMetaObject>
#include <QTcpSocket>
#include <QTextStream>
#include <QUrl>

namespace {

/// The decoded value of a parameter of a form-encoded query ("+" is a blank).
QString QueryValue(const QString &query, const QString &key)
{
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0 || item.leftRef(eq) != key)
            continue;
        QString value = item.mid(eq + 1);
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return QString();
}

} // namespace

const char *const GoogleOAuthHttpServer::ContactsScope = "https://www.googleapis.com/auth/contacts";

GoogleOAuthHttpServer::GoogleOAuthHttpServer(QObject *parent)
    : QTcpServer(parent)
{
}

bool GoogleOAuthHttpServer::startListening()
{
    if (isListening())
        return true;
    if (listen(QHostAddress::LocalHost, 0))
        return true;
    LogGeneral(QStringLiteral("Failed to start OAuth HTTP server required for Google authentication."), LogInfo);
    return false;
}

void GoogleOAuthHttpServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        socket->deleteLater();
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, &GoogleOAuthHttpServer::readClient);
    connect(socket, &QTcpSocket::disconnected, this, &GoogleOAuthHttpServer::discardClient);
}

bool GoogleOAuthHttpServer::doesTokenContainContactsScope() const
{
    return scopes.split(QLatin1Char(' ')).contains(QLatin1String(ContactsScope));
}

QString GoogleOAuthHttpServer::createHTTPResponse(const QString &title, const QString &text)
{
    return QStringLiteral("HTTP/1.1 200 OK\r\nOK\r\n\r\n") +
           QStringLiteral("<div style='display: flex; flex-direction: column; justify-content: center; align-items: "
                          "center; width: 100%; height: 100%;'>") +
           QStringLiteral("<div style='font-size: 26px;'>") + title + QStringLiteral("</div><br><div>") + text +
           QStringLiteral("</div></div>");
}

void GoogleOAuthHttpServer::readClient()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    QByteArray bytes = socket->readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString request = QString::fromUtf8(bytes);

    if (code.isEmpty() && !request.contains(QLatin1String("error"))) {
        // The request line: method, target, version.
        const QString target = request.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1, 1);
        const QString query = target.section(QLatin1Char('?'), 1);
        if (!expectedState.isEmpty() && QueryValue(query, QStringLiteral("state")) == expectedState) {
            code = QueryValue(query, QStringLiteral("code"));
            scopes = QueryValue(query, QStringLiteral("scope"));
        }
    }

    const bool granted = doesTokenContainContactsScope();
    const QString title = granted ? tr("Authorisation successful!") : tr("Contacts permissions not granted!");
    const QString text = granted ? tr("You may now close this tab and go back to %1.").arg(QLatin1String(tavelo::kDisplayName))
                                 : tr("Google contacts could not be synced.");
    QTextStream stream(socket);
    stream.setAutoDetectUnicode(true);
    stream << createHTTPResponse(title, text);
    stream.flush();

    if (!closeRequested) {
        closeRequested = true;
        if (g_pContactManager)
            QMetaObject::invokeMethod(g_pContactManager, "closeGooglePermissionsDialog", Qt::QueuedConnection);
    }
}

void GoogleOAuthHttpServer::discardClient()
{
    if (QObject *socket = sender())
        socket->deleteLater();
}
