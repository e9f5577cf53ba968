#pragma once

#include "ui/qtavelodialog.h"

class QComboBox;

/// The group-chat module window.
class MUCModuleDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    explicit MUCModuleDialog(QWidget *parent = nullptr);
    ~MUCModuleDialog() override;

    /// Refills the department selector ("Please select department..." and the session's departments).
    void UpdateDepartments();
    /// Clears the invitees and resets the controls.
    void Reset();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QComboBox *departmentSelector() const { return m_departments; }

private:
    QComboBox *m_departments = nullptr;
};

extern MUCModuleDialog *g_pMUCModuleDialog;
