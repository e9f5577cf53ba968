#pragma once

#include "ui/common/qtavelodialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTaveloLabel;
class QWidget;

/// The "Channels" module window: the user picks one of the PBX's departments
/// and broadcasts to it, which opens a group chat (the department's channel
/// room) with every member who is online in chat, the user excepted. The
/// conversation itself takes place in the chat window.
class ChannelsModuleDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    /// The window's fixed size.
    static constexpr int kWidth = 253;
    static constexpr int kHeight = 173;

    explicit ChannelsModuleDialog(QWidget *parent = nullptr);
    ~ChannelsModuleDialog() override;

    /// Refills the department list: "Please select..." and the session's departments, sorted.
    void UpdateChannels();
    /// Selects "Please select..." when the list is not empty.
    void Reset();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QComboBox *departmentSelector() const { return cboChannels; }

public slots:
    /// Opens the channel room of the chosen department with its online members.
    void OnSendMessage();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void RetranslateUi();

    QWidget *widget = nullptr;
    QLabel *label = nullptr;
    QLabel *lblName = nullptr;
    QTaveloLabel *lblAttachDialog = nullptr;
    QComboBox *cboChannels = nullptr;
    QLabel *lblNote = nullptr;
    QPushButton *BtnSendMessage = nullptr;
    QPushButton *BtnClose = nullptr;
};

/// The one channels window (published by its constructor).
extern ChannelsModuleDialog *g_pChannelsModuleWindow;
