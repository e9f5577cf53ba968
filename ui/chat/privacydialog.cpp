/*
 * Lists the hidden and the blocked users with check marks and applies the marks when OK is
 * pressed. Fill runs once, from the constructor, so the rows are a snapshot; OnAccept looks each
 * user up again by the extension stored in the row. Hidden marks go to the profile settings, while
 * block changes are queued to the chat client.
 */
#include "ui/chat/privacydialog.h"

#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "ui/contacts/contactsview.h"

// Qt
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

PrivacyDialog::PrivacyDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PrivacyDialog"));
    setWindowTitle(tr("Privacy List"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto *layout = new QVBoxLayout(this);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab { width: 130px; }"));
    // The lists are created without a parent; addTab below places them in the tab widget, which
    // then owns them.
    auto makeList = [this](const char *name) {
        auto *list = new QTreeWidget;
        list->setObjectName(QString::fromLatin1(name));
        list->setColumnCount(1);
        list->setHeaderLabels({tr("User")});
        list->setHeaderHidden(true);
        list->setIndentation(0);
        list->setRootIsDecorated(false);
        list->setDropIndicatorShown(false);
        return list;
    };
    treeBlocked = makeList("treeBlocked");
    treeHidden = makeList("treeHidden");
    tabWidget->addTab(treeBlocked, tr("Blocked users"));
    tabWidget->addTab(treeHidden, tr("Hidden users"));
    tabWidget->setCurrentIndex(0);
    layout->addWidget(tabWidget);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    // OK accepts first, then applies, before the modal run returns.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &PrivacyDialog::OnAccept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    treeBlocked->clear();
    treeHidden->clear();
    Fill();
}

// A user who is both hidden and blocked gets a row in each list. Without a login or server both
// lists stay empty.
void PrivacyDialog::Fill()
{
    if (!IsLoggedIn() || !g_pServer)
        return;
    for (const User *user : g_pServer->GetUsers()) {
        if (user->own || user->IsOurUser())
            continue;
        auto add = [user](QTreeWidget *list) {
            auto *row = new QTreeWidgetItem(list);
            row->setText(0, QStringLiteral("%1 (%2)").arg(user->GetName(false), user->GetExtension()));
            // The extension is the key OnAccept reads back; the visible text is for display only.
            row->setData(0, Qt::UserRole, user->GetExtension());
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            // Rows start checked because they show the present state; clearing a mark releases the
            // user.
            row->setCheckState(0, Qt::Checked);
        };
        if (user->hidden)
            add(treeHidden);
        if (user->IsBlocked())
            add(treeBlocked);
    }
}

void PrivacyDialog::OnAccept()
{
    // Returning here leaves the stored hidden list untouched instead of overwriting it.
    if (!IsLoggedIn() || !g_pServer)
        return;
    // 1.-2. The hidden list is rewritten whole, in row order.
    QStringList hidden;
    for (int i = 0; i < treeHidden->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = treeHidden->topLevelItem(i);
        const QString ext = row->data(0, Qt::UserRole).toString();
        User *user = g_pServer->FindUser(ext);
        // Users who have left the directory since the dialog opened are skipped, and so drop out
        // of the saved list. With 101 checked, 102 cleared and 103 gone, only 101 is saved.
        if (!user)
            continue;
        const bool keep = row->checkState(0) == Qt::Checked;
        user->hidden = keep;
        if (keep)
            hidden.append(ext);
    }
    SetProfileSettingsValue(QStringLiteral("privacy/hidden"), hidden);
    // Only changed blocks reach the chat server.
    JabberClient *chat = g_pServer->jabberClient();
    for (int i = 0; i < treeBlocked->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = treeBlocked->topLevelItem(i);
        const QString ext = row->data(0, Qt::UserRole).toString();
        User *user = g_pServer->FindUser(ext);
        // While the chat client is not running, block changes are skipped entirely, so the local
        // flag does not drift from the server's.
        if (!user || !chat || !chat->isRunning())
            continue;
        const bool block = row->checkState(0) == Qt::Checked;
        if (block == user->IsBlocked())
            continue;
        // The local flag changes at once, while the request runs later in the client's event loop.
        user->SetBlocked(block);
        QMetaObject::invokeMethod(chat, "blockUser", Qt::QueuedConnection, Q_ARG(QString, ext), Q_ARG(bool, block));
    }
    // Refreshed last, when the user objects already carry their new flags.
    if (g_pContactsView) {
        g_pContactsView->UpdateUsers();
        g_pContactsView->UpdateFavorites();
    }
}
