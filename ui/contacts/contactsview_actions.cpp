// The person context menu of the contacts page, what a click, a double-click
// or Return does with a row, and the call actions on the selected person.

#include "ui/contacts/contactsview.h"

#include "core/contacts/contact.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/sms/sms.h"
#include "core/xmpp/jabberclient.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/selectboxdialog.h"
#include "ui/contacts/contactmenurules.h"
#include "ui/contacts/qtavelotreeitem.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/mainwindow/mainwindow.h"

// std
#include <algorithm>

// Qt
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

namespace {

struct Fixed {
    ContactMenuRules::Entry entry;
    const char *text;
};

/// The number a recent entry dials and copies: the dialled number, or the caller's.
QString RecentNumber(const Recent *recent)
{
    return recent->type == Recent::Outgoing ? recent->to : recent->from;
}

} // namespace

// Builds every entry once; later showings only change state, labels and the dynamic parts.
// m_menuActions is indexed by ContactMenuRules::Entry, and OnContextMenuTimer dereferences the
// slot of each value below EntryCount. A new Entry therefore needs an add() or sub() here, or that
// loop meets a slot without an action.
void ContactsView::BuildContextMenu()
{
    using R = ContactMenuRules;
    m_menuActions.resize(R::EntryCount);
    const QIcon call(QStringLiteral(":/images2/call_new.png"));
    auto add = [this](R::Entry entry, const QString &text, void (ContactsView::*slot)()) {
        QAction *action = m_contextMenu.addAction(text);
        m_menuActions[entry] = action;
        // A null slot is for an entry whose handler needs an argument; the caller connects it
        // itself, as Send SMS does below.
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Stores the action that stands for the sub-menu, so visibility, enabling and text can be
    // applied to it exactly as to a plain entry.
    auto sub = [this](R::Entry entry, const QString &title) {
        QMenu *menu = m_contextMenu.addMenu(title);
        m_menuActions[entry] = menu->menuAction();
        return menu;
    };
    // OnCall is overloaded, so qOverload<> picks the version without parameters. Call, Call after
    // edit and Video call all share that slot, and it tells them apart by comparing sender() with
    // m_menuActions.
    add(R::Call, tr("Call"), qOverload<>(&ContactsView::OnCall))->setIcon(call);
    m_callWithMenu = sub(R::CallWith, tr("Call with"));
    m_callWithMenu->menuAction()->setIcon(call);
    m_contextMenu.addSeparator();
    add(R::CallAfterEdit, tr("Call after edit"), qOverload<>(&ContactsView::OnCall));
    add(R::CopyNumber, tr("Copy number to clipboard"), &ContactsView::OnCopyNumberToClipboard);
    add(R::Chat, tr("Chat"), &ContactsView::OnStartChatSession);
    add(R::SendFile, tr("Send file"), &ContactsView::OnStartChatSession);
    m_sendVCardMenu = sub(R::SendVCard, tr("Send vCard"));
    connect(m_sendVCardMenu->addAction(tr("Via %1").arg(QString::fromLatin1(tavelo::kDisplayName))),
            &QAction::triggered, this, [this] { OnSendContactVCard(false); });
    connect(m_sendVCardMenu->addAction(tr("Via e-mail")), &QAction::triggered, this,
            [this] { OnSendContactVCard(true); });
    add(R::VideoCall, tr("Video call"), qOverload<>(&ContactsView::OnCall));
    add(R::CallOnAvailable, tr("Call on available"), &ContactsView::OnCallback);
    add(R::ChatHistory, tr("Chat history"), &ContactsView::OnChatHistoryClicked);
    add(R::AskForAttention, tr("Ask for attention"), &ContactsView::OnStartChatSession);
    add(R::ContactInformation, tr("Contact information"), &ContactsView::OnContactInfo);
    add(R::PickupCall, tr("Pickup call"), &ContactsView::OnPickupCall);
    m_contextMenu.addSeparator();
    m_conferenceMenu = sub(R::ConferenceCall, tr("Conference call"));
    add(R::GroupChat, tr("Group chat"), &ContactsView::OnStartMUChatSession);
    add(R::SendEmail, tr("Send e-mail"), &ContactsView::OnSendEmail);
    add(R::Voicemail, tr("Voicemail"), &ContactsView::OnLeaveVoiceMail);
    add(R::CallMonitor, tr("Call monitor"), &ContactsView::OnCallMonitorClicked);
    add(R::ChangeAlias, tr("Change alias"), &ContactsView::OnSetAlias);
    add(R::Block, tr("Block"), &ContactsView::OnBlock);
    add(R::Hide, tr("Hide"), &ContactsView::OnHide);
    add(R::SendFax, tr("Send fax"), &ContactsView::OnSendContactFax);
    // The chosen number is in the entry's data (or in the data of an entry of its sub-menu).
    add(R::SendSms, tr("Send SMS"), nullptr);
    // The action passes itself along because OnSendSms reads the number from the data of the entry
    // it is given.
    connect(m_menuActions[R::SendSms], &QAction::triggered, this, [this] { OnSendSms(m_menuActions[R::SendSms]); });
    add(R::OpenCrmContact, tr("Open CRM Contact details"), &ContactsView::OnOpenCRMContact);
    add(R::AddToFavorites, tr("Add to favorites"), &ContactsView::OnAddRemoveFavorite);
    m_contextMenu.addSeparator();
    add(R::Subscribe, tr("Subscribe"), &ContactsView::OnSubscribe);
    add(R::AddToAddressBook, tr("Add new contact into Address Book"), &ContactsView::OnAddContactToAddressBook);
    add(R::AddToGoogle, tr("Add new contact into Google"), &ContactsView::OnAddContactToGoogle);
}

// ---------------------------------------------------------------------------
// Arming and showing

void ContactsView::userTreeContextMenuRequested(const QPoint &point)
{
    m_contextMenu.close();
    auto *list = qobject_cast<QTreeWidget *>(sender());
    if (!list)
        return;
    QTreeWidget *shown = FindSelectedTree();
    if (!shown || shown->selectedItems().size() <= 1) {
        list->clearSelection();
        QTreeWidgetItem *row = list->itemAt(point);
        if (!row)
            return;
        row->setSelected(true);
    }
    list->viewport()->update();
    // The menu opens later, from the timer, so the position travels as a property. It is converted
    // here because popup() expects global coordinates while the point is relative to the viewport.
    m_contextMenu.setProperty("popup_point", list->viewport()->mapToGlobal(point));
    // m_selection holds extensions for the grid view only; tree rows are read again when the timer
    // fires.
    m_selection.clear();
    // Passing this as the context object drops the pending call if the view is destroyed within
    // the 50 ms.
    QTimer::singleShot(50, this, &ContactsView::OnContextMenuTimer);
}

// Grid counterpart of userTreeContextMenuRequested. The selection arrives as text, with people
// separated by " || " and the two fields of a person by " | ": "Ann | 101 || Bob | 102" leaves 101
// and 102 in m_selection. The point is used as it comes, so it must already be global.
void ContactsView::GridViewContextMenu(const QPoint &point, const QString &text)
{
    m_contextMenu.close();
    m_contextMenu.setProperty("popup_point", point);
    m_selection.clear();
    for (const QString &part : text.split(QStringLiteral(" || "))) {
        const QStringList pieces = part.split(QStringLiteral(" | "));
        // A part that does not split into exactly two fields is skipped, including one whose name
        // itself contains " | ".
        if (pieces.size() == 2)
            m_selection.append(pieces.at(1));
    }
    OnContextMenuTimer();
}

// Returns the selected rows of the tree in use, leaving out items of other classes. The pointers
// still belong to the tree, so they must not be kept across anything that runs an event loop,
// since a reload may free the rows.
QList<QTaveloTreeItem *> ContactsView::SelectedRows() const
{
    QList<QTaveloTreeItem *> rows;
    if (QTreeWidget *list = FindSelectedTree()) {
        for (QTreeWidgetItem *row : list->selectedItems()) {
            if (auto *item = dynamic_cast<QTaveloTreeItem *>(row))
                rows.append(item);
        }
    }
    return rows;
}

// Shows the menu in four steps: collect facts about the selection, let ContactMenuRules::Decide
// turn them into one state per entry, rebuild the number, SMS and conference entries, then pop up.
// Both the grid and the tree path end here, and the selection is read now, not at the time of the
// click.
void ContactsView::OnContextMenuTimer()
{
    using R = ContactMenuRules;
    const bool grid = IsGridViewActive();
    const QList<QTaveloTreeItem *> rows = grid ? QList<QTaveloTreeItem *>() : SelectedRows();
    // The selection may have gone since the click. Returning here is also what makes the first()
    // calls on m_selection and rows below valid.
    if (grid ? m_selection.isEmpty() : rows.isEmpty())
        return;

    // The facts of the selection.
    R::Facts facts;
    facts.grid = grid;
    // Chat counts as on when there is no server object; only a server that reports the feature as
    // disabled turns it off.
    facts.chatOn = !(g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat));
    facts.devices = gPhone ? gPhone->getDevices(false).size() : 0;
    facts.googleEmail = !GetSettingsValue(QStringLiteral("google_email")).toString().isEmpty();
    User *person = nullptr;
    if (grid) {
        facts.kind = R::UserKind;
        facts.count = m_selection.size();
        facts.allUsers = true;
        for (const QString &extension : m_selection) {
            if (const User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr)
                facts.hidden += user->hidden ? 1 : 0;
        }
        // The first selected extension supplies the personal facts. It stays null when the server
        // does not know that extension, and the person facts then keep their defaults.
        person = g_pServer ? g_pServer->FindUser(m_selection.first()) : nullptr;
    } else {
        // The item type is carried over by its number, so the values of QTaveloTreeItem's item
        // types and ContactMenuRules::Kind must stay in step.
        facts.kind = R::Kind(int(rows.first()->GetItemType()));
        facts.count = rows.size();
        facts.allUsers = true;
        for (const QTaveloTreeItem *row : rows) {
            const User *user = row->GetUser();
            // One row without a user makes this false for good: user, contact, user gives true,
            // false, false.
            facts.allUsers = facts.allUsers && user;
            if (user && user->hidden)
                ++facts.hidden;
        }
        // With several rows selected, the person and contact facts still describe the first row
        // alone; only count, allUsers and hidden cover the whole selection.
        person = rows.first()->GetUser();
        if (const Contact *contact = rows.first()->GetContact()) {
            facts.contactFavorite = contact->isFavorite;
            facts.contactHasFax = !contact->faxNumbers.isEmpty();
            facts.contactIsCrm = contact->isCRM;
        }
    }
    const QList<QPair<QString, QString>> smsNumbers = SmsNumbers(grid ? nullptr : rows.first(), person);
    facts.smsOn = g_pSMS && g_pSMS->isEnabled();
    facts.smsNumbers = smsNumbers.size();
    if (person) {
        facts.person = true;
        facts.personChatOnline = person->IsJabberOnline();
        facts.personFavorite = person->IsFavorite();
        facts.personBlocked = person->IsBlocked();
        facts.personCallback = person->GetCallBack();
        facts.personOnCall = person->IsOnCall();
        facts.personDnd = person->IsDND();
        facts.personRinging = person->HasInboundUnansweredCall();
    }

    const QVector<R::State> states = R::Decide(facts);
    for (int entry = 0; entry < R::EntryCount; ++entry) {
        QAction *action = m_menuActions.at(entry);
        action->setVisible(states.at(entry).visible);
        action->setEnabled(states.at(entry).enabled);
        // An empty text leaves the label of the previous showing in place. An entry whose label
        // depends on the selection therefore needs a text for each of its cases, or it would keep
        // a stale one.
        if (!states.at(entry).text.isEmpty())
            action->setText(states.at(entry).text);
    }

    // The call entries of this showing replace those of the last.
    for (QAction *action : qAsConst(m_mobileActions)) {
        m_contextMenu.removeAction(action);
        delete action;
    }
    m_mobileActions.clear();
    qDeleteAll(m_deviceMenus);
    m_deviceMenus.clear();
    // These actions belong to the device menus just deleted, so the list must be emptied with
    // them; OnCall searches it by pointer.
    m_deviceNumberActions.clear();
    for (QAction *device : m_callWithMenu->actions())
        device->setMenu(nullptr);
    QAction *call = m_menuActions.at(R::Call);
    // Set after the loop above, so this label replaces whatever text the rules gave for Call.
    call->setText(person ? tr("Call (ext: %1)").arg(person->GetExtension()) : tr("Call"));
    const QVariantList mobiles = person ? person->GetMobileNumbers() : QVariantList();
    if (person && states.at(R::Call).visible) {
        // Each map holds number to label, so {"555": "mobile"} becomes "Call 555 (mobile)".
        // Inserting each one before Call with keeps them in order above that entry.
        for (const QVariant &entry : mobiles) {
            const QVariantMap pair = entry.toMap();
            for (auto it = pair.cbegin(); it != pair.cend(); ++it) {
                auto *action = new QAction(QIcon(QStringLiteral(":/images2/call_new.png")),
                                           tr("Call %1 (%2)").arg(it.key(), it.value().toString()), &m_contextMenu);
                action->setData(it.key());
                connect(action, &QAction::triggered, this, qOverload<>(&ContactsView::OnCall));
                m_contextMenu.insertAction(m_menuActions.at(R::CallWith), action);
                // The list serves twice: the next showing deletes these actions through it, and
                // OnCall recognises a mobile entry by finding its sender here.
                m_mobileActions.append(action);
            }
        }
    }
    // Each device gets a sub-menu only if the person has mobile numbers to choose from; otherwise
    // the devices stay plain entries.
    if (person && states.at(R::CallWith).visible && !mobiles.isEmpty()) {
        for (QAction *device : m_callWithMenu->actions()) {
            // Created without a parent, and QAction::setMenu does not take ownership, so
            // m_deviceMenus has to record the menu for deletion at the next showing.
            auto *menu = new QMenu(device->text());
            const QString deviceText = device->data().toString();
            QAction *own = menu->addAction(tr("%1 (extension)").arg(person->GetExtension()));
            // OnCall expects exactly this pair, device first and number second: {"2", "101"} dials
            // 101 on device 2.
            own->setData(QStringList{deviceText, person->GetExtension()});
            m_deviceNumberActions.append(own);
            for (const QVariant &entry : mobiles) {
                const QVariantMap pair = entry.toMap();
                for (auto it = pair.cbegin(); it != pair.cend(); ++it) {
                    QAction *number = menu->addAction(tr("%1 (%2)").arg(it.key(), it.value().toString()));
                    number->setData(QStringList{deviceText, it.key()});
                    m_deviceNumberActions.append(number);
                }
            }
            for (QAction *action : menu->actions())
                connect(action, &QAction::triggered, this, qOverload<>(&ContactsView::OnCall));
            device->setMenu(menu);
            m_deviceMenus.append(menu);
        }
    }
    // One number is texted at once; several get a sub-menu of their own.
    QAction *sms = m_menuActions.at(R::SendSms);
    // Detached first so that a selection with a single number gets a directly clickable entry
    // again after one that had several.
    sms->setMenu(nullptr);
    m_smsMenu.clear();
    // With no number the data is an empty string, which OnSendSms ignores.
    sms->setData(smsNumbers.isEmpty() ? QString() : smsNumbers.first().first);
    if (smsNumbers.size() > 1) {
        for (const auto &number : smsNumbers) {
            QAction *entry = m_smsMenu.addAction(tr("%1 (%2)").arg(number.first, number.second));
            entry->setData(number.first);
            // The entry can be captured by pointer because it is also the sender: when
            // m_smsMenu.clear() deletes it, the connection goes too.
            connect(entry, &QAction::triggered, this, [this, entry] { OnSendSms(entry); });
        }
        sms->setMenu(&m_smsMenu);
    }
    UpdateConferencesMenu(facts.count == 1);
    // popup() returns at once, so nothing after this point may rely on a choice having been made.
    m_contextMenu.popup(m_contextMenu.property("popup_point").toPoint());
}

