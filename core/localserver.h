#pragma once

// Qt
#include <QObject>
#include <QString>

/// Name of the local IPC socket of the running client.
inline const char *const LOCAL_SERVER_NAME = "tavelo_ipc_server";

/// Full path of the per-user socket: "$XDG_RUNTIME_DIR/tavelo_ipc_server", or a
/// per-user name in the temporary folder when no runtime folder is set.
QString LocalServerPath();

/// The local IPC server that answers second instances and plug-ins.
class LocalServer final : public QObject
{
    Q_OBJECT

public:
    explicit LocalServer(QObject *parent = nullptr);
    ~LocalServer() override;
};
