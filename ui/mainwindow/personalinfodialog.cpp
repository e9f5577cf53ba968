/*
 * Shows a contact card with picture, name, number, e-mail, department, status and logged-in
 * devices. The constructor builds an empty card, and SetContactInfo then fills it, either from the
 * server's user object and the profile settings for the own user or from its arguments for
 * somebody else. On the own card, clicks on the picture and the status lead to editing, and m_own
 * guards those handlers. m_picture keeps the unmasked image, and ShowPicture draws the label from
 * it after each change. The server, avatar manager and contacts panel are reached through global
 * pointers that are tested for null before use.
 */
#include "ui/mainwindow/personalinfodialog.h"

#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "ui/common/imageloader.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/avatarmanager.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/avatardialog.h"

// Qt
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// ---------------------------------------------------------------------------
// The avatar manager's, the avatar editor's and the contacts panel's part of
// the card.
namespace avatars {

/// The own avatar file on disk; empty when the own user has none.
QString GetOurAvatarPath()
{
    return AvatarDialog::OwnAvatarPath();
}

QString GetImageFilters()
{
    return AvatarManager::GetImageFilters();
}

/// The avatar editor: true when the user accepted the (possibly edited) picture.
bool EditAvatar(QWidget *parent, QImage &picture)
{
    // The card keeps the crop itself; the editor does not store it.
    AvatarDialog editor(parent, false);
    // The picture is handed over before exec() so that the editor opens with it. The result is
    // written back only after acceptance.
    editor.EditImage(picture);
    if (editor.exec() != QDialog::Accepted)
        return false;
    picture = editor.GetPixmap().toImage();
    return true;
}

/// Stores the picture as the own avatar and uploads it to the PBX.
void ChangeAvatar(const QImage &picture)
{
    // Without an avatar manager the call does nothing and reports nothing to the caller.
    if (g_pAvatarManager)
        g_pAvatarManager->ChangeAvatar(QPixmap::fromImage(picture));
}

/// Refreshes the personal message in the panel's header.
void UpdatePersonalMessage()
{
    if (g_pContactsView)
        g_pContactsView->UpdatePersonalMessage();
}

} // namespace avatars

/// The client types of the device list: the word shown and the icon.
struct DeviceKind {
    // Already translated when stored, so a row keeps its language until the list is filled again.
    QString word;
    // Qt resource path; empty for an unknown type, in which case FillDevices sets no icon.
    QString icon;
};

// The type is compared exactly, including case. A new client type needs a branch here, and also
// one in FillDevices if it is to be sorted to the top.
DeviceKind deviceKind(const QString &type)
{
    if (type == QLatin1String("tavelo2"))
        return {QObject::tr("Desktop"), QStringLiteral(":/images3/desktop.png")};
    if (type == QLatin1String("tavelo_android"))
        return {QObject::tr("Android"), QStringLiteral(":/images3/android.png")};
    if (type == QLatin1String("tavelo_ios"))
        return {QObject::tr("iOS"), QStringLiteral(":/images3/android.png")};
    // An unknown type is still listed: both strings are empty, so its row has no icon and no word
    // before the bracket.
    return {};
}