// Lists the numbers that can be texted as pairs of number and label. A person takes precedence
// over the row: a user without mobile numbers yields an empty list, with no fallback to the row's
// contact or recent call.
QList<QPair<QString, QString>> ContactsView::SmsNumbers(const QTaveloTreeItem *row, const User *person)
{
    QList<QPair<QString, QString>> numbers;
    if (person) {
        for (const QVariant &entry : person->GetMobileNumbers()) {
            const QVariantMap pair = entry.toMap();
            for (auto it = pair.cbegin(); it != pair.cend(); ++it)
                numbers.append({it.key(), it.value().toString()});
        }
    } else if (const Contact *contact = row ? row->GetContact() : nullptr) {
        // A contact maps label to number, the reverse of a person's mobile map, hence the swapped
        // key and value in the appended pair.
        for (auto it = contact->numbers.cbegin(); it != contact->numbers.cend(); ++it) {
            // A number is left out only if the fax list has it under the same label. With numbers
            // Home 1 and Fax 2, and Fax 2 in the fax list, only {1, Home} remains.
            if (!contact->faxNumbers.contains(it.key(), it.value()))
                numbers.append({it.value(), it.key()});
        }
    } else if (const Recent *recent = row ? row->GetRecent() : nullptr) {
        const QString number = recent->type == Recent::Outgoing ? recent->to : recent->from;
        if (!number.isEmpty())
            numbers.append({number, QString()});
    }
    return numbers;
}

