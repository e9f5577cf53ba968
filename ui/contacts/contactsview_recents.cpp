// The history page of the contacts page: the recent calls in the missed,
// received and dialed lists, their store in the login profile, the count of
// unseen missed calls and the notification label under the user's name.

#include "ui/contacts/contactsview.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/qtavelotreeitem.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sms/smsmodulewidget.h"

// Qt
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>

namespace {

const QString kRecentsKey = QStringLiteral("recents");

/// The other party's number: the called number of a dialed call, the caller's otherwise.
QString OtherParty(const Recent &recent)
{
    return recent.type == Recent::Outgoing ? recent.to : recent.from;
}

/// Whether a record counts as an unseen missed call (one rule for loading,
/// inserting and recounting).
bool IsUnseenMissed(const Recent &recent)
{
    return recent.missed && recent.type == Recent::Missed;
}

// The keys must match those in FromStoredForm. The type is saved as its number, so renumbering
// Recent::Type would change the meaning of histories already stored. Caption and description are
// not saved.
QVariantMap StoredForm(const Recent &recent)
{
    return {{QStringLiteral("from"), recent.from},
            {QStringLiteral("to"), recent.to},
            {QStringLiteral("time"), recent.time},
            {QStringLiteral("type"), int(recent.type)},
            {QStringLiteral("missed"), recent.missed ? 1 : 0},
            {QStringLiteral("duration"), recent.duration},
            {QStringLiteral("name"), recent.name}};
}

// Missing keys give empty strings and zeros, and missed is true for exactly 1. The type is not
// checked here; RecentsList answers null for an unknown one, which keeps such a record out of the
// lists.
std::unique_ptr<Recent> FromStoredForm(const QVariantMap &map)
{
    return std::make_unique<Recent>(map.value(QStringLiteral("from")).toString(),
                                    map.value(QStringLiteral("to")).toString(),
                                    Recent::Type(map.value(QStringLiteral("type")).toInt()),
                                    map.value(QStringLiteral("time")).toUInt(),
                                    map.value(QStringLiteral("missed")).toInt() == 1,
                                    map.value(QStringLiteral("duration"), 0).toInt(),
                                    map.value(QStringLiteral("name")).toString());
}

// The row keeps a plain pointer to a record that m_recents owns, so a row has to go before its
// record does.
QTaveloTreeItem *NewRecentRow(Recent *recent)
{
    auto *row = new QTaveloTreeItem(QTaveloTreeItem::RecentItem, 0);
    row->SetRecord(recent);
    return row;
}

void SetUserRecentDescription(const Recent &recent)
{
    if (!g_pServer)
        return;
    if (User *user = g_pServer->FindUser(OtherParty(recent)))
        user->SetRecentDescription(recent.description);
}

} // namespace

// Gives null for an unknown type. Callers that take the type from a record must test for it; loops
// over the three named types need not.
QTreeWidget *ContactsView::RecentsList(int type) const
{
    switch (type) {
    case Recent::Incoming:
        return ui->treeReceivedCalls;
    case Recent::Missed:
        return ui->treeMissedCalls;
    case Recent::Outgoing:
        return ui->treeDialedCalls;
    default:
        return nullptr;
    }
}

// Must know the same types as RecentsList, because ShowRecentsListOrEmpty tests the list and then
// uses the label unchecked.
QLabel *ContactsView::RecentsEmptyLabel(int type) const
{
    switch (type) {
    case Recent::Incoming:
        return ui->lblReceivedEmpty;
    case Recent::Missed:
        return ui->lblMissedCallsEmpty;
    case Recent::Outgoing:
        return ui->lblDialedEmpty;
    default:
        return nullptr;
    }
}

void ContactsView::ShowRecentsListOrEmpty(int type)
{
    QTreeWidget *list = RecentsList(type);
    if (!list)
        return;
    const bool empty = list->topLevelItemCount() == 0;
    list->setVisible(!empty);
    RecentsEmptyLabel(type)->setVisible(empty);
    list->viewport()->update();
}

// Returns copies in the order of m_recents, so a caller's changes do not reach the page's own
// records.
QList<Recent> ContactsView::Recents() const
{
    QList<Recent> copies;
    for (const auto &recent : m_recents)
        copies.append(*recent);
    return copies;
}

void ContactsView::DeleteRecents()
{
    // Rows first, records second: the rows point into m_recents. The stored history and the missed
    // count are left to the caller.
    for (int type : {Recent::Incoming, Recent::Missed, Recent::Outgoing})
        RecentsList(type)->clear();
    m_recents.clear();
}

