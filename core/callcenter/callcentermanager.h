#pragma once

// Qt
#include <QObject>

/// The call-centre model: queues, queue calls and agents.
class CallCenterManager final : public QObject
{
    Q_OBJECT

public:
    explicit CallCenterManager(QObject *parent = nullptr);
    ~CallCenterManager() override;
};

extern CallCenterManager *g_CallCenterManager;