void ContactsView::OnSendSms(const QAction *entry)
{
    const QString number = entry ? entry->data().toString() : QString();
    if (!number.isEmpty())
        emit sendSmsToSelectedContact(number);
}

// Rebuilds the conference sub-menu for each showing, since rooms and their occupancy change. For a
// single selected person it is left empty.
void ContactsView::UpdateConferencesMenu(bool single)
{
    m_conferenceMenu->clear();
    if (single)
        return;
    // This entry carries no data, so OnCallConferenceClicked reads an empty room from it; the room
    // entries below carry their number.
    QAction *instant =
        m_conferenceMenu->addAction(QIcon(QStringLiteral(":/images2/conference_call_new.png")), tr("Instant conference"));
    connect(instant, &QAction::triggered, this, &ContactsView::OnCallConferenceClicked);
    m_conferenceMenu->addSeparator();
    if (!g_pServer)
        return;
    // The rooms by "name (number)", sorted as written (letter case counts);
    // a room with people in it is marked occupied.
    QMap<QString, const AstConf *> rooms;
    const QList<AstConf *> conferences = g_pServer->GetConferences(false);
    for (const AstConf *room : conferences)
        rooms.insert(QStringLiteral("%1 (%2)").arg(room->name, room->number), room);
    for (auto it = rooms.cbegin(); it != rooms.cend(); ++it) {
        const bool occupied = !it.value()->participants.isEmpty();
        QAction *action = m_conferenceMenu->addAction(
            QIcon(occupied ? QStringLiteral(":/images2/cancel-gray_new.png") : QStringLiteral(":/images2/ok_new.png")),
            occupied ? tr("%1 - occupied").arg(it.key()) : it.key());
        action->setData(it.value()->number);
        connect(action, &QAction::triggered, this, &ContactsView::OnCallConferenceClicked);
    }
}

