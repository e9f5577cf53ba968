#pragma once

#include "ui/common/qtavelodialog.h"

class QComboBox;

/// The department-channel module window.
class ChannelsModuleDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    explicit ChannelsModuleDialog(QWidget *parent = nullptr);
    ~ChannelsModuleDialog() override;

    /// Refills the department selector ("Please select..." and the session's departments).
    void UpdateChannels();
    /// Selects the first entry of the department list when it is not empty.
    void Reset();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QComboBox *departmentSelector() const { return m_departments; }

private:
    QComboBox *m_departments = nullptr;
};

extern ChannelsModuleDialog *g_pChannelsModuleDialog;
