/*
 * Collects extensions dropped on the window, or a department picked from a list, and asks the chat
 * engine to create a room for them. m_extensions and m_departmentMode hold the state;
 * UpdateWindowContents redraws list, icons and window size from them, so code that changes either
 * one calls it afterwards. OnInvite checks the input, queues createMUC on the engine and ends in
 * FinishStart, which closes or empties the window according to a stored setting. Showing, hiding
 * and docking go through gModuleWindowManager when it exists, with a simple fallback when it
 * doesn't.
 */
#include "ui/chat/mucmoduledialog.h"

#include "core/desktop/cocoainitializer.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/userwidget.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor, so it is null while no dialog exists.
MUCModuleDialog *g_pMUCModuleDialog = nullptr;

namespace {

// Settings key shared by the lock icon and FinishStart. Its readers pass 1 as the default, so a
// profile without the entry closes the window automatically.
const char kAutoCloseKey[] = "autoclose_groupchat_dialog";

bool AutoClose()
{
    return GetSettingsValue(QLatin1String(kAutoCloseKey), 1).toInt() != 0;
}

// Has the window manager place the dialogs again after this one changed size; does nothing while
// there is no manager.
void Redock()
{
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
}

} // namespace

MUCModuleDialog::MUCModuleDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    // Must come first: the connections and updates below dereference widgets that BuildForm
    // creates.
    BuildForm();
    g_pMUCModuleDialog = this;
    connect(BtnInvite, &QPushButton::clicked, this, &MUCModuleDialog::OnInvite);
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(lblDepartments, &QTaveloLabel::clicked, this, &MUCModuleDialog::onShowDepartments);
    connect(lblLockWindow, &QTaveloLabel::clicked, this, &MUCModuleDialog::onLockWindowClicked);
    // Hidden before UpdateWindowContents measures the window, because hidden widgets take no room
    // in the layout's size hint.
    widgetDepartments->hide();
    ShowLockState(GetSettingsValue(QLatin1String(kAutoCloseKey), 1).toInt() == 1);
    UpdateDepartments();
    UpdateWindowContents();
}

MUCModuleDialog::~MUCModuleDialog()
{
    // The check keeps a dialog destroyed late from clearing the pointer to a newer one.
    if (g_pMUCModuleDialog == this)
        g_pMUCModuleDialog = nullptr;
}