// ---------------------------------------------------------------------------
// Activation

void ContactsView::Dial(const QString &number, int device, bool confirm, bool video)
{
    if (gPhone && !number.isEmpty())
        gPhone->PlaceCall(number, device, confirm, video, true, false);
}

// Dials at once only if the contact has exactly one number. With none it tells the user, and with
// several it opens the contact dialog, handing over the device so the choice made before is not
// lost.
void ContactsView::DialContact(const Contact &contact, int device, bool video)
{
    if (contact.numbers.size() == 1)
        Dial(contact.numbers.first(), device, false, video);
    else if (contact.numbers.isEmpty())
        MsgBoxInformation(tr("This contact does not have phone numbers."));
    else if (gModuleWindowManager)
        // The user picks the number there.
        gModuleWindowManager->OpenContactDialog(contact.name, {}, device);
}

// A single click acts only on the call icon; elsewhere in the row it merely selects. Recent calls
// and agents have no branch here, so a click on their icon dials nothing.
void ContactsView::treeItemClicked(QTreeWidgetItem *row, int column)
{
    Q_UNUSED(column)
    auto *item = dynamic_cast<QTaveloTreeItem *>(row);
    if (!item || !item->IsOverCallIcon())
        return;
    if (const User *user = item->GetUser()) {
        Dial(user->GetExtension(), -1, false, false);
    } else if (const Contact *contact = item->GetContact()) {
        DialContact(*contact, -1, false);
    }
}