void ContactsView::InsertNewRecent(const Recent &finished)
{
    auto recent = std::make_unique<Recent>(finished);
    if (g_pServer) {
        if (User *user = g_pServer->FindUser(OtherParty(*recent))) {
            user->SetRecentDescription(recent->description);
            UpdateUser(user->GetExtension(), false);
        }
    }
    // The oldest record leaves with its row, whatever its kind.
    while (int(m_recents.size()) >= kMaxRecents) {
        // New records go in at the front, so the last one is the oldest. Trimming happens before
        // the insertion: at kMaxRecents one record leaves, and the new one brings the number back
        // to the limit.
        Recent *oldest = m_recents.back().get();
        if (QTreeWidget *list = RecentsList(oldest->type)) {
            // Searched from the bottom, where the oldest rows stand. While a search filters the
            // list the record may have no row, and the loop then ends without deleting anything.
            for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
                auto *row = static_cast<QTaveloTreeItem *>(list->topLevelItem(i));
                if (row->GetRecent() == oldest) {
                    // Deleting a QTreeWidgetItem also takes it out of its tree.
                    delete row;
                    break;
                }
            }
        }
        m_recents.pop_back();
    }
    // The address is taken before the move empties recent. The record itself stays where it is on
    // the heap, so this pointer and those in the rows remain valid when m_recents shifts its
    // entries.
    Recent *record = recent.get();
    m_recents.insert(m_recents.begin(), std::move(recent));
    // The history is one value under one key, so a single new call rewrites the whole list.
    QVariantList stored;
    for (const auto &entry : m_recents)
        stored.append(StoredForm(*entry));
    SetProfileSettingsValue(kRecentsKey, stored);
    // Inserted at the top even while a search is active, until the next refill.
    if (QTreeWidget *list = RecentsList(record->type)) {
        list->insertTopLevelItem(0, NewRecentRow(record));
        ShowRecentsListOrEmpty(record->type);
    }
    if (IsUnseenMissed(*record))
        ++m_missedCalls;
    if (m_missedCalls > 0 && g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

void ContactsView::LoadStoredRecents()
{
    // 1., 2.
    const QVariantList stored = GetProfileSettingsValue(kRecentsKey, QVariantList()).toList();
    // Also drops the old rows and records, so that loading a second time replaces the history and
    // does not add to it.
    DeleteRecents();
    m_missedCalls = 0;
    for (const QVariant &entry : stored) {
        std::unique_ptr<Recent> recent = FromStoredForm(entry.toMap());
        if (IsUnseenMissed(*recent))
            ++m_missedCalls;
        SetUserRecentDescription(*recent);
        m_recents.push_back(std::move(recent));
        // Tested after adding, so a longer stored list is cut to its first kMaxRecents entries,
        // which are the newest.
        if (int(m_recents.size()) >= kMaxRecents)
            break;
    }
    UpdateRecentsTree();
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

// To be called after missed flags have changed: it counts again from the records, then saves them.
// The rows are not rebuilt.
void ContactsView::UpdateRecents()
{
    m_missedCalls = 0;
    QVariantList stored;
    for (const auto &recent : m_recents) {
        if (IsUnseenMissed(*recent))
            ++m_missedCalls;
        stored.append(StoredForm(*recent));
    }
    SetProfileSettingsValue(kRecentsKey, stored);
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

void ContactsView::UpdateRecentsTree()
{
    for (int type : {Recent::Incoming, Recent::Missed, Recent::Outgoing})
        RecentsList(type)->clear();
    // 2., 3.
    const QString filter = SearchText();
    // Indexed by the record's type, which relies on the three types being numbered 0 to 2. The
    // RecentsList test in the loop keeps other values from reaching the array.
    QList<QTreeWidgetItem *> rows[3];
    for (const auto &recent : m_recents) {
        if (!RecentsList(recent->type))
            continue;
        // A record that does not match the search gets no row but stays in m_recents, so clearing
        // the search and calling this again brings it back.
        if (!filter.isEmpty() && !NormalizeUnicode(recent->caption).contains(filter, Qt::CaseInsensitive))
            continue;
        rows[recent->type].append(NewRecentRow(recent.get()));
    }
    for (int type : {Recent::Incoming, Recent::Missed, Recent::Outgoing}) {
        RecentsList(type)->addTopLevelItems(rows[type]);
        ShowRecentsListOrEmpty(type);
    }
}

void ContactsView::RefreshRecents()
{
    // Only captions change here. The rows point to the same records, so repainting is enough and
    // selection and scroll position are kept.
    for (const auto &recent : m_recents) {
        if (recent->contactLookup)
            recent->UpdateCaptionWithContactInformation();
    }
    for (int type : {Recent::Incoming, Recent::Missed, Recent::Outgoing})
        RecentsList(type)->viewport()->update();
}

// ---------------------------------------------------------------------------
// The notification label and the missed calls

void ContactsView::SetNotificationLabel(const QString &text, int count, int type)
{
    ui->lblMissed->setText(text);
    // The colour is swapped by exact text, so the style set in setupUi must keep the spelling
    // "color:#808080;". If the label already has the wanted colour, nothing matches and the style
    // stays the same.
    QString style = ui->lblMissed->styleSheet();
    if (count > 0)
        style.replace(QStringLiteral("color:#808080;"), QStringLiteral("color:red;"));
    else
        style.replace(QStringLiteral("color:red;"), QStringLiteral("color:#808080;"));
    ui->lblMissed->setStyleSheet(style);
    // OnMissedLabelClicked reads this to decide what a click opens.
    ui->lblMissed->setProperty("notif_type", type);
}

void ContactsView::ClearMissedCallsNotificationLabel()
{
    // Without unseen calls this returns early and spares a write of the whole history.
    if (m_missedCalls == 0)
        return;
    // The flags are cleared through the rows of the missed list; UpdateRecents then counts, saves
    // and refreshes the icon.
    for (int i = 0; i < ui->treeMissedCalls->topLevelItemCount(); ++i) {
        if (Recent *recent = static_cast<QTaveloTreeItem *>(ui->treeMissedCalls->topLevelItem(i))->GetRecent())
            recent->missed = false;
    }
    UpdateRecents();
}

void ContactsView::ShowMissedCalls()
{
    SelectNavigationLabel(ui->labelRecent);
    // QTabBar signals a change of index only. If the missed tab is already current no signal
    // comes, hence the direct call that follows.
    ui->tabRecents->setCurrentIndex(0);
    ClearMissedCallsNotificationLabel();
}

void ContactsView::OnRecentsTabChanged(int index)
{
    // The signal brings the new index alone, so the page being left is remembered here.
    const int previous = m_recentsPage;
    m_recentsPage = index;
    // Tabs and pages must have the same order, with the missed calls at 0. The 3 tested next is
    // the history page's place in stackedWidget.
    ui->stackedWidgetRecents->setCurrentIndex(index);
    // Leaving or entering the missed list marks its calls seen.
    if (ui->stackedWidget->currentIndex() == 3 && (previous == 0 || index == 0))
        ClearMissedCallsNotificationLabel();
}

void ContactsView::OnMissedLabelClicked()
{
    // Null without a main window; the cases that use the menu test for it.
    QMenu *notifications = g_pMainWindow ? g_pMainWindow->GetNotificationMenu() : nullptr;
    const int type = ui->lblMissed->property("notif_type").toInt();
    switch (type) {
    case NothingNew:
        break;
    case UnreadChat:
        // A single unread chat is opened directly by the extension stored in its action; with two
        // or more, the menu lets the user choose.
        if (notifications && notifications->actions().size() == 1) {
            if (g_pChatWindow)
                g_pChatWindow->SelectConversation(notifications->actions().first()->property("ext").toString(),
                                                  false);
        } else if (notifications) {
            notifications->popup(QCursor::pos());
        }
        break;
    case MissedCalls:
        ShowMissedCalls();
        break;
    case NewVoicemail:
        showVoicemailDialog();
        break;
    case NewFax:
        showFaxHistoryDialog();
        break;
    case NewSms:
        if (g_pSmsModuleWidget)
            g_pSmsModuleWidget->Show();
        break;
    default:
        if (notifications)
            notifications->popup(QCursor::pos());
        break;
    }
}

void ContactsView::OnClearRecents()
{
    if (MsgBoxInformation(tr("Are you sure you want to clear call history?"), QMessageBox::Yes | QMessageBox::No,
                          QString::fromLatin1(tavelo::kDisplayName)) == QMessageBox::No)
        return;
    // The store must be emptied first, because LoadStoredRecents reads it back. From the empty
    // list it then clears rows, records and count, and refreshes the icon.
    SetProfileSettingsValue(kRecentsKey, QVariantList());
    LoadStoredRecents();
    SelectNavigationLabel(ui->labelRecent);
}
