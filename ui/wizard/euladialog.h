#pragma once

// Qt
#include <QDialog>

/// The end-user agreement; exec() returns Accepted when the user agrees.
class EULADialog final : public QDialog
{
    Q_OBJECT

public:
    explicit EULADialog(QWidget *parent = nullptr);
    ~EULADialog() override;
};