void ContactsView::treeItemDoubleClicked(QTreeWidgetItem *row, int column)
{
    Q_UNUSED(column)
    ExecDefaultDblClickAction(dynamic_cast<QTaveloTreeItem *>(row), false);
}

// Runs the default action by row type: recent calls and contacts are dialled, users get a chat or
// a call, agents nothing. For users, ignoreCallIcon true skips the check of the pointer position.
void ContactsView::ExecDefaultDblClickAction(QTaveloTreeItem *item, bool ignoreCallIcon)
{
    if (!item)
        return;
    switch (item->GetItemType()) {
    case QTaveloTreeItem::RecentItem:
        if (const Recent *recent = item->GetRecent())
            Dial(RecentNumber(recent), -1, false, false);
        return;
    case QTaveloTreeItem::ContactItem:
        if (const Contact *contact = item->GetContact())
            DialContact(*contact, -1, false);
        return;
    case QTaveloTreeItem::UserItem: {
        User *user = item->GetUser();
        // A double-click begins with a click, and treeItemClicked has already dialled if that hit
        // the icon. Going on would add a second call or a chat to the same gesture.
        if (!user || (!ignoreCallIcon && item->IsOverCallIcon()))
            return;
        const bool chatOn = !(g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat));
        // The setting defaults to 0, which means chat. Any other value, or chat disabled on the
        // server, makes the double-click dial the extension.
        if (chatOn && GetSettingsValue(QStringLiteral("default_doubleclick_action"), 0).toInt() == 0)
            StartChat(user);
        else
            Dial(user->GetExtension(), -1, false, false);
        return;
    }
    case QTaveloTreeItem::AgentItem:
        return;
    }
}