void MUCModuleDialog::BuildForm()
{
    setObjectName(QStringLiteral("MUCModuleDialog"));
    setAcceptDrops(true);
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    widgetTop = new QWidget(this);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    widgetTop->setAttribute(Qt::WA_StyledBackground, true);
    widgetTop->setStyleSheet(QStringLiteral("#widgetTop { background-color: #1588C9; }"));
    auto *top = new QHBoxLayout(widgetTop);
    lblLockWindow = new QTaveloLabel(widgetTop);
    lblLockWindow->setObjectName(QStringLiteral("lblLockWindow"));
    lblLockWindow->setFixedSize(18, 18);
    lblLockWindow->setScaledContents(true);
    lblLockWindow->setCursor(Qt::PointingHandCursor);
    top->addWidget(lblLockWindow);
    label_2 = new QLabel(widgetTop);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    top->addWidget(label_2, 1, Qt::AlignCenter);
    lblDepartments = new QTaveloLabel(widgetTop);
    lblDepartments->setObjectName(QStringLiteral("lblDepartments"));
    lblDepartments->setFixedSize(18, 18);
    lblDepartments->setScaledContents(true);
    lblDepartments->setCursor(Qt::PointingHandCursor);
    top->addWidget(lblDepartments);
    layout->addWidget(widgetTop);

    widgetDepartments = new QWidget(this);
    widgetDepartments->setObjectName(QStringLiteral("widgetDepartments"));
    auto *departments = new QVBoxLayout(widgetDepartments);
    cboDepartments = new QComboBox(widgetDepartments);
    cboDepartments->setObjectName(QStringLiteral("cboDepartments"));
    cboDepartments->setFocusPolicy(Qt::NoFocus);
    cboDepartments->setAttribute(Qt::WA_MacShowFocusRect, false);
    departments->addWidget(cboDepartments);
    layout->addWidget(widgetDepartments);

    lblDropIndicator = new QLabel(this);
    lblDropIndicator->setObjectName(QStringLiteral("lblDropIndicator"));
    lblDropIndicator->setAlignment(Qt::AlignCenter);
    lblDropIndicator->setStyleSheet(QStringLiteral("font-size: 17px; font-style: italic; color: #BBBBBB; margin-top: "
                                                   "25px; margin-bottom: 25px;font-weight:100;font-family:%1;")
                                        .arg(QStringLiteral("Helvetica Neue")));
    layout->addWidget(lblDropIndicator);

    listParticipants = new QListWidget(this);
    listParticipants->setObjectName(QStringLiteral("listParticipants"));
    listParticipants->setFrameShape(QFrame::NoFrame);
    listParticipants->setSelectionMode(QAbstractItemView::NoSelection);
    listParticipants->setFocusPolicy(Qt::NoFocus);
    listParticipants->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The same margin is added to the list's fixed height in UpdateWindowContents, so the space
    // for the rows themselves is not reduced by it. Change both together.
    listParticipants->setStyleSheet(QStringLiteral("QListWidget { margin-bottom: %1px; }").arg(kListMargin));
    layout->addWidget(listParticipants);

    widgetButtons = new QWidget(this);
    widgetButtons->setObjectName(QStringLiteral("widgetButtons"));
    auto *buttons = new QHBoxLayout(widgetButtons);
    BtnInvite = new QPushButton(widgetButtons);
    BtnInvite->setObjectName(QStringLiteral("BtnInvite"));
    BtnInvite->setMinimumSize(85, 30);
    BtnInvite->setStyleSheet(QStringLiteral("QPushButton { background-color: #61B729; color: white; }"));
    BtnClose = new QPushButton(widgetButtons);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setMinimumSize(85, 30);
    BtnClose->setStyleSheet(QStringLiteral("QPushButton { background-color: #1588C9; color: white; }"));
    for (QPushButton *button : {BtnInvite, BtnClose}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAttribute(Qt::WA_MacShowFocusRect, false);
        // Without auto-default neither button becomes the dialog's default, so Enter does not
        // start a chat or close the window.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addWidget(widgetButtons);
    RetranslateUi();
}

// Runs at the end of BuildForm and again on a language change, so it may only set texts on widgets
// that already exist.
void MUCModuleDialog::RetranslateUi()
{
    setWindowTitle(tr("Group Chat"));
    label_2->setText(tr("Group Chat"));
    lblDropIndicator->setText(tr("Drop contacts here"));
    BtnInvite->setText(tr("Start"));
    BtnClose->setText(tr("Close"));
}

// Only draws the state; the setting itself is written by onLockWindowClicked.
void MUCModuleDialog::ShowLockState(bool autoClose)
{
    if (autoClose) {
        lblLockWindow->setPixmap(QPixmap(QStringLiteral(":/images3/unlocked_simple.svg")));
        lblLockWindow->setToolTip(tr("Window closes automatically. Click here to toggle this behaviour."));
    } else {
        lblLockWindow->setPixmap(QPixmap(QStringLiteral(":/images3/locked_simple.svg")));
        lblLockWindow->setToolTip(tr("Window does not close automatically. Click here to toggle this behaviour."));
    }
}

void MUCModuleDialog::ConnectSignals()
{
    // The unique connection lets this be called repeatedly without refilling the chooser several
    // times per signal. While there is no server nothing is connected, and a later call is needed.
    if (g_pServer)
        connect(g_pServer, &Server::departmentsLoaded, this, &MUCModuleDialog::UpdateDepartments, Qt::UniqueConnection);
}

// Clearing also drops the current choice, which falls back to the prompt. The prompt has to stay
// at index 0, since OnInvite takes an index of 0 or less as no department chosen.
void MUCModuleDialog::UpdateDepartments()
{
    cboDepartments->clear();
    cboDepartments->addItem(tr("Please select department..."));
    QStringList departments = g_pServer ? g_pServer->GetDepartments() : QStringList();
    // Sorts the local copy by character code, so capitals come before small letters: "Sales"
    // precedes "admin".
    departments.sort(Qt::CaseSensitive);
    for (const QString &department : qAsConst(departments))
        cboDepartments->addItem(department);
}

// Leaves the department chooser's entries and selection alone. The list shown here is hidden again
// by UpdateWindowContents, because no one is chosen any more.
void MUCModuleDialog::Reset()
{
    m_extensions.clear();
    m_departmentMode = false;
    widgetDepartments->hide();
    lblDropIndicator->show();
    listParticipants->show();
    UpdateWindowContents();
}

void MUCModuleDialog::UpdateWindowContents()
{
    // The rows are rebuilt from m_extensions each time, in the order people were added; the list
    // widget itself stores nothing that must survive.
    listParticipants->clear();
    for (const QString &ext : qAsConst(m_extensions)) {
        auto *item = new QListWidgetItem(listParticipants);
        auto *chip = new UserWidget(listParticipants, ext, true);
        item->setSizeHint(QSize(listParticipants->sizeHintForColumn(0), chip->height()));
        listParticipants->setItemWidget(item, chip);
        connect(chip, &UserWidget::onRemove, this, &MUCModuleDialog::OnRemoveUser);
    }
    const int n = m_extensions.size();
    // Rows grow the list up to 300 pixels, then it scrolls. With the margin of 22 the height runs
    // from 22 with no rows to 322 at the limit.
    listParticipants->setFixedHeight(qMin(n * UserWidget::kHeight, kListMaxHeight) + kListMargin);
    listParticipants->setVisible(!m_departmentMode && n > 0);
    if (m_departmentMode) {
        lblDepartments->setPixmap(QPixmap(QStringLiteral(":/images3/module-departments.png")));
        lblDepartments->setToolTip(tr("Click to send message only to selected users"));
    } else {
        lblDepartments->setPixmap(QPixmap(QStringLiteral(":/images3/module-add.png")));
        lblDepartments->setToolTip(tr("Click to send message to an entire department"));
    }
    // The previous call ended with setFixedSize, which would hold adjustSize to the old size. The
    // limits are lifted first, the window shrinks or grows to its contents and is docked again,
    // and then the size is fixed anew.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    Redock();
    setFixedSize(sizeHint());
}

void MUCModuleDialog::onShowDepartments()
{
    // Chosen people stay in m_extensions while department mode is on, so switching back shows them
    // again.
    m_departmentMode = !m_departmentMode;
    widgetDepartments->setVisible(m_departmentMode);
    lblDropIndicator->setVisible(!m_departmentMode);
    listParticipants->setVisible(!m_departmentMode);
    UpdateWindowContents();
}

void MUCModuleDialog::OnRemoveUser(QString number)
{
    // The parameter is a copy, so it stays usable while the rebuild below discards the chip that
    // reported the removal. A number not in the list changes nothing.
    m_extensions.removeAll(number);
    UpdateWindowContents();
    Redock();
}

// May run several times after one drop, once for each well-formed item; each run rebuilds from the
// same list, so repeats give the same result.
void MUCModuleDialog::OnDropUserTimer()
{
    UpdateWindowContents();
    Redock();
}

void MUCModuleDialog::onLockWindowClicked()
{
    if (GetSettingsValue(QLatin1String(kAutoCloseKey), 1).toInt() == 1) {
        SetSettingsValue(QLatin1String(kAutoCloseKey), 0);
        ShowLockState(false);
    } else {
        SetSettingsValue(QLatin1String(kAutoCloseKey), 1);
        ShowLockState(true);
    }
}

// False also when the server object or its chat client does not exist, so a true result means the
// client pointer can be used.
bool MUCModuleDialog::ChatRunning() const
{
    JabberClient *chat = g_pServer ? g_pServer->jabberClient() : nullptr;
    return chat && chat->isRunning();
}

// Failed input checks return early and leave the window as it was. Once they pass, FinishStart
// runs whether or not the chat server is connected, so the selection is given up in both cases.
void MUCModuleDialog::OnInvite()
{
    JabberClient *chat = g_pServer ? g_pServer->jabberClient() : nullptr;
    if (!m_departmentMode) {
        if (m_extensions.isEmpty()) {
            MsgBoxInformation(tr("Please add at least one user into group chat."));
            return;
        }
        if (ChatRunning())
            QMetaObject::invokeMethod(chat, "createMUC", Qt::QueuedConnection, Q_ARG(QStringList, m_extensions));
        else
            MsgBoxInformation(tr("You are not connected to the Chat server."));
        FinishStart();
        return;
    }

    if (cboDepartments->currentIndex() <= 0) {
        MsgBoxInformation(tr("Please select a department."));
        return;
    }
    const QString department = cboDepartments->currentText();
    bool hasMember = false;
    // hasMember tells an empty result apart: a department whose members are all offline gets a
    // different message from one with no members.
    const QStringList online =
        g_pServer ? g_pServer->GetOnlineDepartmentMembers(department, &hasMember) : QStringList();
    if (online.isEmpty()) {
        MsgBoxInformation(hasMember ? tr("There are no online users in the selected department.")
                                    : tr("This department does not have members."));
        return;
    }
    if (g_pChatWindow)
        g_pChatWindow->BringToFront();
    if (ChatRunning()) {
        // Department rooms get a name built from the tenant code and the department, and use the
        // createMUC overload that takes it. The overload for hand-picked people receives only
        // their extensions.
        const QString room =
            ChatWindow::DepartmentRoomName(g_pServer ? g_pServer->GetTenantCode() : QString(), department);
        QMetaObject::invokeMethod(chat, "createMUC", Qt::QueuedConnection, Q_ARG(QString, room),
                                  Q_ARG(QStringList, online));
    } else {
        MsgBoxInformation(tr("You are not connected to the chat server."));
    }
    FinishStart();
}

void MUCModuleDialog::FinishStart()
{
    // close() leads to closeEvent, which informs the window manager or, without one, resets the
    // window there.
    if (AutoClose()) {
        close();
        return;
    }
    Reset();
}

void MUCModuleDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is handled completely here and never reaches the base class, so the manager
        // learns that the window is going away.
        if (gModuleWindowManager)
            gModuleWindowManager->ShowMUCDialog(false);
        else
            hide();
        return;
    }
    QTaveloDialog::keyPressEvent(event);
}