// The hand cursor is only a hint. The clicked signal is connected in SetContactInfo, for the own
// card, and the cursor is set back to an arrow for other contacts.
QTaveloLabel *clickableLabel(QWidget *parent, const char *name)
{
    auto *label = new QTaveloLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

PersonalInfoDialog::PersonalInfoDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PersonalInfoDialog"));
    // Equal minimum and maximum fix the width at 360, so the adjustSize() in SetContactInfo can
    // change only the height.
    setMinimumWidth(360);
    setMaximumWidth(360);
    resize(360, 513);
    // The font_family marker is a style sheet comment that the end of the constructor replaces
    // with a font name. Changing its spelling here without changing it there would leave the font
    // unset.
    setStyleSheet(QStringLiteral("#PersonalInfoDialog{background-color:white;} QWidget{font-family:/*font_family*/;}\n"
                                 "QInputDialog {background-color: white;}"));

    auto *widgetAvatar = new QWidget(this);
    widgetAvatar->setObjectName(QStringLiteral("widgetAvatar"));
    auto *avatarLayout = new QVBoxLayout(widgetAvatar);
    avatarLayout->setSpacing(8);
    avatarLayout->setContentsMargins(0, 20, 0, 0);
    lblAvatar = clickableLabel(widgetAvatar, "lblAvatar");
    lblAvatar->setFixedSize(100, 100);
    lblAvatar->setFrameShape(QFrame::Box);
    // Any picture is stretched to the fixed 100 by 100 label, whatever its own size, so a picture
    // that is not square appears distorted.
    lblAvatar->setScaledContents(true);
    lblAvatar->setAlignment(Qt::AlignCenter);
    avatarLayout->addWidget(lblAvatar, 0, Qt::AlignHCenter);
    lblName = new QLabel(widgetAvatar);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setStyleSheet(QStringLiteral("font-size: 19px; color: #1588C9; font-weight: 200;"));
    lblName->setAlignment(Qt::AlignCenter);
    lblNumber = new QLabel(widgetAvatar);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    lblNumber->setStyleSheet(QStringLiteral("font-size: 17px; color: #1588C9; font-weight: 200;"));
    lblNumber->setAlignment(Qt::AlignCenter);
    avatarLayout->addWidget(lblName);
    avatarLayout->addWidget(lblNumber);

    auto *details = new QWidget(this);
    details->setObjectName(QStringLiteral("widget_3"));
    auto *grid = new QGridLayout(details);
    grid->setContentsMargins(25, 20, 10, 20);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(7);
    m_emailTitle = new QLabel(details);
    m_emailTitle->setObjectName(QStringLiteral("label_4"));
    lblEmail = new QLabel(details);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    // The address is set as an anchor element, and rich text makes it clickable.
    lblEmail->setTextFormat(Qt::RichText);
    m_departmentTitle = new QLabel(details);
    m_departmentTitle->setObjectName(QStringLiteral("label_5"));
    lblDepartment = new QLabel(details);
    lblDepartment->setObjectName(QStringLiteral("lblDepartment"));
    lblDepartment->setWordWrap(true);
    label = clickableLabel(details, "label");
    txtPersonalMessage = clickableLabel(details, "txtPersonalMessage");
    txtPersonalMessage->setWordWrap(true);
    // A status is free text. Plain text format shows something like "<b>hi</b>" literally instead
    // of rendering it.
    txtPersonalMessage->setTextFormat(Qt::PlainText);
    // The loop deduces its type from the braced list, which needs one common element type. The
    // casts turn the QTaveloLabel pointers into QLabel pointers.
    for (QLabel *text : {static_cast<QLabel *>(m_emailTitle), lblEmail, m_departmentTitle, lblDepartment,
                         static_cast<QLabel *>(label), static_cast<QLabel *>(txtPersonalMessage)})
        text->setStyleSheet(QStringLiteral("font-size: 13px;"));
    grid->addWidget(m_emailTitle, 0, 0);
    grid->addWidget(lblEmail, 0, 1);
    grid->addWidget(m_departmentTitle, 1, 0);
    grid->addWidget(lblDepartment, 1, 1);
    grid->addWidget(label, 2, 0);
    grid->addWidget(txtPersonalMessage, 2, 1);

    auto *heading = new QWidget(this);
    heading->setObjectName(QStringLiteral("widget_4"));
    heading->setFixedHeight(35);
    heading->setStyleSheet(QStringLiteral("background-color: #1588C9;"));
    m_devicesTitle = new QLabel(heading);
    m_devicesTitle->setObjectName(QStringLiteral("label_2"));
    m_devicesTitle->setStyleSheet(QStringLiteral("font-size: 15px; color: white; font-weight: 200;"));
    m_devicesTitle->setAlignment(Qt::AlignCenter);
    auto *headingLayout = new QVBoxLayout(heading);
    headingLayout->addWidget(m_devicesTitle);

    auto *devices = new QWidget(this);
    devices->setObjectName(QStringLiteral("widget"));
    auto *devicesLayout = new QVBoxLayout(devices);
    devicesLayout->setContentsMargins(20, 10, 10, 5);
    treeDevices = new QTreeWidget(devices);
    treeDevices->setObjectName(QStringLiteral("treeDevices"));
    treeDevices->setFrameShape(QFrame::NoFrame);
    // The tree serves as a flat display list: no selection, no header, no expanding. Column 0
    // holds the icon, column 1 the text.
    treeDevices->setSelectionMode(QAbstractItemView::NoSelection);
    treeDevices->setHeaderHidden(true);
    treeDevices->setColumnCount(2);
    treeDevices->setColumnWidth(0, 60);
    treeDevices->setIconSize(QSize(35, 30));
    treeDevices->setIndentation(20);
    treeDevices->setRootIsDecorated(false);
    treeDevices->setItemsExpandable(false);
    treeDevices->setStyleSheet(QStringLiteral("QTreeWidget{font-size: 13px; color: #292727; background: white;} "
                                              "QTreeWidget::item{height: 40px;}"));
    // Lets the size hint follow the rows, so that adjustSize() can fit the card to the number of
    // devices.
    treeDevices->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    devicesLayout->addWidget(treeDevices);

    // Stands in for the device list when that is empty; FillDevices shows exactly one of the two.
    widgetDeviceMsg = new QWidget(this);
    widgetDeviceMsg->setObjectName(QStringLiteral("widgetDeviceMsg"));
    widgetDeviceMsg->setMinimumHeight(40);
    m_noDevices = new QLabel(widgetDeviceMsg);
    m_noDevices->setObjectName(QStringLiteral("lblDevicesMsgs"));
    m_noDevices->setAlignment(Qt::AlignCenter);
    auto *noDevicesLayout = new QVBoxLayout(widgetDeviceMsg);
    noDevicesLayout->addWidget(m_noDevices);

    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("widget_5"));
    auto *buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 25, 20, 15);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, buttons);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setCursor(Qt::PointingHandCursor);
    buttonBox->setStyleSheet(QStringLiteral("QPushButton{background-color: #1588C9; border: none; color: white; "
                                            "font-size: 13px; border-radius: 12px; min-width: 70px; "
                                            "min-height: 26px;}"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The Close button has the reject role, so pressing it ends the dialog through reject().
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttonsLayout->addWidget(buttonBox);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widgetAvatar);
    layout->addWidget(details);
    layout->addWidget(heading);
    layout->addWidget(devices);
    layout->addWidget(widgetDeviceMsg);
    layout->addWidget(buttons);
    // Needs the labels to exist. The status label is still empty at this point and so receives
    // "Not set".
    retranslateUi();

    // QLabel emits linkActivated because opening external links by itself is off by default.
    connect(lblEmail, &QLabel::linkActivated, this, &PersonalInfoDialog::OnEmailClicked);
    txtPersonalMessage->setFocusPolicy(Qt::NoFocus);
    treeDevices->setFocusPolicy(Qt::NoFocus);
    // Hidden until FillDevices knows whether there are devices.
    widgetDeviceMsg->hide();
    // The design's font is not on every desktop: the system font stands in.
    setStyleSheet(styleSheet().replace(QLatin1String("/*font_family*/"), QLatin1String("Helvetica Neue")));
    // This signal is how a card that is already open learns of the default picture. A card created
    // while there is no server never gets the connection.
    if (g_pServer)
        connect(g_pServer, &Server::setDefaultAvatar, this, &PersonalInfoDialog::onSetDefaultPicture);
}