void ContactsView::OnDropTransferFinished()
{
    for (QTreeWidget *list : AllLists())
        list->viewport()->update();
}

// ---------------------------------------------------------------------------
// Call actions

void ContactsView::OnCall()
{
    using R = ContactMenuRules;
    auto *action = qobject_cast<QAction *>(sender());
    if (action && m_mobileActions.contains(action)) {
        Dial(action->data().toString(), -1, false, false);
        return;
    }
    if (action && m_deviceNumberActions.contains(action)) {
        const QStringList data = action->data().toStringList();
        if (data.size() == 2)
            Dial(data.at(1), data.at(0).toInt(nullptr, 10), false, false);
        return;
    }
    const int device = gPhone ? gPhone->m_defaultDevice : -1;
    // A null sender differs from the video entry too and so takes this branch, with edit false.
    if (action != m_menuActions.value(R::VideoCall)) {
        OnCall(device, false, action && action == m_menuActions.value(R::CallAfterEdit));
        return;
    }
    // Video is placed on device 0, whatever the default device is. If that device is missing, the
    // user is offered the device configuration instead of a call.
    if (gPhone && gPhone->m_devices.contains(0)) {
        OnCall(0, true, false);
        return;
    }
    if (MsgBoxInformation(tr("Video calls are only available when you use softphone. Press Yes if you want to enable it."),
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes &&
        gModuleWindowManager)
        gModuleWindowManager->ConfigurePhoneDevices(g_pMainWindow);
}

// Dials whatever is selected on the given device. In the grid only a user can be selected; in a
// tree the row is tried as user, contact and recent call in turn. The edit flag reaches Dial, as
// its confirm argument, only for a recent call.
void ContactsView::OnCall(int device, bool video, bool edit)
{
    if (IsGridViewActive()) {
        if (const User *user = FindSelectedUser())
            Dial(user->GetExtension(), device, false, video);
        return;
    }
    QTaveloTreeItem *item = FindSelectedTreeItem(false);
    if (!item)
        return;
    if (const User *user = item->GetUser()) {
        Dial(user->GetExtension(), device, false, video);
    } else if (const Contact *contact = item->GetContact()) {
        DialContact(*contact, device, video);
    } else if (const Recent *recent = item->GetRecent()) {
        Dial(RecentNumber(recent), device, edit, video);
    }
}

// Takes the device number from the data of the action that sent the signal, so it works only as a
// slot of such an action.
void ContactsView::OnCallFromAccountClicked()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action)
        OnCall(action->data().toInt(), false, false);
}

