#pragma once

// Qt
#include <QObject>

/// Places the module windows and call windows beside the main window.
class ModuleWindowManager final : public QObject
{
    Q_OBJECT

public:
    explicit ModuleWindowManager(QObject *parent = nullptr);
    ~ModuleWindowManager() override;
};

extern ModuleWindowManager *gModuleWindowManager;
