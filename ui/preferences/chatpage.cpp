#include "ui/preferences/chatpage.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/contacts/contactsview.h"
#include "ui/preferences/fontdialog.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

/// A folder's own name, the last part of its path.
QString FolderName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

ChatPage::ChatPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_chat"));
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    auto *group = new QGroupBox(tr("Chat settings"), content);
    group->setObjectName(QStringLiteral("groupBox_10"));
    auto *layout = new QVBoxLayout(group);

    auto *awayRow = new QHBoxLayout;
    m_autoAway = NewCheckBox(group, "chkAutoAway", tr("Automatically set status to Away when I'm idle for:"));
    m_autoAway->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_autoAwayMinutes = new QSpinBox(group);
    m_autoAwayMinutes->setObjectName(QStringLiteral("spinBoxAutoAwayMinutes"));
    m_autoAwayMinutes->setRange(0, 60);
    m_autoAwayMinutes->setValue(10);
    m_autoAwayMinutes->setFixedWidth(109);
    m_minuteLabel = new QLabel(tr("minutes."), group);
    m_minuteLabel->setObjectName(QStringLiteral("lblMinute"));
    m_minuteLabel->setFixedWidth(77);
    awayRow->addWidget(m_autoAway);
    awayRow->addWidget(m_autoAwayMinutes);
    awayRow->addWidget(m_minuteLabel);
    awayRow->addStretch(1);
    layout->addLayout(awayRow);
    m_statusMessages =
        NewCheckBox(group, "chkStatusMessagesChat", tr("Show status change messages in Chat window"));
    m_seenMessages = NewCheckBox(group, "chkSeenMessageChat",
                                 tr("Send my 'seen' status in Chat window. If disabled, you will not be able to see "
                                    "others 'seen' status."));
    layout->addWidget(m_statusMessages);
    layout->addWidget(m_seenMessages);
    auto *folderLabel = new QLabel(tr("Save received files to:"), group);
    folderLabel->setObjectName(QStringLiteral("label_39"));
    m_saveFolder = new QComboBox(group);
    m_saveFolder->setObjectName(QStringLiteral("cboSaveFilesFolder"));
    m_saveFolder->setMaximumWidth(231);
    m_changeFont = new QPushButton(tr("Change font"), group);
    m_changeFont->setObjectName(QStringLiteral("btnChangeChatFont"));
    m_changeFont->setMaximumWidth(231);
    auto *tabsLabel = new QLabel(tr("Navigate chat conversations with:"), group);
    tabsLabel->setObjectName(QStringLiteral("label_41"));
    m_tabsDisplay = new QComboBox(group);
    m_tabsDisplay->setObjectName(QStringLiteral("cboChatTabsDisplay"));
    m_tabsDisplay->setMaximumWidth(231);
    m_tabsDisplay->addItems({tr("Tabs"), tr("Side panel")});
    m_saveHistory = NewCheckBox(group, "chkSaveChatHistory", tr("Save Chat history on this computer"));
    for (QWidget *widget : std::initializer_list<QWidget *>{folderLabel, m_saveFolder, m_changeFont, tabsLabel,
                                                            m_tabsDisplay, m_saveHistory})
        layout->addWidget(widget);
    layout->addStretch(1);
    contentLayout->addWidget(group);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Loading; the auto-away slots first, so the minute label follows the value.
    connect(m_autoAway, &QCheckBox::clicked, this, &ChatPage::onAutoAwayClicked);
    connect(m_autoAwayMinutes, QOverload<int>::of(&QSpinBox::valueChanged), this, &ChatPage::onAutoAwayMinutesChange);
    const int minutes = GetSettingsValue(QStringLiteral("auto_away_in"), QStringLiteral("10")).toInt();
    m_autoAway->setChecked(minutes != 0);
    m_autoAwayMinutes->setValue(minutes != 0 ? minutes : 10);
    m_autoAwayMinutes->setEnabled(m_autoAway->isChecked());
    m_statusMessages->setChecked(GetSettingsValue(QStringLiteral("show_status_messages_in_chat"), 1).toInt() != 0);
    m_seenMessages->setChecked(GetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), 1).toInt() != 0);
    m_saveHistory->setChecked(ChatHistoryDialog::bSaveChatHistory);
    m_saveHistory->setProperty("old_value", m_saveHistory->isChecked());

    m_saveFolder->clear();
    const QString folder = JabberClient::GetDownloadFolder();
    m_saveFolder->addItem(QIcon(QStringLiteral(":/images2/send_files_new.png")), FolderName(folder), folder);
    m_saveFolder->addItem(tr("Other..."));
    connect(m_saveFolder, QOverload<int>::of(&QComboBox::activated), this, &ChatPage::onSaveFilesFolderClicked);

    m_tabsDisplay->setCurrentIndex(GetSettingsValue(QStringLiteral("enabled_chat_sidepanel"), 1).toInt());
    connect(m_changeFont, &QPushButton::clicked, this, &ChatPage::onChangeChatFont);
    tabsLabel->hide();
    m_tabsDisplay->hide();
    // A negative stored value leaves the box checked on 0 minutes, which it cannot change.
    if (m_autoAwayMinutes->value() == 0)
        m_autoAwayMinutes->setEnabled(false);
}

