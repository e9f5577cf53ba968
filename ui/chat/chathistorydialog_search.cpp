// The chat-history window's SEARCH tab and its options menu: the full-text
// search with its preview, deleting days or the whole history of the server,
// and repairing the search index.
#include "ui/chat/chathistorydialog.h"

#include "core/base/appdatabase.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/chathistorystore.h"
#include "ui/chat/highlighter.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

/// Seconds the date filter reaches back from today's midnight, by its index.
const qint64 kDateOffsets[] = {-1, 86400, 604800, 2592000, 15552000, 31104000};

// The red stays on the label until another style sheet is set, so onSearch resets it to an empty
// one when a search finds something.
void SetErrorLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: red;"));
}

} // namespace

// Runs one search from the form's fields: the text becomes a match expression, the two combo boxes
// become filter values, and the groups found become rows of the result list. An empty text or a
// closed database returns before the old rows are cleared, so the previous results stay visible. A
// failed query returns after that point and leaves the list empty.
void ChatHistoryDialog::onSearch()
{
    const QString text = txtSearch->text();
    if (text.isEmpty()) {
        MsgBoxInformation(tr("Please enter text to search for."), QMessageBox::Ok, DisplayName());
        return;
    }
    // Shown before the database is checked, because the error texts below are written into this
    // label.
    lblSearchResults->show();
    const QSqlDatabase db = appDatabase();
    if (!db.isOpen()) {
        SetErrorLabel(lblSearchResults, tr("Error: database could not be opened."));
        return;
    }
    treeSearchResults->clear();
    // Cleared here by hand: searchItemSelectionChanged returns early when the tree has no current
    // item, so emptying the tree alone would leave the old preview standing.
    txtSearchView->clear();
    const QStringList words = ChatHistoryStore::SearchWords(text);
    // The highlighter gets the same words the match expression is built from, and gets them before
    // a result is loaded into the preview.
    m_highlighter->SetKeywords(words);
    const QString match = ChatHistoryStore::MatchExpression(words);
    // The value stays -1 while the first entry of the box is chosen. "muc" gives 0, the number
    // that stands for group chats throughout this code, and any other entry is read as the
    // contact's number, so "205" gives 205.
    qint64 ext = -1;
    if (cboSearchUser->currentIndex() > 0)
        ext = cboSearchUser->currentData().toString() == QLatin1String("muc")
                  ? 0
                  : cboSearchUser->currentData().toString().toLongLong();
    qint64 since = -1;
    const int dateIndex = cboDate->currentIndex();
    // The quotient is 6, so indexes 1 to 5 read the table. The -1 at index 0 only fills the slot
    // and is never read, and a box with more entries than the table cannot read past its end.
    // Index 2 takes 604800 seconds, seven days, from today's midnight.
    if (dateIndex > 0 && dateIndex < int(sizeof(kDateOffsets) / sizeof(kDateOffsets[0])))
        since = ChatHistoryStore::TodayMidnight() - kDateOffsets[dateIndex];
    const QString host = g_pServer ? g_pServer->GetServer() : QString();
    QVector<ChatHistoryStore::Group> groups;
    if (!ChatHistoryStore::Search(db, match, host, ext, since, &groups)) {
        SetErrorLabel(lblSearchResults, tr("SQLite error."));
        return;
    }
    const QString serverFolder = ChatHistoryStore::ServerFolder(host);
    // Groups the index still lists although their file is gone. They get no row and are removed
    // from the index after the results are shown.
    QVector<ChatHistoryStore::Group> stale;
    QList<QTreeWidgetItem *> rows;
    rows.reserve(groups.size());
    // Many results share a person or a day: each name and date text is made once.
    const QLocale locale = QLocale::system();
    QHash<qint64, QString> names;
    QHash<qint64, QString> dates;
    // Counts only the rows shown, so a skipped group leaves no gap: with three groups and the
    // second one stale, the rows get ranks 1 and 2.
    int rank = 1;
    for (const ChatHistoryStore::Group &group : qAsConst(groups)) {
        const QString path = serverFolder.isEmpty() ? QString()
                                                    : ChatHistoryStore::FilePath(serverFolder, group.ext, group.file);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            stale.append(group);
            continue;
        }
        auto name = names.find(group.ext);
        if (name == names.end())
            name = names.insert(group.ext, group.ext == 0 ? tr("Group Chat")
                                                          : g_pServer->GetName(QString::number(group.ext)));
        // The group's file number is a time in seconds since the epoch. It names the file and also
        // gives the date shown.
        auto date = dates.find(group.file);
        if (date == dates.end())
            date = dates.insert(group.file, locale.toString(QDateTime::fromSecsSinceEpoch(group.file).date(),
                                                            QStringLiteral("ddd dd. MMM yyyy")));
        auto *item = new SearchTreeItem;
        item->setText(0, *name);
        // searchItemSelectionChanged reads the path back from this role to load the preview.
        item->setData(0, Qt::UserRole, path);
        item->setText(1, *date);
        // The text shown begins with the weekday and would not order by time, so the raw seconds
        // are kept beside it.
        item->setData(1, Qt::UserRole, quint64(group.file));
        item->setText(2, QString::number(rank));
        item->setData(2, Qt::UserRole, rank);
        for (int column = 0; column < 3; ++column)
            item->setTextAlignment(column, Qt::AlignCenter);
        // The items have no parent yet; the tree takes ownership of them when the whole list is
        // inserted.
        rows.append(item);
        ++rank;
    }
    // One insertion: the list sorts the rows once.
    treeSearchResults->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        // Taken from the tree and not from rows, because the tree may have sorted the items into
        // another order.
        treeSearchResults->setCurrentItem(treeSearchResults->topLevelItem(0));
        lblSearchResults->setText(tr("Search results: %1").arg(rows.size()));
        lblSearchResults->setStyleSheet(QString());
    } else {
        SetErrorLabel(lblSearchResults, tr("No results found"));
    }
    // Done last, so the results are already in the list while the message is open.
    if (!stale.isEmpty()) {
        MsgBoxInformation(
            tr("Some of the indexed files have been removed. Application will now update index file."),
            QMessageBox::Ok, DisplayName());
        ChatHistoryStore::DeleteRows(db, host, stale);
    }
}