// The widgets are children of the dialog, so Qt deletes them with it.
PersonalInfoDialog::~PersonalInfoDialog() = default;

// Runs at construction and on each language change, so it must not wipe contact data that is
// already shown.
void PersonalInfoDialog::retranslateUi()
{
    setWindowTitle(m_other ? tr("Contact information") : tr("Personal Information"));
    // Another contact's card cannot be edited. Skipping the tooltips keeps a language change from
    // bringing back the hints that SetContactInfo removed.
    if (!m_other) {
        lblAvatar->setToolTip(tr("Change my picture"));
        label->setToolTip(tr("Change personal message"));
        txtPersonalMessage->setToolTip(tr("Change personal message"));
    }
    m_emailTitle->setText(tr("E-mail:"));
    m_departmentTitle->setText(tr("Department:"));
    label->setText(tr("Status:"));
    // Only an empty label gets the placeholder; a status already on display stays.
    if (txtPersonalMessage->text().isEmpty())
        txtPersonalMessage->setText(tr("Not set"));
    m_devicesTitle->setText(tr("Currently logged devices"));
    m_noDevices->setText(tr("No devices"));
}

// Qt delivers LanguageChange when a translator is installed or removed, which lets an open card
// switch language in place.
void PersonalInfoDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

// The mask is applied to a pixmap copy, so m_picture stays uncropped by the circle for the editor
// and the upload. A null image skips the mask and leaves the label without a picture.
void PersonalInfoDialog::ShowPicture()
{
    QPixmap masked = QPixmap::fromImage(m_picture);
    if (!masked.isNull())
        addCircleMask(masked);
    lblAvatar->setPixmap(masked);
}

