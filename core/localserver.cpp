/*
 * Works out the socket path; the server class only constructs and destroys itself.
 */
#include "core/localserver.h"

// Qt
#include <QDir>

// POSIX
#include <unistd.h>

QString LocalServerPath()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + QLatin1String(LOCAL_SERVER_NAME);
    // The temporary folder is shared between users, so the user id keeps names apart:
    // tavelo_ipc_server-1000.
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(LOCAL_SERVER_NAME) + QLatin1Char('-') +
           QString::number(::getuid());
}

LocalServer::LocalServer(QObject *parent)
    : QObject(parent)
{
}

LocalServer::~LocalServer() = default;
