#include "core/xmpp/jabberclient.h"

#include "core/globals.h"
#include "core/qnproxy/server.h"
#include "core/xmpp/rosterlistener.h"

// Qt
#include <QMutexLocker>

bool JabberClient::ChatDisabled = false;
QString JabberClient::m_TenantCode;
time_t JabberClient::StartTime = 0;

JabberClient::JabberClient(QObject *parent)
    : QThread(parent)
    , m_rosterListener(new RosterListener(this))
{
}

JabberClient::~JabberClient() = default;

void JabberClient::Initialize(const QString &username, const QString &password, const QString &server,
                              const QString &domain, const QStringList &extensions, const QString &displayName,
                              const QString &tenantCode)
{
    QMutexLocker lock(&m_mutex);
    m_username = username;
    m_password = password;
    m_server = server;
    m_domain = domain;
    m_extensions = extensions;
    m_displayName = displayName;
    m_TenantCode = tenantCode;
    m_localIP = g_pServer ? g_pServer->GetLocalIP() : QString();
    m_stop = false;
    if (g_bLeastFormsRecord)
        ++m_initializeCount;
}

QString JabberClient::getExt(const QString &address)
{
    const int at = address.indexOf(QLatin1Char('@'));
    QString node = at >= 0 ? address.left(at) : address;
    if (!m_TenantCode.isEmpty() && node.startsWith(m_TenantCode, Qt::CaseInsensitive))
        node = node.mid(m_TenantCode.length());
    return node;
}

void JabberClient::Stop()
{
    m_stop = true;
    // Also wakes a run that waits inside a blocking step.
    requestInterruption();
}

void JabberClient::updateExtensions(const QStringList &extensions)
{
    QMutexLocker lock(&m_mutex);
    m_extensions = extensions;
}

QString JabberClient::GetUsername() const
{
    QMutexLocker lock(&m_mutex);
    return m_username;
}

QString JabberClient::GetServer() const
{
    QMutexLocker lock(&m_mutex);
    return m_server;
}

QString JabberClient::GetDomain() const
{
    QMutexLocker lock(&m_mutex);
    return m_domain;
}

QStringList JabberClient::GetExtensions() const
{
    QMutexLocker lock(&m_mutex);
    return m_extensions;
}

QString JabberClient::GetDisplayName() const
{
    QMutexLocker lock(&m_mutex);
    return m_displayName;
}

QString JabberClient::GetLocalIP() const
{
    QMutexLocker lock(&m_mutex);
    return m_localIP;
}

void JabberClient::run()
{
    if (ChatDisabled)
        return;
    StartTime = std::time(nullptr);
    emit clearLog();
    QString domain;
    {
        QMutexLocker lock(&m_mutex);
        domain = m_domain;
    }
    if (domain.isEmpty()) {
        emit disconnected(QStringLiteral("Instant messaging domain is empty. Connection will not be established."),
                          true);
        return;
    }
    // No chat engine is built in yet: the connection attempt fails at once,
    // as it does when no chat server answers, and the run ends with that
    // failure (received queued by the session, which finishes a waiting
    // log-in without chat). A run stopped before this point reports nothing.
    if (m_stop || isInterruptionRequested())
        return;
    emit disconnected(tr("Failed to connect."), true);
}