// For the own user the remaining arguments are ignored and replaced by current data. Both early
// returns in that branch, for an unreadable avatar file and for a missing user, come before any
// label is written.
void PersonalInfoDialog::SetContactInfo(bool own, QPixmap picture, QString name, QString extension, QString email,
                                        QString departments, QString message)
{
    m_own = own;
    if (own) {
        // Unique connections keep a second call for the own user from connecting again, which
        // would make one click open the dialog twice. This works with member functions but not
        // with lambdas.
        connect(lblAvatar, &QTaveloLabel::clicked, this, &PersonalInfoDialog::OnAvatarClicked, Qt::UniqueConnection);
        connect(txtPersonalMessage, &QTaveloLabel::clicked, this, &PersonalInfoDialog::onPersonalMsgLblClicked,
                Qt::UniqueConnection);
        connect(label, &QTaveloLabel::clicked, this, &PersonalInfoDialog::onPersonalMsgLblClicked,
                Qt::UniqueConnection);
        const QString path = avatars::GetOurAvatarPath();
        QImage loaded;
        // No path means no own avatar and selects the stock picture. A path whose file cannot be
        // loaded is an error instead.
        if (path.isEmpty()) {
            loaded = ImageLoader::ImageAvatarUnknown;
        } else if (!loaded.load(path)) {
            MsgBoxError(tr("Failed to load image."), QMessageBox::Ok, displayName());
            return;
        }
        m_picture = loaded;
        picture = QPixmap::fromImage(loaded);
        const User *user = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
        if (!user)
            return;
        name = user->GetName(false);
        extension = user->GetExtension();
        // The departments "Sales" and "Support" become "Sales, Support"; an empty list gives an
        // empty string, shown further down as "None".
        departments = user->GetDepartments().join(QStringLiteral(", "));
        email = user->GetEmail();
        // The own status comes from the local profile settings, under the key that
        // onPersonalMsgLblClicked writes.
        message = GetProfileSettingsValue(QStringLiteral("personal_message"), QString()).toString();
        // g_pServer needs no test here, because a non-null user can only have come from it.
        if (g_pServer->isFeatureDisabled(Server::FeatureChat)) {
            label->hide();
            txtPersonalMessage->hide();
            lblDepartment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        }
    } else {
        // Remembered for retranslateUi, which picks the window title and tooltips by it.
        m_other = true;
        setWindowTitle(tr("Contact information"));
        // Takes back the tooltips and hand cursors the constructor gave these labels, as clicks
        // lead nowhere on this card.
        for (QTaveloLabel *plain : {lblAvatar, label, txtPersonalMessage}) {
            plain->setToolTip(QString());
            plain->setCursor(Qt::ArrowCursor);
        }
        m_picture = picture.toImage();
    }
    ShowPicture();
    lblName->setText(name);
    lblNumber->setText(extension);
    // The PBX's address is text, not markup.
    const QString escaped = email.toHtmlEscaped();
    // Both %1 receive the escaped address. A quote in it becomes &quot; and so cannot end the href
    // attribute early, and "a&b" is displayed as "a&b".
    lblEmail->setText(QStringLiteral("<a href=\"%1\" style='color:black;text-decoration:none;'>%1</a>").arg(escaped));
    lblDepartment->setText(departments.isEmpty() ? tr("None") : departments);
    FillDevices(extension);
    txtPersonalMessage->setText(message.isEmpty() ? tr("Not set") : message);
    // Comes last because the texts, the hidden status row and the device rows all affect the
    // height.
    adjustSize();
}