void ChatHistoryDialog::searchItemSelectionChanged()
{
    QTreeWidgetItem *current = treeSearchResults->currentItem();
    // Emptying the tree leaves no current item, and there is nothing to load then.
    if (!current)
        return;
    txtSearchView->clear();
    QString text;
    if (ReadHistoryFile(current->data(0, Qt::UserRole).toString(), &text)) {
        // The two colours are exchanged in the loaded copy only; the file keeps its own. Both
        // replacements have to come before setHtml, which parses the text.
        text.replace(QStringLiteral("#0000FF"), QStringLiteral("#FF9226"));
        text.replace(QStringLiteral("#00AE57"), QStringLiteral("#1588C9"));
        txtSearchView->setHtml(text);
    } else {
        txtSearchView->setPlainText(tr("Could not open chat history file"));
    }
}

void ChatHistoryDialog::OnDelete()
{
    // sender() gives an object only while a signal is being delivered. Without an action, or with
    // one that carries no number, the mode is 0, which means the selected days.
    const auto *action = qobject_cast<const QAction *>(sender());
    DeleteDays(action ? action->data().toInt() : 0);
}

// Mode 1 takes every day in the list, any other value the selected ones. All checks and the
// question come first, so nothing is changed before the user has answered Yes. Each day then loses
// its file, its list entry and its index rows, in that order.
void ChatHistoryDialog::DeleteDays(int mode)
{
    QList<QListWidgetItem *> candidates;
    QString question;
    if (mode == 1) {
        for (int i = 0; i < listDate->count(); ++i)
            candidates.append(listDate->item(i));
        question = tr("Are you sure you want to delete all chat conversations for the current contact?");
    } else {
        candidates = listDate->selectedItems();
        question = tr("Are you sure you want to delete the selected chat conversations?");
    }
    const QSqlDatabase db = appDatabase();
    if (!db.isOpen()) {
        MsgBoxError(tr("Database could not be opened."), QMessageBox::Ok, DisplayName());
        return;
    }
    if (candidates.isEmpty()) {
        MsgBoxInformation(tr("Please select items to delete."), QMessageBox::Ok, DisplayName());
        return;
    }
    const QList<QTreeWidgetItem *> people = treeUsers->selectedItems();
    if (people.isEmpty()) {
        MsgBoxInformation(tr("Please select user."), QMessageBox::Ok, DisplayName());
        return;
    }
    const QString data = people.first()->data(0, Qt::UserRole).toString();
    const qint64 ext = data == QLatin1String("muc") ? 0 : data.toLongLong();
    if (MsgBoxInformation(question, QMessageBox::Yes | QMessageBox::No, DisplayName()) != QMessageBox::Yes)
        return;
    QListWidgetItem *newest = listDate->count() > 0 ? listDate->item(listDate->count() - 1) : nullptr;
    // Has to be decided before the loop, which deletes the list items that newest and candidates
    // point to.
    if (mode == 1 || candidates.contains(newest))
        RemoveProfileSettingsKey(QString::number(ext), QStringLiteral("chat/recents"));
    const QString host = g_pServer ? g_pServer->GetServer() : QString();
    bool sqlError = false;
    bool fileError = false;
    // transaction() and commit() are not const, so they need a copy; the copy stands for the same
    // connection as db. All deletions below therefore fall into one transaction.
    QSqlDatabase handle = db;
    handle.transaction();
    // Deleting items can move the current row. With signals blocked no conversation is loaded for
    // each step, and the view is refreshed once at the end.
    listDate->blockSignals(true);
    for (QListWidgetItem *item : qAsConst(candidates)) {
        const QString path = item->data(Qt::UserRole).toString();
        if (path.isEmpty())
            continue;
        // The file goes first. If it cannot be removed, its list entry and index rows are kept, so
        // both still match what is on disk.
        if (!QFile::remove(path)) {
            fileError = true;
            continue;
        }
        // Deleting the item also takes it out of the list widget. The path is a separate string
        // and stays usable.
        delete item;
        // The number is recovered from the file name: the part after the last slash without its
        // last four characters. A name of 14 characters thus leaves 10 to be read as the key.
        QString key = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        key.chop(4);
        if (!ChatHistoryStore::DeleteFileRows(db, host, ext, key.toLongLong()))
            sqlError = true;
    }
    listDate->blockSignals(false);
    handle.commit();
    // One message at most: when both kinds of error occurred, the SQL one is shown.
    if (sqlError)
        MsgBoxError(tr("There were some SQL errors. Please check log file for more details."), QMessageBox::Ok,
                    DisplayName());
    else if (fileError)
        MsgBoxError(tr("Some of the files could not be deleted."), QMessageBox::Ok, DisplayName());
    // With days left, the first one is loaded. With none left, the list of people is read again.
    if (listDate->count() > 0) {
        listDate->setCurrentRow(0);
        LoadConversationForCurrentDateSelection();
    } else {
        LoadUsers(true);
    }
}

