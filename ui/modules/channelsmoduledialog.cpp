/*
 * Shows a small fixed-size window in which the user picks a department and opens a chat room with
 * its online members. The department list comes from g_pServer: ConnectSignals links its
 * departmentsLoaded signal to UpdateChannels, which refills the selector with a prompt at index 0.
 * OnSendMessage relies on that index, checks the choice and the members, and queues the room's
 * creation on the chat client. Closing, by button, Escape or after sending, goes through
 * gModuleWindowManager when there is one.
 */
#include "ui/modules/channelsmoduledialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

ChannelsModuleDialog *g_pChannelsModuleWindow = nullptr;

namespace {

// Without focus and autoDefault the button answers to the mouse but not to Enter, and key presses
// stay with the dialog, whose keyPressEvent looks for Escape.
QPushButton *NewButton(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setAttribute(Qt::WA_MacShowFocusRect, false);
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: 11px; }"));
    return button;
}

} // namespace

ChannelsModuleDialog::ChannelsModuleDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    BuildForm();
    g_pChannelsModuleWindow = this;
    lblAttachDialog->setToolTip(tr("Attach to %1 window").arg(QLatin1String(tavelo::kDisplayName)));
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(BtnSendMessage, &QPushButton::clicked, this, &ChannelsModuleDialog::OnSendMessage);
    connect(lblAttachDialog, &QTaveloLabel::clicked, this, &QTaveloDialog::OnAttachDialogClicked);
    setFixedSize(kWidth, kHeight);
}

ChannelsModuleDialog::~ChannelsModuleDialog()
{
    // Cleared only while it still points here, so destroying an older window does not unpublish a
    // newer one.
    if (g_pChannelsModuleWindow == this)
        g_pChannelsModuleWindow = nullptr;
}

void ChannelsModuleDialog::BuildForm()
{
    // A form of fixed positions.
    setObjectName(QStringLiteral("ChannelsModuleDialog"));
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(0, 0, kWidth, 40);
    widget->setAttribute(Qt::WA_StyledBackground, true);
    widget->setStyleSheet(QStringLiteral("#widget { background-color: #EFEFEE; }"));
    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 8, 24, 24);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(QStringLiteral(":/images2/channels_new.png")));
    lblName = new QLabel(widget);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setGeometry(42, 8, 160, 24);
    lblName->setStyleSheet(QStringLiteral("font-size: 15px;"));
    lblAttachDialog = new QTaveloLabel(widget);
    lblAttachDialog->setObjectName(QStringLiteral("lblAttachDialog"));
    lblAttachDialog->setGeometry(kWidth - 26, 10, 16, 20);
    lblAttachDialog->setMaximumSize(16, 20);
    lblAttachDialog->setCursor(Qt::PointingHandCursor);
    lblAttachDialog->setPixmap(QPixmap(QStringLiteral(":/images2/attach_new.png")));

    cboChannels = new QComboBox(this);
    cboChannels->setObjectName(QStringLiteral("cboChannels"));
    cboChannels->setGeometry(10, 52, kWidth - 20, 26);
    cboChannels->setStyleSheet(QStringLiteral("font-size: 11px;"));
    cboChannels->setFocusPolicy(Qt::NoFocus);
    cboChannels->setAttribute(Qt::WA_MacShowFocusRect, false);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setGeometry(4, 82, kWidth - 8, 26);
    lblNote->setAlignment(Qt::AlignCenter);
    lblNote->setWordWrap(true);
    lblNote->setStyleSheet(QStringLiteral("font-size: 12px; color: #424242;"));
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(10, 112, kWidth - 20, 3);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    BtnSendMessage = NewButton(this, "BtnSendMessage", QRect(10, 129, 128, 30));
    // Starts 10 pixels after the send button, which ends at 138, and is 253 - 158 = 95 wide, so it
    // ends at 243 like the selector above.
    BtnClose = NewButton(this, "BtnClose", QRect(148, 129, kWidth - 158, 30));
    RetranslateUi();
}

void ChannelsModuleDialog::RetranslateUi()
{
    setWindowTitle(tr("Channels"));
    lblName->setText(tr("Channels"));
    lblNote->setText(tr("BROADCAST MESSAGE TO DEPARTMENT"));
    BtnSendMessage->setText(tr("SEND MESSAGE"));
    BtnClose->setText(tr("CLOSE"));
}

// With a unique connection a repeated call adds nothing: the slot still runs once per signal.
// Without a server nothing is connected, so the call has to come after g_pServer is set.
void ChannelsModuleDialog::ConnectSignals()
{
    if (g_pServer)
        connect(g_pServer, &Server::departmentsLoaded, this, &ChannelsModuleDialog::UpdateChannels,
                Qt::UniqueConnection);
}

void ChannelsModuleDialog::UpdateChannels()
{
    QStringList departments = g_pServer ? g_pServer->GetDepartments() : QStringList();
    // Compares by character code, so capitals come first: "Sales" stands before "accounts".
    departments.sort(Qt::CaseSensitive);
    // Emptying the list drops the user's choice; the first item added to an empty combo box
    // becomes current, so each refill ends on the prompt.
    cboChannels->clear();
    cboChannels->addItem(tr("Please select..."));
    cboChannels->addItems(departments);
}

void ChannelsModuleDialog::Reset()
{
    if (cboChannels->count() > 0)
        cboChannels->setCurrentIndex(0);
}

void ChannelsModuleDialog::OnSendMessage()
{
    // Covers both the prompt at 0 and an empty list, where the index is -1.
    if (cboChannels->currentIndex() <= 0) {
        MsgBoxInformation(tr("Please select the channel first."));
        return;
    }
    const QString department = cboChannels->currentText();
    // Filled in by the member query and read only when no one is returned, to choose between the
    // two messages.
    bool otherMember = false;
    const QStringList members =
        g_pServer ? g_pServer->GetOnlineDepartmentMembers(department, &otherMember) : QStringList();
    if (members.isEmpty()) {
        MsgBoxInformation(otherMember ? tr("There are no online users on this channel.")
                                      : tr("This channel does not have members."));
        return;
    }
    if (g_pChatWindow)
        g_pChatWindow->BringToFront();
    JabberClient *chat = g_pServer ? g_pServer->jabberClient() : nullptr;
    if (chat && chat->isRunning()) {
        // Queued, so the slot runs later in the event loop of the thread that owns the client,
        // with copies of the arguments, and no result comes back here. g_pServer is set in this
        // branch, as chat came from it.
        QMetaObject::invokeMethod(chat, "createMUC", Qt::QueuedConnection,
                                  Q_ARG(QString, ChatWindow::DepartmentRoomName(g_pServer->GetTenantCode(), department)),
                                  Q_ARG(QStringList, members));
    } else {
        MsgBoxInformation(tr("You are not connected to the chat server."));
    }
    // Reached with or without a chat connection; only the two early returns leave the window open.
    close();
}

void ChannelsModuleDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QTaveloDialog::keyPressEvent(event);
        return;
    }
    if (gModuleWindowManager)
        gModuleWindowManager->ShowChannelsDialog(false);
    else
        hide();
}

void ChannelsModuleDialog::closeEvent(QCloseEvent *event)
{
    if (gModuleWindowManager)
        gModuleWindowManager->ShowChannelsDialog(false);
    event->accept();
}

void ChannelsModuleDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        // RetranslateUi does not cover this tool tip, so it is set again here as in the
        // constructor.
        lblAttachDialog->setToolTip(tr("Attach to %1 window").arg(QLatin1String(tavelo::kDisplayName)));
    }
    QTaveloDialog::changeEvent(event);
}
