#pragma once

// Qt
#include <QObject>

/// The module bar: which modules appear in the contacts panel's bar and in the modules menu.
class ModuleBarManager final : public QObject
{
    Q_OBJECT

public:
    explicit ModuleBarManager(QObject *parent = nullptr);
    ~ModuleBarManager() override;
};

extern ModuleBarManager *g_pModuleBarManager;
