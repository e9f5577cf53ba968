// The non-call actions on the selected person of the contacts page: chat,
// send file, nudge, group chat, chat history, subscription, e-mail, fax,
// the information card, alias, block and hide, and a CRM contact's page.

#include "ui/contacts/contactsview.h"

#include "core/contacts/contact.h"
#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/selectboxdialog.h"
#include "ui/contacts/addcontactdialog.h"
#include "ui/contacts/contactmenurules.h"
#include "ui/contacts/qtavelotreeitem.h"
#include "ui/contacts/sendcontactdialog.h"
#include "ui/fax/sendfaxdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/personalinfodialog.h"

// Qt
#include <QAction>
#include <QInputDialog>
#include <QMessageBox>
#include <QTreeWidget>

namespace {

// Folds three cases into one null result: no server object, no chat client, and a client that is
// not running. Callers need a single test before they queue work on it. The pointer belongs to the
// server side, so it is not to be deleted here.
JabberClient *RunningChat()
{
    JabberClient *chat = g_pServer ? g_pServer->jabberClient() : nullptr;
    return chat && chat->isRunning() ? chat : nullptr;
}

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// A free function has no tr(), so the context "ContactsView" is spelled out to let the text be
// found among that class's translations.
void NotConnected()
{
    MsgBoxInformation(QCoreApplication::translate("ContactsView", "Your account is not connected to the Chat server."),
                      QMessageBox::Ok, DisplayName());
}

} // namespace

// Returns true for every answer but No. The box runs its own event loop, so users, contacts and
// rows may go away before it returns; callers keep the extension and look the person up again.
bool ContactsView::AskPanel(const QString &question)
{
    return QMessageBox::question(this, DisplayName(), question, QMessageBox::Yes | QMessageBox::No) !=
           QMessageBox::No;
}

// Collects the selected people from whichever view is active. The grid keeps ids, which are
// resolved through the server, and an id without a user is dropped. The list view takes only user
// rows, so selected contacts or other rows are left out. The result may be empty and its pointers
// are borrowed, so don't hold them across a modal box.
QList<User *> ContactsView::SelectedUsers() const
{
    QList<User *> users;
    if (IsGridViewActive()) {
        for (const QString &id : m_selection) {
            if (User *user = g_pServer ? g_pServer->FindUser(id) : nullptr)
                users.append(user);
        }
        return users;
    }
    QTreeWidget *list = FindSelectedTree();
    if (!list)
        return users;
    for (QTreeWidgetItem *item : list->selectedItems()) {
        // The cast gives null for a row of another class, which the next test filters out along
        // with non-user rows.
        auto *row = dynamic_cast<QTaveloTreeItem *>(item);
        if (row && row->GetItemType() == QTaveloTreeItem::UserItem && row->GetUser())
            users.append(row->GetUser());
    }
    return users;
}

// ---------------------------------------------------------------------------
// Chat

void ContactsView::StartChat(User *user)
{
    // Null is accepted, which lets StartChatWithExtension pass on a failed lookup unchecked;
    // nothing happens then.
    if (!user)
        return;
    // An open conversation shows also while the chat connection is down.
    if (g_pChatWindow && g_pChatWindow->SelectConversation(user->GetExtension(), false))
        return;
    // The call is queued by method name: the string and argument types must match an invokable
    // method of the client, as the compiler does not check them. The extension is copied into the
    // event, so the user may vanish before it runs.
    if (JabberClient *chat = RunningChat())
        QMetaObject::invokeMethod(chat, "startNewMessageSession", Qt::QueuedConnection,
                                  Q_ARG(QString, user->GetExtension()));
    else
        NotConnected();
}

void ContactsView::StartChatWithExtension(const QString &extension)
{
    StartChat(g_pServer ? g_pServer->FindUser(extension) : nullptr);
}