void ContactsView::OnCopyNumberToClipboard()
{
    QTaveloTreeItem *item = FindSelectedTreeItem(false);
    if (const Recent *recent = item ? item->GetRecent() : nullptr)
        QApplication::clipboard()->setText(RecentNumber(recent), QClipboard::Clipboard);
}

void ContactsView::OnPickupCall()
{
    const User *user = FindSelectedUser();
    // Ringing is checked again because the call may have been answered or ended while the menu was
    // open. The access code is put before the extension: a code of *8 and extension 101 would dial
    // *8101.
    if (user && user->HasInboundUnansweredCall() && g_pServer)
        Dial(g_pServer->GetAccessCode(QStringLiteral("cmd_call_pickup")) + user->GetExtension(), -1, false, false);
}

void ContactsView::OnLeaveVoiceMail()
{
    const User *user = FindSelectedUser();
    // The server is needed for the access code, which is put in front of the extension as in
    // OnPickupCall.
    if (user && g_pServer)
        Dial(g_pServer->GetAccessCode(QStringLiteral("cmd_vm_transfer")) + user->GetExtension(), -1, false, false);
}

void ContactsView::OnCallMonitorClicked()
{
    const User *user = FindSelectedUser();
    if (user && g_pServer)
        Dial(g_pServer->GetAccessCode(QStringLiteral("cmd_monitoring")) + user->GetExtension(), -1, false, false);
}