// Lists the clients whose user name equals the extension. Without a server the list is empty and
// "No devices" appears.
void PersonalInfoDialog::FillDevices(const QString &extension)
{
    // Also deletes the old rows, so filling again does not add duplicates.
    treeDevices->clear();
    const QList<QNProxyClient *> clients = g_pServer ? g_pServer->GetQNProxyClients() : QList<QNProxyClient *>();
    int rows = 0;
    for (const QNProxyClient *client : clients) {
        if (client->GetUsername() != extension)
            continue;
        const DeviceKind kind = deviceKind(client->GetType());
        // With the name "Client" and build "120" the description is "Client, Build: 120", and a
        // desktop row reads "Desktop (Client, Build: 120)". The two-argument arg() substitutes in
        // one pass, so a %2 inside a client name stays as it is.
        const QString description = client->GetBuildNumber().isEmpty()
                                        ? client->GetName()
                                        : tr("%1, Build: %2").arg(client->GetName(), client->GetBuildNumber());
        // Created without a parent; the insert or add below hands it to the tree. Desktop rows go
        // in at position 0, the rest at the end: desktop A, Android B, desktop C end up as C, A,
        // B.
        auto *row = new QTreeWidgetItem;
        if (!kind.icon.isEmpty())
            row->setIcon(0, QIcon(kind.icon));
        row->setText(1, QStringLiteral("%1 (%2)").arg(kind.word, description));
        // Desktop clients first, the latest of them at the very top.
        if (client->GetType() == QLatin1String("tavelo2"))
            treeDevices->insertTopLevelItem(0, row);
        else
            treeDevices->addTopLevelItem(row);
        ++rows;
    }
    treeDevices->setVisible(rows > 0);
    widgetDeviceMsg->setVisible(rows == 0);
}

// The link is the href built in SetContactInfo, which is the bare address without a "mailto:"
// prefix.
void PersonalInfoDialog::OnEmailClicked(const QString &link)
{
    SendEmailUsingDefaultClient(link);
}