void MUCModuleDialog::closeEvent(QCloseEvent *event)
{
    if (gModuleWindowManager) {
        gModuleWindowManager->ShowMUCDialog(false);
    } else {
        Reset();
    }
    QTaveloDialog::closeEvent(event);
}

void MUCModuleDialog::dragEnterEvent(QDragEnterEvent *event)
{
    // Looks only at the format; whether the text names users is decided in dropEvent.
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        event->acceptProposedAction();
}

void MUCModuleDialog::dropEvent(QDropEvent *event)
{
    if (m_departmentMode)
        return;
    const QStringList items = GetDraggedUsers(event->mimeData());
    for (const QString &item : items) {
        // An item has to split into exactly two parts. "user | 101" gives "user" and "101", and
        // 101 is added unless already present; text without the separator, or with two of them, is
        // skipped. Items of another kind are accepted but add no one.
        const QStringList parts = item.split(QStringLiteral(" | "));
        if (parts.size() != 2)
            continue;
        event->acceptProposedAction();
        if (parts.first() == QLatin1String("user") && !m_extensions.contains(parts.at(1)))
            m_extensions.append(parts.at(1));
        // The rebuild waits 250 ms, so it runs after the drop handler has returned.
        QTimer::singleShot(kDropRefreshMs, this, &MUCModuleDialog::OnDropUserTimer);
    }
}

void MUCModuleDialog::changeEvent(QEvent *event)
{
    // Activation changes arrive on gaining and on losing focus; the isActiveWindow test limits the
    // level change to gaining it.
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow())
        CocoaInitializer::SetModuleDialogNSWindowLevels(true);
    QTaveloDialog::changeEvent(event);
}
