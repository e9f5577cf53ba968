#pragma once

// Qt
#include <QObject>

/// Desktop notices for call events.
class CallEventHandler final : public QObject
{
    Q_OBJECT

public:
    explicit CallEventHandler(QObject *parent = nullptr);
    ~CallEventHandler() override;
};

extern CallEventHandler *g_CallEventHandler;