void PersonalInfoDialog::OnAvatarClicked()
{
    // The click connection survives a later SetContactInfo call for another contact, so the flag
    // has to be tested at each click.
    if (!m_own)
        return;
    const User *user = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    if (!user)
        return;
    // An own avatar offers the choice between changing and resetting. With an empty hash there is
    // nothing to reset, and the file dialog opens directly.
    if (!user->GetAvatarHash().isEmpty()) {
        QMessageBox box(QMessageBox::Question, displayName(), tr("Update your avatar"));
        QPushButton *change = box.addButton(tr("Change Avatar"), QMessageBox::AcceptRole);
        QPushButton *reset = box.addButton(tr("Reset to default avatar"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(change);
        // Escape counts as Cancel, so clickedButton() then matches neither reset nor change and
        // the method ends below.
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == reset) {
            // Resetting requires protocol version 5.3 or later; an older server gets a message
            // instead of a command. The pointer is tested again because exec() ran an event loop
            // in the meantime.
            if (g_pServer && g_pServer->GetQNProxyProtocolVersion() >= 5.3)
                onResetAvatar();
            else
                MsgBoxError(tr("Your server does not support 'Reset to default avatar' feature. Please contact your "
                               "Administrator."),
                            QMessageBox::Ok, displayName());
            return;
        }
        if (box.clickedButton() != change)
            return;
    }
    const QString file = QFileDialog::getOpenFileName(this, tr("Open File"), QString(), avatars::GetImageFilters());
    if (file.isEmpty())
        return;
    // Loaded into a local first, so an unreadable file leaves m_picture as it was.
    QImage chosen;
    if (!chosen.load(file)) {
        MsgBoxError(tr("Failed to load image."), QMessageBox::Ok, displayName());
        return;
    }
    m_picture = chosen;
    if (!avatars::EditAvatar(this, m_picture))
        return;
    // Reached only when the editor was accepted; the label is redrawn before the picture goes to
    // the avatar manager.
    ShowPicture();
    avatars::ChangeAvatar(m_picture);
}

// Sends the request and returns without touching the card. The picture changes in
// onSetDefaultPicture, once the server object emits setDefaultAvatar.
void PersonalInfoDialog::onResetAvatar()
{
    if (!g_pServer)
        return;
    QVariantMap command;
    command.insert(QStringLiteral("action"), QStringLiteral("cmd_set_avatar"));
    command.insert(QStringLiteral("actionid"), QStringLiteral("reset_avatar"));
    command.insert(QStringLiteral("format"), QStringLiteral("reset-avatar"));
    command.insert(QStringLiteral("data"), QString(""));
    g_pServer->SendCommand(command);
}

void PersonalInfoDialog::onSetDefaultPicture()
{
    // The signal concerns the own avatar but is connected for every card, so a card showing
    // someone else must ignore it.
    if (!m_own)
        return;
    m_picture = ImageLoader::ImageAvatarUnknown;
    ShowPicture();
}

void PersonalInfoDialog::onPersonalMsgLblClicked()
{
    // As with the avatar, the click connections can outlive a switch to another contact.
    if (!m_own)
        return;
    QInputDialog input(this);
    input.setWindowTitle(tr("Personal message"));
    input.setLabelText(tr("Enter status:"));
    // The field starts empty rather than with the current status, so confirming at once sets an
    // empty message, displayed as "Not set".
    input.setTextValue(QString());
    input.adjustSize();
    // Widens the box to 250 and keeps the height that adjustSize() worked out.
    input.resize(250, input.height());
    if (input.exec() != QDialog::Accepted)
        return;
    const QString message = input.textValue();
    txtPersonalMessage->setText(message.isEmpty() ? tr("Not set") : message);
    // With no server or with chat disabled, the message is neither sent nor saved to the profile.
    if (!g_pServer || g_pServer->isFeatureDisabled(Server::FeatureChat))
        return;
    JabberClient *chat = g_pServer->jabberClient();
    if (!chat || !chat->isRunning()) {
        MsgBoxInformation(tr("Your account is not connected to the Chat server."), QMessageBox::Ok, displayName());
        return;
    }
    // The queued call runs in the chat object's own thread, with the message copied into the
    // event. The slot is found by name at run time, so renaming it would still compile but the
    // call would fail.
    QMetaObject::invokeMethod(chat, "setPersonalMessage", Qt::QueuedConnection, Q_ARG(QString, message));
    // Saved only after the chat client was found running; SetContactInfo reads this value the next
    // time the own card is filled.
    SetProfileSettingsValue(QStringLiteral("personal_message"), message);
    avatars::UpdatePersonalMessage();
}
