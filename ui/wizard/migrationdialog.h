#pragma once

// Qt
#include <QDialog>

/// The migration assistant for settings of an earlier installation.
class MigrationDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit MigrationDialog(QWidget *parent = nullptr);
    ~MigrationDialog() override;

    /// True when an earlier profile was found to offer.
    bool isMigrationPossible() const { return false; }
};