void ContactsView::OnStartChatSession()
{
    using R = ContactMenuRules;
    // One slot serves three menu actions and tells them apart by the sender. A sender that is
    // neither the send-file nor the nudge action means a plain chat.
    QObject *source = sender();
    const bool sendFile = source == m_menuActions.value(R::SendFile);
    const bool nudge = source == m_menuActions.value(R::AskForAttention);
    JabberClient *chat = RunningChat();
    if (!chat) {
        NotConnected();
        return;
    }
    User *user = FindSelectedUser();
    if (!user)
        return;
    const QString extension = user->GetExtension();
    if (nudge) {
        // When a nudge is not yet allowed, the warning doesn't end the slot: the conversation is
        // still opened below. Answering No, or a person who is no longer online, does end it.
        if (g_pChatWindow && !g_pChatWindow->NudgeAllowed()) {
            QMessageBox::warning(this, DisplayName(), tr("You have to wait 30 seconds if you want to nudge again."));
        } else {
            if (!AskPanel(tr("Are you sure you want to send nudge to the selected user?")))
                return;
            // The question was modal: the person is looked up again.
            user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
            // The online state is tested after the question, as it may have changed while the box
            // was open. Plain chat and send file have no such test.
            if (!user || !user->IsJabberOnline()) {
                MsgBoxInformation(tr("User is not online."), QMessageBox::Ok, DisplayName());
                return;
            }
            if (g_pChatWindow)
                g_pChatWindow->SendNudge(extension);
        }
    }
    if (g_pChatWindow && g_pChatWindow->SelectConversation(extension, sendFile))
        return;
    // Reached only when no conversation could be selected. The extension is noted before the
    // session request is queued, so the window already knows it when the session starts.
    if (sendFile && g_pChatWindow)
        g_pChatWindow->SetSendFileExt(extension);
    QMetaObject::invokeMethod(chat, "startNewMessageSession", Qt::QueuedConnection, Q_ARG(QString, extension));
}

void ContactsView::OnStartMUChatSession()
{
    QStringList extensions;
    // Only the list view insists on a selection; the grid goes on without one and then asks for a
    // group chat with an empty list.
    if (!IsGridViewActive()) {
        QTreeWidget *list = FindSelectedTree();
        if (!list || list->selectedItems().isEmpty())
            return;
    }
    for (const User *user : SelectedUsers()) {
        // People who are offline are left out without notice: with three selected and one offline,
        // two extensions are passed on.
        if (user->IsJabberOnline())
            extensions.append(user->GetExtension());
    }
    // 2., 3.
    if (JabberClient *chat = RunningChat())
        QMetaObject::invokeMethod(chat, "createMUC", Qt::QueuedConnection, Q_ARG(QStringList, extensions));
    else
        MsgBoxInformation(tr("You are not connected to the Chat server."), QMessageBox::Ok, DisplayName());
}

void ContactsView::OnChatHistoryClicked()
{
    const User *user = FindSelectedUser();
    if (!user || !g_pChatHistoryWindow)
        return;
    // The window is raised only if it could select this person, so an unrelated history never
    // comes to the front.
    if (g_pChatHistoryWindow->SelectUser(user->GetExtension())) {
        g_pChatHistoryWindow->show();
        g_pChatHistoryWindow->activateWindow();
    } else {
        MsgBoxInformation(tr("There are no conversations for this user."), QMessageBox::Ok, DisplayName());
    }
}

void ContactsView::OnSubscribe()
{
    JabberClient *chat = RunningChat();
    if (!chat) {
        NotConnected();
        return;
    }
    const User *user = FindSelectedUser();
    if (!user)
        return;
    if (QMetaObject::invokeMethod(chat, "subscribe", Qt::QueuedConnection, Q_ARG(QString, user->GetExtension())))
        MsgBoxInformation(tr("Subscription request sent successfully."), QMessageBox::Ok, DisplayName());
    else
        MsgBoxError(tr("Failed to send subscription request."), QMessageBox::Ok, DisplayName());
}

// ---------------------------------------------------------------------------
// E-mail, fax, card, CRM