ChatPage::~ChatPage() = default;

void ChatPage::onAutoAwayClicked()
{
    m_autoAwayMinutes->setEnabled(m_autoAway->isChecked());
}

void ChatPage::onAutoAwayMinutesChange(int minutes)
{
    m_minuteLabel->setText(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
}

void ChatPage::onSaveFilesFolderClicked(int index)
{
    if (index == 1) {
        const QString folder = QFileDialog::getExistingDirectory(
            this, tr("Open Directory"), m_saveFolder->itemData(0).toString(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        if (!folder.isEmpty()) {
            const QString path = QDir::cleanPath(folder);
            m_saveFolder->setItemText(0, FolderName(path));
            m_saveFolder->setItemData(0, path);
        }
    }
    m_saveFolder->setCurrentIndex(0);
}

void ChatPage::onChangeChatFont()
{
    FontDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted && g_pChatWindow)
        g_pChatWindow->updateFonts();
}

void ChatPage::SaveAutoAway()
{
    if (m_autoAway->isChecked())
        SetSettingsValue(QStringLiteral("auto_away_in"), m_autoAwayMinutes->value());
    else
        SetSettingsValue(QStringLiteral("auto_away_in"), QStringLiteral("0"));
}

void ChatPage::SaveChatHistory()
{
    const bool save = m_saveHistory->isChecked();
    SetSettingsValue(QStringLiteral("save_chat_history"), save ? 1 : 0);
    ChatHistoryDialog::bSaveChatHistory = save;
    if (g_pChatHistoryWindow && g_pChatHistoryWindow->saveHistoryAction())
        g_pChatHistoryWindow->saveHistoryAction()->setChecked(save);
    if (!IsLoggedIn() || save || !m_saveHistory->property("old_value").toBool())
        return;
    const auto answer = MsgBoxInformation(tr("The chat history saving has been disabled. Do you also want to delete all "
                                             "chat conversations for all contacts?"),
                                          QMessageBox::Yes | QMessageBox::No, QString::fromLatin1(tavelo::kDisplayName));
    if (answer == QMessageBox::Yes && g_pChatHistoryWindow)
        g_pChatHistoryWindow->OnDeleteHistory();
}

void ChatPage::SaveStatusAndSeenMessages()
{
    SetSettingsValue(QStringLiteral("show_status_messages_in_chat"), m_statusMessages->isChecked() ? 1 : 0);
    SetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), m_seenMessages->isChecked() ? 1 : 0);
}

void ChatPage::SetupIdleTimer()
{
    if (g_pContactsView)
        g_pContactsView->SetupIdleTimer();
}

void ChatPage::SaveDownloadFolder()
{
    SetSettingsValue(QStringLiteral("download_folder"), m_saveFolder->itemData(0).toString());
}

void ChatPage::SaveSidePanel()
{
    SetSettingsValue(QStringLiteral("enabled_chat_sidepanel"), m_tabsDisplay->currentIndex());
}