// Works as a toggle: a pending request is cancelled without a question, otherwise one is made
// after the user agrees. Which request depends on the person: on a call or DND waits for
// availability, offline waits for coming online.
void ContactsView::OnCallback()
{
    User *user = FindSelectedUser();
    if (!user || !g_pServer)
        return;
    if (user->GetCallBack() != User::CallbackNone) {
        user->SetCallBack(User::CallbackNone);
        g_pServer->NotifyUserChanged(user->GetExtension());
        return;
    }
    // Both are copied before a question opens, as the user record may not outlive it.
    const QString extension = user->GetExtension();
    const QString name = user->GetName(false);
    User::UserCallback request = User::CallbackNone;
    // Tested before the online check, so someone who is online but on a call or in DND can still
    // be waited for; only a person who is online and free gets the explanation below.
    if (user->IsOnCall() || user->IsDND()) {
        if (MsgBoxQuestion(tr("Do you want to call %1 when he becomes available?").arg(name)) != QMessageBox::No)
            request = User::CallbackWhenAvailable;
    } else if (user->IsJabberOnline()) {
        MsgBoxInformation(tr("If a user is currently not available (i.e. On Call, DND, Offline), this option can be "
                             "used to get an alert and call that user when he becomes available."));
        return;
    } else if (MsgBoxQuestion(tr("Do you want to call %1 when he comes online?").arg(name)) != QMessageBox::No) {
        request = User::CallbackWhenOnline;
    }
    if (request == User::CallbackNone)
        return;
    // The directory may have changed while the question was open: find the user again.
    user = g_pServer->FindUser(extension);
    if (!user)
        return;
    // The request has to be stored before the notification and the check, since both concern the
    // user's new state.
    user->SetCallBack(request);
    g_pServer->NotifyUserChanged(extension);
    g_pServer->CheckForCallbacks(user);
}

// Starts a conference in two passes: first the selection is reduced to plain strings, then numbers
// are asked for where a contact has several. Users whose extension is offline, contacts without
// numbers, and rows that are neither user nor contact are left out.
void ContactsView::OnCallConferenceClicked()
{
    // Copy what the rows hold first: the number boxes below run their own event loop,
    // during which a reload may free the rows and their records.
    struct Participant {
        // Either this is already the number to invite and choices is empty, or it is empty until
        // the user picks one of choices.
        QString number;
        QString contactName;
        QStringList choices;
    };
    QList<Participant> people;
    if (IsGridViewActive()) {
        for (const QString &extension : qAsConst(m_selection)) {
            const User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
            if (user && user->IsExtensionOnline())
                people.append({extension, QString(), {}});
        }
    } else {
        for (const QTaveloTreeItem *row : SelectedRows()) {
            if (const User *user = row->GetUser()) {
                if (user->IsExtensionOnline())
                    people.append({user->GetExtension(), QString(), {}});
            } else if (const Contact *contact = row->GetContact()) {
                const QStringList numbers = contact->numbers.values();
                if (numbers.size() == 1)
                    people.append({numbers.first(), QString(), {}});
                else if (numbers.size() > 1)
                    people.append({QString(), contact->name, numbers});
            }
        }
    }
    auto *action = qobject_cast<QAction *>(sender());
    // Empty for Instant conference, otherwise the number of the chosen room.
    const QString room = action ? action->data().toString() : QString();
    // The view may be destroyed while a number box is open; the pointer then turns null and no
    // conference is started.
    QPointer<ContactsView> self(this);
    QStringList participants;
    for (Participant &person : people) {
        if (!person.choices.isEmpty()) {
            SelectBoxDialog box(person.choices, tr("Phone number"), tr("Select phone number for %1:").arg(person.contactName),
                                g_pMainWindow);
            // Cancelling a box drops that one contact; the others are still asked for and invited.
            if (box.exec() != QDialog::Accepted)
                continue;
            person.number = box.GetSelectedItem();
            if (person.number.isEmpty())
                continue;
            // Changes the chosen number in place; only numbers picked in a box pass through here.
            PhoneUtils::FormatNumber(person.number);
        }
        participants.append(person.number);
    }
    if (self && gPhone)
        gPhone->startConf(participants, room, -1);
}