void ChatHistoryDialog::OnDeleteHistory()
{
    // Without a plain host name there is no server folder: the history root
    // itself is never emptied.
    const QString host = g_pServer ? g_pServer->GetServer() : QString();
    const QString serverFolder = ChatHistoryStore::ServerFolder(host);
    const QStringList folders =
        serverFolder.isEmpty() ? QStringList() : QDir(serverFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (MsgBoxInformation(tr("Are you sure you want to delete all chat conversations for all contacts?"),
                          QMessageBox::Yes | QMessageBox::No, DisplayName()) != QMessageBox::Yes)
        return;
    bool failed = false;
    for (const QString &name : folders) {
        // The name is appended directly, which relies on serverFolder ending in a separator.
        QDir folder(serverFolder + name);
        // The names were read before the question was asked, so a folder may have gone while the
        // box was open.
        if (!folder.exists())
            continue;
        const QFileInfoList entries = folder.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
        for (const QFileInfo &entry : entries) {
            // A link to a folder also reports isDir(). It is removed as a single entry, so that
            // the content of its target is not deleted with it.
            const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                      : folder.remove(entry.fileName());
            // One failure does not stop the loop; it is remembered and reported once at the end.
            failed = failed || !removed;
        }
    }
    RemoveProfileSettingsKey(QStringLiteral("recents"), QStringLiteral("chat"));
    if (failed)
        MsgBoxError(tr("Some files or folders could not be deleted."), QMessageBox::Ok, DisplayName());
    const QSqlDatabase db = appDatabase();
    if (db.isOpen()) {
        QString error;
        if (!serverFolder.isEmpty() && !ChatHistoryStore::DeleteServerRows(db, host, &error))
            MsgBoxError(tr("SQL error: %1").arg(error), QMessageBox::Ok, DisplayName());
    } else {
        MsgBoxError(tr("Database is not open."), QMessageBox::Ok, DisplayName());
    }
    // The rows and the preview refer to files that have just been deleted.
    treeSearchResults->clear();
    txtSearchView->clear();
    LoadUsers(true);
}

// All keys are read into memory first and then handed to DropVanished in one call. A failed read
// ends the method before that call.
void ChatHistoryDialog::OnUpdateSearchIndex()
{
    const QSqlDatabase db = appDatabase();
    if (!db.isOpen()) {
        MsgBoxError(tr("Database is not open."), QMessageBox::Ok, DisplayName());
        return;
    }
    QVector<ChatHistoryStore::Key> keys;
    QString error;
    if (!ChatHistoryStore::ReadKeys(db, &keys, &error)) {
        MsgBoxError(tr("SQL error: %1").arg(error), QMessageBox::Ok, DisplayName());
        return;
    }
    if (!ChatHistoryStore::DropVanished(db, keys))
        MsgBoxError(tr("Some SQL errors occurred."), QMessageBox::Ok, DisplayName());
    else
        MsgBoxInformation(tr("Database search index updated successfully."), QMessageBox::Ok, DisplayName());
}