QStringList ContactsView::SelectedEmailAddresses()
{
    // Works in two passes for the list view: first copy what is needed from each row, then ask
    // about contacts with several addresses. The grid holds users only, with one address each, so
    // it needs no question.
    QStringList addresses;
    if (IsGridViewActive()) {
        for (const User *user : SelectedUsers()) {
            if (!user->GetEmail().isEmpty())
                addresses.append(user->GetEmail());
        }
        return addresses;
    }
    QTreeWidget *list = FindSelectedTree();
    if (!list)
        return addresses;
    // The records are copied first: a chooser below is modal.
    struct Person {
        // Set when the address is already known; empty when the user has none or when the choice
        // is still open.
        QString email;
        QString contactName;
        // Not empty only for a contact with two or more addresses, which is what triggers the
        // chooser.
        QStringList choices;
    };
    QList<Person> people;
    for (QTreeWidgetItem *item : list->selectedItems()) {
        auto *row = dynamic_cast<QTaveloTreeItem *>(item);
        if (!row)
            continue;
        // A row's user takes precedence over its contact, and the row type is not looked at, so
        // any row that carries a user counts.
        if (const User *user = row->GetUser()) {
            people.append({user->GetEmail(), QString(), {}});
        } else if (const Contact *contact = row->GetContact()) {
            // A contact with one address is taken as is, one with three gets a chooser, and one
            // with none adds nothing.
            if (contact->emails.size() == 1)
                people.append({contact->emails.first(), QString(), {}});
            else if (contact->emails.size() > 1)
                people.append({QString(), contact->name, contact->emails});
        }
    }
    for (const Person &person : qAsConst(people)) {
        QString address = person.email;
        if (!person.choices.isEmpty()) {
            SelectBoxDialog box(person.choices, tr("Send email"),
                                tr("Select e-mail address for %1:").arg(person.contactName), g_pMainWindow);
            // Cancelling skips this contact only; the remaining people are still handled.
            if (box.exec() != QDialog::Accepted)
                continue;
            address = box.GetSelectedItem();
        }
        // Drops users without an address, who were copied in the first pass regardless.
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

void ContactsView::OnSendEmail()
{
    const QStringList addresses = SelectedEmailAddresses();
    if (addresses.isEmpty()) {
        MsgBoxInformation(tr("E-mail address not found for the selected user(s)."), QMessageBox::Ok, DisplayName());
        return;
    }
    // The mail helper encodes the addresses as the mailto path.
    SendEmailUsingDefaultClient(addresses.join(QLatin1Char(',')));
}

void ContactsView::OnContactInfo()
{
    const User *user = FindSelectedUser();
    if (!user)
        return;
    PersonalInfoDialog card(this);
    // The card gets all its values before it opens, so the user record isn't needed while the
    // dialog runs.
    card.SetContactInfo(false, QPixmap::fromImage(user->GetAvatar()), user->GetName(false), user->GetExtension(),
                        user->GetEmail(), user->GetDepartments().join(QStringLiteral(", ")), user->GetStatusMessage());
    card.exec();
}

void ContactsView::OnOpenCRMContact()
{
    QTaveloTreeItem *row = FindSelectedTreeItem(false);
    if (!row) {
        MsgBoxInformation(tr("Please select a contact."), QMessageBox::Ok, DisplayName());
        return;
    }
    // A missing row gets a message, but a row of another type is ignored silently.
    if (row->GetItemType() != QTaveloTreeItem::ContactItem)
        return;
    const Contact *contact = row->GetContact();
    if (!contact)
        return;
    if (!contact->isCRM)
        MsgBoxInformation(tr("Contact details are only available for CRM contacts."), QMessageBox::Ok, DisplayName());
    else if (contact->crmWebPage.isEmpty())
        MsgBoxInformation(tr("Contact details not available."), QMessageBox::Ok, DisplayName());
    else
        OpenLinkInDefaultApplication(contact->crmWebPage, true);
}

// ---------------------------------------------------------------------------
// Alias, block, hide

void ContactsView::OnSetAlias()
{
    const User *user = FindSelectedUser();
    if (!user)
        return;
    const QString extension = user->GetExtension();
    // Tells a cancelled dialog from an accepted empty text; the latter is valid and removes the
    // alias.
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, tr("Change user alias"),
        tr("Enter an alias for this user. If you want to keep the \noriginal user name, leave the alias field empty."),
        QLineEdit::Normal, user->GetAlias(false), &ok);
    if (!ok)
        return;
    // The input was modal: the person is looked up again.
    User *person = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    if (!person)
        return;
    person->SetAlias(text);
    // The aliases are stored as one map keyed by extension, so it is read, changed and written
    // back whole to keep the other entries. An empty text removes the key instead of storing an
    // empty alias.
    QVariantMap aliases = GetProfileSettingsValue(QStringLiteral("aliases")).toMap();
    if (text.isEmpty())
        aliases.remove(extension);
    else
        aliases.insert(extension, text);
    SetProfileSettingsValue(QStringLiteral("aliases"), aliases);
    // Set before the refreshes so that they can take the changed name into account for the order.
    m_userOrderDirty = true;
    UpdateUsers();
    UpdateFavorites();
}

void ContactsView::OnBlock()
{
    const User *user = FindSelectedUser();
    if (!user)
        return;
    const QString extension = user->GetExtension();
    if (!AskPanel(user->IsBlocked() ? tr("Are you sure you want to unblock the selected user?")
                                    : tr("Are you sure you want to block the selected user?")))
        return;
    JabberClient *chat = RunningChat();
    User *person = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    if (!chat || !person)
        return;
    // The new state is the opposite of the one read after the question. The same value goes to the
    // local record and the chat client: a person not blocked becomes blocked, and true is sent.
    const bool blocked = !person->IsBlocked();
    person->SetBlocked(blocked);
    QMetaObject::invokeMethod(chat, "blockUser", Qt::QueuedConnection, Q_ARG(QString, extension),
                              Q_ARG(bool, blocked));
    UpdateUser(extension, true);
}

void ContactsView::OnHide()
{
    // With no single selected user the question is worded neutrally, since a mixed selection may
    // hide some people and show others.
    const User *one = FindSelectedUser();
    QString question;
    if (one)
        question = one->hidden ? tr("Are you sure you want to show the selected user?")
                               : tr("Are you sure you want to hide the selected user?");
    else
        question = tr("Are you sure you want to (un)hide the selected user(s)?");
    QStringList extensions;
    for (const User *user : SelectedUsers())
        extensions.append(user->GetExtension());
    // The question comes first in the condition, so the server pointer is tested after the modal
    // box has closed.
    if (!AskPanel(question) || !g_pServer)
        return;
    // Each person swaps on its own; the records are looked up again after the question.
    for (const QString &extension : qAsConst(extensions)) {
        if (User *user = g_pServer->FindUser(extension)) {
            // With 101 hidden and 102 visible, one confirmation shows 101 and hides 102.
            user->hidden = !user->hidden;
            UpdateUser(extension, true);
        }
    }
    // The setting is replaced as a whole, so the list is built from all users; using just the
    // selection would lose people hidden earlier.
    QStringList hidden;
    for (const User *user : g_pServer->GetUsers()) {
        if (user->hidden)
            hidden.append(user->GetExtension());
    }
    SetProfileSettingsValue(QStringLiteral("privacy/hidden"), hidden);
    // While the search widget is not hidden, the single-user updates above are followed by a
    // refresh of all the lists.
    if (!ui->widgetSearch->isHidden()) {
        UpdateUsers();
        UpdateFavorites();
        UpdateRecentsTree();
        UpdateContacts();
    }
}

// ---------------------------------------------------------------------------
// Cards, faxes and new contacts

void ContactsView::OnSendContactVCard(bool byEmail)
{
    QTaveloTreeItem *row = FindSelectedTreeItem(false);
    // Non-null only for a contact row, so a selected user or recent call gets the same message as
    // no selection.
    const Contact *contact = row && row->GetItemType() == QTaveloTreeItem::ContactItem ? row->GetContact() : nullptr;
    if (!contact) {
        MsgBoxInformation(tr("Please select a contact."), QMessageBox::Ok, DisplayName());
        return;
    }
    SendContactDialog::OpenForContact(*contact, byEmail, g_pMainWindow);
}

void ContactsView::OnSendContactFax()
{
    // Stays empty when no row, contact or user supplies a name; the fax dialog opens all the same.
    QString name;
    if (QTaveloTreeItem *row = FindSelectedTreeItem(false)) {
        if (row->GetItemType() == QTaveloTreeItem::ContactItem && row->GetContact())
            name = row->GetContact()->name;
        else if (const User *user = row->GetUser())
            name = user->GetName(false);
    }
    // Created on the heap because show() returns at once; a local object would be destroyed as the
    // slot ends.
    auto *fax = new SendFaxDialog(QString(), QString(), name, nullptr);
    fax->show();
    fax->activateWindow();
}

void ContactsView::OnAddContactToAddressBook()
{
    AddRecentAsContact(AddContactDialog::AddressBook);
}

void ContactsView::OnAddContactToGoogle()
{
    AddRecentAsContact(AddContactDialog::Google);
}

// Shared by both add-contact slots. The type is a plain int cast back to ContactType, so callers
// must pass one of its values. Without a recent call selected, the dialog opens with an empty
// number.
void ContactsView::AddRecentAsContact(int type)
{
    // The number is copied before the dialog: the recent call may go meanwhile.
    QString number;
    if (QTaveloTreeItem *row = FindSelectedTreeItem(false)) {
        // Picks the other party: an outgoing call from 101 to 205 gives 205, and so does a call
        // from 205 to 101.
        if (const Recent *recent = row->GetRecent())
            number = recent->type == Recent::Outgoing ? recent->to : recent->from;
    }
    AddContactDialog::Open(number, AddContactDialog::ContactType(type), g_pMainWindow);
}
