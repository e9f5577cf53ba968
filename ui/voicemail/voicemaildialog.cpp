/*
 * Lists the PBX's voicemail messages in a new and an old tab and lets the user play, save, delete,
 * move or call back from them. Rows are rebuilt from a synchronous list request, while audio
 * arrives later through a signal and is written to a temporary WAV file for the player. A message
 * is tracked by a key made of folder and file name; the download state, the file bookkeeping and
 * the player's "file_name" property all use it, so a message can be followed when a reload shows
 * it in another list. Playback is driven by the player's status and position signals, and the end
 * of a message opens a dialog of follow-up actions. Closing the window deletes the player and the
 * fetched files.
 */
#include "ui/voicemail/voicemaildialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/base/privatefiles.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/voicemail/mediavoicemailplayer.h"
#include "ui/voicemail/vmactiondialog.h"

// Qt
#include <QAction>
#include <QCloseEvent>
#include <QShowEvent>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// std
#include <algorithm>
#include <cmath>

// Set by the constructor, so with several dialogs the last one made is the one found here.
VoicemailDialog *g_pVoicemailDialog = nullptr;

namespace {

// The function-local static is made on first use, so a factory can be set before a dialog exists.
// An empty factory tests false, and CreateMediaObject then falls back to MediaVoicemailPlayer.
VoicemailDialog::PlayerFactory &playerFactory()
{
    static VoicemailDialog::PlayerFactory factory;
    return factory;
}

// A default QDate is invalid, which AddRows reads as "use the current date".
QDate &fixedToday()
{
    static QDate today;
    return today;
}

QString title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// Bounds the list, delete and move requests, which wait for their reply. The request for a
// message's audio does not wait and has no limit here.
constexpr int kSyncTimeoutSeconds = 10;
// These names serve as keys of the list reply, as folder values in requests and as the first part
// of message keys. They must hold no dash, because ListedItem splits a key at its first one.
const QString kUrgent = QStringLiteral("urgent");
const QString kNew = QStringLiteral("new");
const QString kOld = QStringLiteral("old");

// Rounds to the nearest second, halves away from zero: 1499 ms gives 1 and 1500 ms gives 2.
qint64 msToSeconds(qint64 ms)
{
    return std::llround(double(ms) / 1000.0);
}

} // namespace

// Newest first. A message without a timestamp reads as 0 and sorts last. The comparison must stay
// strict, since std::stable_sort needs equal elements to compare false both ways.
bool sortByDate(const QVariant &a, const QVariant &b)
{
    return a.toMap().value(QStringLiteral("timestamp")).toUInt() > b.toMap().value(QStringLiteral("timestamp")).toUInt();
}

VoicemailDialog::VoicemailDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pVoicemailDialog = this;
    buildForm();
    // The media player (Qt Multimedia's back end) is made when the window
    // opens or a message is played, not at start-up.
    lblDownloading->hide();
    // Both areas must be hidden before enableActions runs, because it reads the hidden state of
    // the song area to choose what the player row shows.
    widgetSongInfo->hide();
    treeNewMessages->clearSelection();
    treeOldMessages->clearSelection();
    enableActions();
}

// Deletes the fetched audio, as closing the window does, for a dialog destroyed without being
// closed. The global pointer is cleared only if it still names this dialog, so a newer one stays
// reachable.
VoicemailDialog::~VoicemailDialog()
{
    RemoveTempFiles();
    if (g_pVoicemailDialog == this)
        g_pVoicemailDialog = nullptr;
}

// Takes effect when the next player is made; one that already exists is kept until the window
// closes.
void VoicemailDialog::SetPlayerFactory(PlayerFactory factory)
{
    playerFactory() = std::move(factory);
}

// Applies to rows added from then on, since the date text is worked out once per row. An invalid
// date brings back the real current date.
void VoicemailDialog::SetToday(const QDate &today)
{
    fixedToday() = today;
}

// Builds the widgets first, then sets their texts, then connects the signals, so no slot of this
// class runs on a half-built form. Some object names are used by code as well: the style sheet,
// FolderOf and retranslate look them up.
void VoicemailDialog::buildForm()
{
    setStyleSheet(QStringLiteral("QDialog { background: white; } QLabel { color: #292727; }"
                                 " #widget_3 { background: #1588C9; } #widget_3 QLabel { color: white; }"
                                 " #widgetPlayPauseVm { background: #F5F5F5; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("widget_3"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto *headerLayout = new QHBoxLayout(header);
    lblVmText = new QLabel(header);
    headerLayout->addWidget(lblVmText);
    headerLayout->addStretch(1);
    auto *widgetActions = new QWidget(header);
    widgetActions->setObjectName(QStringLiteral("widgetActions"));
    auto *actionsLayout = new QHBoxLayout(widgetActions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    auto iconLabel = [widgetActions, actionsLayout](const char *name, const char *icon) {
        auto *label = new QTaveloLabel(widgetActions);
        label->setObjectName(QString::fromLatin1(name));
        label->setPixmap(QPixmap(QString::fromLatin1(icon)));
        label->setCursor(Qt::PointingHandCursor);
        actionsLayout->addWidget(label);
        return label;
    };
    lblCall = iconLabel("lblCall", ":/images3/handset-8.png");
    lblMove = iconLabel("lblMove", ":/images3/folder-8.png");
    lblSave = iconLabel("lblSave", ":/images3/download-8.png");
    lblDelete = iconLabel("lblDelete", ":/images3/delete_vm.svg");
    headerLayout->addWidget(widgetActions);
    layout->addWidget(header);

    tabWidget = new QTabWidget(this);
    auto makeTree = [this](const char *name) {
        auto *tree = new QTreeWidget(tabWidget);
        // FolderOf tells the old list from the new one by this name, so "treeOldMessages" must be
        // the same in both places.
        tree->setObjectName(QString::fromLatin1(name));
        tree->setColumnCount(4);
        // Several rows can be selected for deleting and moving; enableActions offers saving and
        // calling for exactly one.
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setRootIsDecorated(false);
        tree->setFocusPolicy(Qt::NoFocus);
        tree->setFrameShape(QFrame::NoFrame);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        tree->setSortingEnabled(false);
        tree->header()->setSectionsClickable(false);
        // The hidden column carries the urgent mark in its user data, which FolderOf and
        // FindUrgentVmFilesAndRemoveFromNewFiles read.
        tree->setColumnHidden(3, true);
        // The caller takes the room the date and the length leave, rather
        // than all three cut to a fixed width beside an empty strip.
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        tree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        return tree;
    };
    treeNewMessages = makeTree("treeNewMessages");
    treeOldMessages = makeTree("treeOldMessages");
    tabWidget->addTab(treeNewMessages, QString());
    tabWidget->addTab(treeOldMessages, QString());
    layout->addWidget(tabWidget, 1);

    auto *playerArea = new QWidget(this);
    playerArea->setObjectName(QStringLiteral("widgetPlayPauseVm"));
    playerArea->setAttribute(Qt::WA_StyledBackground);
    auto *playerLayout = new QVBoxLayout(playerArea);
    auto *playRow = new QHBoxLayout;
    lblPlayText = new QLabel(playerArea);
    lblPlay = new QTaveloLabel(playerArea);
    lblPlay->setObjectName(QStringLiteral("lblPlay"));
    lblPlay->setPixmap(QPixmap(QStringLiteral(":/images3/play.png")));
    lblPlay->setCursor(Qt::PointingHandCursor);
    playRow->addWidget(lblPlay);
    playRow->addWidget(lblPlayText, 1);
    widgetSongInfo = new QWidget(playerArea);
    widgetSongInfo->setObjectName(QStringLiteral("widgetSongInfo"));
    auto *songLayout = new QVBoxLayout(widgetSongInfo);
    songLayout->setContentsMargins(0, 0, 0, 0);
    lblInfo = new QLabel(widgetSongInfo);
    songLayout->addWidget(lblInfo);
    auto *progressRow = new QHBoxLayout;
    lblRemaining = new QLabel(widgetSongInfo);
    progressBar = new QProgressBar(widgetSongInfo);
    progressBar->setTextVisible(false);
    // A progress bar has no click signal of its own, so eventFilter catches the press and turns it
    // into a seek.
    progressBar->installEventFilter(this);
    lblLength = new QLabel(widgetSongInfo);
    progressRow->addWidget(lblRemaining);
    progressRow->addWidget(progressBar, 1);
    progressRow->addWidget(lblLength);
    songLayout->addLayout(progressRow);
    playRow->addWidget(widgetSongInfo, 2);
    playerLayout->addLayout(playRow);
    auto *noteRow = new QHBoxLayout;
    lblDownloading = new QLabel(playerArea);
    noteRow->addWidget(lblDownloading);
    noteRow->addStretch(1);
    auto *legendIcon = new QLabel(playerArea);
    legendIcon->setObjectName(QStringLiteral("label_2"));
    legendIcon->setPixmap(QPixmap(QStringLiteral(":/images3/urgent.png")));
    auto *legend = new QLabel(playerArea);
    // The legend has no member variable; retranslate finds it by this name to set its text.
    legend->setObjectName(QStringLiteral("label_3"));
    noteRow->addWidget(legendIcon);
    noteRow->addWidget(legend);
    playerLayout->addLayout(noteRow);
    layout->addWidget(playerArea);

    contextMenu = new QMenu(this);
    actionPlay = contextMenu->addAction(QString());
    actionDelete = contextMenu->addAction(QString());
    actionMove = contextMenu->addAction(QString());
    actionSave = contextMenu->addAction(QString());
    actionCall = contextMenu->addAction(QString());

    // Needs the labels, trees and actions made above, since it sets their texts and ends in
    // enableActions.
    retranslate();
    lblPlayText->setText(tr("You dont have voicemail"));
    lblInfo->setText(tr("Playing: none"));

    for (QTreeWidget *tree : {treeNewMessages, treeOldMessages}) {
        connect(tree, &QTreeWidget::itemSelectionChanged, this, &VoicemailDialog::enableActions);
        connect(tree, &QWidget::customContextMenuRequested, this, &VoicemailDialog::onContextMenu);
        connect(tree, &QTreeWidget::itemDoubleClicked, this, &VoicemailDialog::itemDoubleClicked);
    }
    connect(tabWidget, &QTabWidget::currentChanged, this, &VoicemailDialog::tabChanged);
    connect(lblDelete, &QTaveloLabel::clicked, this, &VoicemailDialog::OnDelete);
    connect(lblMove, &QTaveloLabel::clicked, this, &VoicemailDialog::OnMove);
    connect(lblCall, &QTaveloLabel::clicked, this, &VoicemailDialog::OnCall);
    connect(lblSave, &QTaveloLabel::clicked, this, &VoicemailDialog::onSave);
    connect(lblPlay, &QTaveloLabel::clicked, this, &VoicemailDialog::OnPlay);
    connect(actionPlay, &QAction::triggered, this, &VoicemailDialog::onPopupMenuPlayActionClicked);
    connect(actionDelete, &QAction::triggered, this, &VoicemailDialog::OnDelete);
    connect(actionMove, &QAction::triggered, this, &VoicemailDialog::OnMove);
    connect(actionSave, &QAction::triggered, this, &VoicemailDialog::onSave);
    connect(actionCall, &QAction::triggered, this, &VoicemailDialog::OnCall);
    resize(560, 460);
}

// Sets the fixed texts again after a language change. The move text given here is just a start
// value: enableActions, called last, replaces it with the one that suits the current tab.
void VoicemailDialog::retranslate()
{
    setWindowTitle(tr("Voicemail"));
    lblVmText->setText(tr("Voicemail"));
    lblCall->setToolTip(tr("Call"));
    lblMove->setToolTip(tr("Move messages"));
    lblSave->setToolTip(tr("Save file to disk"));
    lblDelete->setToolTip(tr("Delete"));
    lblPlay->setToolTip(tr("Play / Pause"));
    tabWidget->setTabText(0, tr("New messages"));
    tabWidget->setTabText(1, tr("Old messages"));
    const QStringList headers{tr("Caller"), tr("Date"), tr("Duration"), tr("Account")};
    treeNewMessages->setHeaderLabels(headers);
    treeOldMessages->setHeaderLabels(headers);
    lblDownloading->setText(tr("Downloading..."));
    if (auto *legend = findChild<QLabel *>(QStringLiteral("label_3")))
        legend->setText(tr("- Indicates urgent voicemail"));
    actionPlay->setText(tr("Play"));
    actionDelete->setText(tr("Delete message"));
    actionMove->setText(tr("Move to 'New messages'"));
    actionSave->setText(tr("Save to disk"));
    actionCall->setText(tr("Call the person who left this voicemail"));
    enableActions();
}

// Does nothing while there is no server, so it has to be called once the server exists.
// Qt::UniqueConnection lets it be called again without a reply or count event being handled twice.
void VoicemailDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::voicemailReceived, this, &VoicemailDialog::voicemailReceived, Qt::UniqueConnection);
    connect(g_pServer, &Server::voicemailCountChanged, this, &VoicemailDialog::OnVoicemailCountChanged,
            Qt::UniqueConnection);
}

void VoicemailDialog::OnVoicemailCountChanged(int newCount, int oldCount, bool live)
{
    Q_UNUSED(newCount)
    Q_UNUSED(oldCount)
    // A message arrived or left meanwhile: the lists are fetched again.
    if (live)
        ReloadMessages();
}

// Replaces the player, so a pointer to the previous one is dangling afterwards. Player() calls
// this only when there is none.
void VoicemailDialog::CreateMediaObject()
{
    delete m_player;
    m_player = playerFactory() ? playerFactory()(this) : new MediaVoicemailPlayer(this);
    // Queued, because tick can open the modal end-of-message dialog: the player's own emit has
    // then returned before that dialog starts its event loop.
    connect(m_player, &VoicemailPlayer::positionChanged, this, &VoicemailDialog::tick, Qt::QueuedConnection);
    connect(m_player, &VoicemailPlayer::stateChanged, this, &VoicemailDialog::stateChanged);
    connect(m_player, &VoicemailPlayer::mediaStatusChanged, this, &VoicemailDialog::mediaStatusChanged);
}

// ---------------------------------------------------------------------------
// Texts

QString VoicemailDialog::FormatDate(uint timestamp, const QDate &today)
{
    // Counts calendar days in local time, not spans of 24 hours: a message left at 23:50 reads
    // "Yesterday @23:50" ten minutes later. Two to 29 days give "5 days ago @09:15", and from 30
    // days on the full date is shown.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(timestamp).toLocalTime();
    const qint64 days = local.date().daysTo(today);
    const QString time = local.toString(QStringLiteral("hh:mm"));
    if (days == 0)
        return QStringLiteral("Today @") + time;
    if (days == 1)
        return QStringLiteral("Yesterday @") + time;
    if (days > 29)
        return local.toString(QStringLiteral("ddd MMM d hh:mm"));
    return QString::number(days) + QStringLiteral(" days ago @") + time;
}

// Uses minutes and seconds below one hour and adds hours from there: 65 gives "01:05", 3599 gives
// "59:59" and 3600 gives "01:00:00".
QString VoicemailDialog::FormatDuration(qint64 seconds)
{
    if (seconds >= -3599 && seconds <= 3599)
        return QString::asprintf("%02d:%02d", int((seconds % 3600) / 60), int(seconds % 60));
    return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600), int((seconds % 3600) / 60), int(seconds % 60));
}

// Splits at the first "<": Ann <101> gives the name Ann and the number 101. Without a bracket the
// whole text is the number and the name is empty, so AddRows shows the number instead.
void VoicemailDialog::ParseCallerId(const QString &callerId, QString *name, QString *number)
{
    const int bracket = callerId.indexOf(QLatin1Char('<'));
    if (bracket < 0) {
        name->clear();
        *number = callerId;
        return;
    }
    *name = callerId.left(bracket).trimmed();
    *number = callerId.mid(bracket + 1).trimmed().remove(QLatin1Char('>'));
}

// ---------------------------------------------------------------------------
// Fetched files

QString VoicemailDialog::TempFolder()
{
    return g_AppSettingsFolderPath + QStringLiteral("/tmp");
}

QString VoicemailDialog::TempFilePath(const QString &key)
{
    // The key holds the PBX's file name: used as it is only when it is a plain
    // name, otherwise replaced by its hash, so it can never leave the folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    // The name may start with a letter, digit or underscore but not with a dot or dash, and may
    // have at most 200 characters. A hash has 40 hex digits, so the replacement always fits, and
    // the same key gives the same path each time.
    QString name = key;
    if (!plain.match(key).hasMatch() || key.contains(QLatin1String("..")) || key.size() > 200)
        name = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    return TempFolder() + QLatin1Char('/') + name + QStringLiteral(".wav");
}

// A message that changed lists keeps its first file, and m_fileKeys maps its present key to the
// key that file was named after. A key without an entry names its own file.
QString VoicemailDialog::FileOf(const QString &key) const
{
    return TempFilePath(m_fileKeys.value(key, key));
}

// Deletes the fetched files except the one of the kept key; an empty key, as in a call without an
// argument, keeps none. Afterwards downloadedKeys holds the kept key or nothing.
void VoicemailDialog::RemoveTempFiles(const QString &kept)
{
    for (const QString &key : qAsConst(downloadedKeys)) {
        if (key != kept)
            QFile::remove(FileOf(key));
    }
    downloadedKeys.clear();
    // Read before the map is cleared, and the map is cleared only after the loop, because FileOf
    // needs its entries to find files stored under an earlier key.
    const QString keptFile = m_fileKeys.value(kept);
    m_fileKeys.clear();
    if (kept.isEmpty())
        return;
    downloadedKeys.append(kept);
    if (!keptFile.isEmpty())
        m_fileKeys.insert(kept, keptFile);
}

// ---------------------------------------------------------------------------
// The lists

void VoicemailDialog::ReloadMessages()
{
    // The fetch waits for the PBX; a reload asked for meanwhile (an event, the
    // panel opening the window) runs once more afterwards instead of mixing
    // its rows into this one's.
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    // Requests that arrive during a pass only set a flag, so five of them cost one extra pass, not
    // five. The flag is reset before each load; resetting it after would lose a request made
    // during that load.
    m_reloading = true;
    do {
        m_reloadAgain = false;
        LoadMessages();
    } while (m_reloadAgain);
    m_reloading = false;
}

// Rebuilds both trees, which deletes their items, so no QTreeWidgetItem pointer may be kept across
// a call. If the list can't be fetched, the trees stay empty, the loaded message is no longer
// found and the player area is reset.
void VoicemailDialog::LoadMessages()
{
    // The message in the player goes on: the PBX's count event that follows
    // the fetch of a new message (it is old now) brings a reload at once.
    const QString loaded = LoadedKey();
    // The key is passed on only if its file was really fetched; otherwise RemoveTempFiles would
    // list a file that isn't there as downloaded.
    RemoveTempFiles(downloadedKeys.contains(loaded) ? loaded : QString());
    treeNewMessages->clear();
    treeOldMessages->clear();

    QVariantMap reply;
    if (g_pServer) {
        QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_vm_list")},
                            {QStringLiteral("ext"), g_pServer->GetUsername(false)}};
        reply = g_pServer->SendSyncCommandUI(request, kSyncTimeoutSeconds);
    }
    if (!ValidateQNProxyResponse(reply)) {
        MsgBoxError(tr("Failed to get list of voicemail messages. Error: %1")
                        .arg(reply.value(QStringLiteral("message")).toString()),
                    QMessageBox::Ok, title());
    } else {
        // Urgent messages go in first and each group is sorted by itself, so an older urgent
        // message still stands above a newer normal one. Both count as new: two urgent and three
        // new ones give "New messages (5)".
        AddRows(reply.value(kUrgent).toList(), kUrgent, treeNewMessages);
        AddRows(reply.value(kNew).toList(), kNew, treeNewMessages);
        AddRows(reply.value(kOld).toList(), kOld, treeOldMessages);
        m_hasCounts = true;
        tabWidget->setTabText(0, tr("New messages (%1)").arg(treeNewMessages->topLevelItemCount()));
        tabWidget->setTabText(1, tr("Old messages (%1)").arg(treeOldMessages->topLevelItemCount()));
        if (g_pContactsView)
            g_pContactsView->UpdateVoicemailIndicator(treeNewMessages->topLevelItemCount(),
                                                      treeOldMessages->topLevelItemCount(), false);
    }
    // The message in the player is still listed, perhaps under another folder. Its key is brought
    // up to date and the early return skips ResetPlayerArea, which would stop the playback.
    if (!loaded.isEmpty() && ListedItem(loaded)) {
        FollowMessage(loaded);
        enableActions();
        return;
    }
    // The file held back for the player belongs to a message that is gone from the lists, so it
    // goes too.
    if (!loaded.isEmpty())
        RemoveTempFiles();
    ResetPlayerArea();
}

void VoicemailDialog::ResetPlayerArea()
{
    lblDownloading->hide();
    widgetSongInfo->hide();
    // Called directly so that the play icon comes back even when there is no player to report a
    // state.
    stateChanged(QMediaPlayer::StoppedState);
    if (m_player)
        m_player->stop();
    enableActions();
}

// Shows one message per row and keeps the raw values in the user data: file name in column 0,
// number in 1, seconds in 2 and the urgent mark in 3. Other methods must read those, since the
// visible text may be a contact's name or a formatted value.
void VoicemailDialog::AddRows(const QVariantList &messages, const QString &folder, QTreeWidget *tree)
{
    QVariantList sorted = messages;
    // The stable sort keeps the PBX's order for messages with the same timestamp.
    std::stable_sort(sorted.begin(), sorted.end(), sortByDate);
    const QDate today = fixedToday().isValid() ? fixedToday() : QDate::currentDate();
    const bool urgent = folder == kUrgent;
    for (const QVariant &value : qAsConst(sorted)) {
        const QVariantMap message = value.toMap();
        QString name;
        QString number;
        ParseCallerId(message.value(QStringLiteral("callerid")).toString(), &name, &number);
        // The name of a user known under this number takes precedence over the name in the caller
        // ID.
        if (g_pServer) {
            if (User *user = g_pServer->FindUser(number))
                name = user->GetName(false);
        }
        const qint64 duration = message.value(QStringLiteral("duration")).toLongLong();
        // Made without a parent; the tree owns it once it is added and deletes it on clear().
        auto *item = new QTreeWidgetItem;
        item->setText(0, name.isEmpty() ? number : name);
        item->setData(0, Qt::UserRole, message.value(QStringLiteral("file_name")).toString());
        item->setText(1, FormatDate(message.value(QStringLiteral("timestamp")).toUInt(), today));
        item->setData(1, Qt::UserRole, number);
        item->setText(2, FormatDuration(duration));
        item->setData(2, Qt::UserRole, duration);
        item->setData(3, Qt::UserRole, urgent ? kUrgent : QString());
        if (urgent) {
            item->setIcon(0, QIcon(QStringLiteral(":/images3/urgent.png")));
            for (int column = 0; column < 4; ++column)
                item->setForeground(column, QBrush(Qt::red));
        }
        tree->addTopLevelItem(item);
    }
}

void VoicemailDialog::SelectNewMessagesTab()
{
    tabWidget->setCurrentIndex(0);
}

QTreeWidget *VoicemailDialog::currentTree() const
{
    return tabWidget->currentIndex() == 1 ? treeOldMessages : treeNewMessages;
}

// Brings actions, icons and the player row in line with the tab, the selection and the song area.
// It has to be called after a change to one of these, as nothing else updates them.
void VoicemailDialog::enableActions()
{
    if (!actionMove || !lblPlayText)
        return;
    const bool newTab = tabWidget->currentIndex() != 1;
    const QString moveText = newTab ? tr("Move to 'Old messages'") : tr("Move to 'New messages'");
    actionMove->setText(moveText);
    lblMove->setToolTip(moveText);

    const QList<QTreeWidgetItem *> selected = currentTree()->selectedItems();
    const int n = selected.size();
    const int count = currentTree()->topLevelItemCount();
    const QString name = n > 0 ? selected.first()->text(0) : QString();
    actionPlay->setEnabled(n >= 1);
    actionDelete->setEnabled(n >= 1);
    actionMove->setEnabled(n >= 1);
    actionSave->setEnabled(n == 1);
    actionCall->setEnabled(n == 1);

    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false while
    // the dialog is not on screen yet, and the row would then be set up wrongly.
    const bool songShown = !widgetSongInfo->isHidden();
    lblPlay->setVisible(n >= 1 || songShown);
    lblCall->setVisible(actionCall->isEnabled());
    lblMove->setVisible(actionMove->isEnabled());
    lblDelete->setVisible(actionDelete->isEnabled());
    lblSave->setVisible(actionSave->isEnabled());

    // With neither a selection nor a loaded message the row shows a hint. With a selection only,
    // it names the caller to play. Once the song area is shown the text gives way to it.
    if (lblPlay->isHidden()) {
        lblPlayText->show();
        if (count > 0)
            lblPlayText->setText(tr("Please select voicemail"));
        else
            lblPlayText->setText(newTab ? tr("You don't have new voicemail") : tr("You don't have old voicemail"));
    } else if (!name.isEmpty() && !songShown) {
        lblPlayText->setText(tr("Play %1's voicemail").arg(name));
        lblPlayText->show();
    } else {
        lblPlayText->hide();
    }
}

void VoicemailDialog::tabChanged(int index)
{
    // Clearing both lists stops a selection left in one tab from coming back to life later. A list
    // without a selection sends no signal, so enableActions is called explicitly to change the
    // move text.
    Q_UNUSED(index)
    treeNewMessages->clearSelection();
    treeOldMessages->clearSelection();
    enableActions();
}

void VoicemailDialog::onContextMenu(const QPoint &point)
{
    // Refreshes the actions before the menu opens. The point is in viewport coordinates, hence the
    // mapping through the viewport; mapping through the tree would be off by the header's height.
    enableActions();
    auto *tree = qobject_cast<QTreeWidget *>(sender());
    if (!tree)
        tree = currentTree();
    contextMenu->exec(tree->viewport()->mapToGlobal(point));
}

// The folder is that of the tab, so it is "new" for urgent rows as well; callers that send it to
// the PBX have to split those off first.
void VoicemailDialog::FindSelectedTreeItems(QList<QTreeWidgetItem *> &items, QString *folder) const
{
    items = currentTree()->selectedItems();
    if (folder)
        *folder = tabWidget->currentIndex() == 1 ? kOld : kNew;
}

void VoicemailDialog::FindSelectedItems(QStringList &files, QString &folder) const
{
    QList<QTreeWidgetItem *> items;
    FindSelectedTreeItems(items, &folder);
    for (QTreeWidgetItem *item : qAsConst(items))
        files.append(item->data(0, Qt::UserRole).toString());
}

// Splits the selection, because a request names a single source folder. With a, b and c selected
// and b urgent, urgent becomes [b] and files [a, c].
void VoicemailDialog::FindUrgentVmFilesAndRemoveFromNewFiles(QStringList &urgent, QStringList &files) const
{
    for (QTreeWidgetItem *item : currentTree()->selectedItems()) {
        if (item->data(3, Qt::UserRole).toString() != kUrgent)
            continue;
        const QString file = item->data(0, Qt::UserRole).toString();
        urgent.append(file);
        // Takes out one entry only: if an urgent and a normal message with the same file name are
        // both selected, the normal one stays in the list.
        files.removeOne(file);
    }
}

// Gives up a pending download of a message about to be deleted or moved. With the key cleared,
// voicemailReceived drops the audio if it still arrives.
void VoicemailDialog::ForgetDownloadOf(const QStringList &files, const QString &folder)
{
    for (const QString &file : files) {
        if (folder + QLatin1Char('-') + file == downloadingKey) {
            downloadingKey.clear();
            lblDownloading->hide();
        }
    }
}

void VoicemailDialog::OnDelete()
{
    QStringList files;
    QString folder;
    FindSelectedItems(files, folder);
    if (files.isEmpty()) {
        MsgBoxInformation(tr("Please select voicemail messages to delete."), QMessageBox::Ok, title());
        return;
    }
    if (MsgBoxInformation(tr("Are you sure you want to remove the selected voicemail messages?"),
                          QMessageBox::Yes | QMessageBox::No, title())
        != QMessageBox::Yes)
        return;
    // From here on the code works with file names, not items: the reload after the first request
    // deletes the rows, and the second request still needs its list.
    QStringList urgent;
    if (tabWidget->currentIndex() == 0)
        FindUrgentVmFilesAndRemoveFromNewFiles(urgent, files);
    ForgetDownloadOf(files, folder);
    ForgetDownloadOf(urgent, kUrgent);
    if (!urgent.isEmpty())
        DeleteMessages(urgent, kUrgent);
    if (!files.isEmpty())
        DeleteMessages(files, folder);
}

void VoicemailDialog::OnMove()
{
    QStringList files;
    QString folder;
    FindSelectedItems(files, folder);
    if (files.isEmpty()) {
        MsgBoxInformation(tr("Please select voicemail messages to move."), QMessageBox::Ok, title());
        return;
    }
    const bool newTab = tabWidget->currentIndex() == 0;
    const QString target = newTab ? kOld : kNew;
    const QString question = newTab ? tr("Are you sure you want to move the selected items to 'Old messages'?")
                                    : tr("Are you sure you want to move the selected items to 'New messages'?");
    if (MsgBoxInformation(question, QMessageBox::Yes | QMessageBox::No, title()) != QMessageBox::Yes)
        return;
    // Old messages carry no urgent mark, so only the new tab needs the split. Urgent and normal
    // messages go to the same target but in separate requests.
    QStringList urgent;
    if (newTab)
        FindUrgentVmFilesAndRemoveFromNewFiles(urgent, files);
    ForgetDownloadOf(files, folder);
    ForgetDownloadOf(urgent, kUrgent);
    if (!urgent.isEmpty())
        MoveMessages(urgent, kUrgent, target);
    if (!files.isEmpty())
        MoveMessages(files, folder, target);
}

bool VoicemailDialog::DeleteMessages(const QStringList &files, const QString &folder)
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_vm_delete")},
                        {QStringLiteral("from_folder"), folder},
                        {QStringLiteral("files"), files}};
    return ChangeMessages(request);
}

bool VoicemailDialog::MoveMessages(const QStringList &files, const QString &from, const QString &to)
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_vm_move_to_folder")},
                        {QStringLiteral("from_folder"), from},
                        {QStringLiteral("to_folder"), to},
                        {QStringLiteral("files"), files}};
    return ChangeMessages(request);
}

// Sends a prepared delete or move request and waits for the reply. Success reloads the lists, so
// callers must not use items they looked up before. A refused request leaves the lists as they
// are.
bool VoicemailDialog::ChangeMessages(QVariantMap &request)
{
    if (!g_pServer)
        return false;
    const QVariantMap reply = g_pServer->SendSyncCommandUI(request, kSyncTimeoutSeconds);
    if (!ValidateQNProxyResponse(reply)) {
        MsgBoxError(reply.value(QStringLiteral("message")).toString(), QMessageBox::Ok, title());
        return false;
    }
    ReloadMessages();
    return true;
}

void VoicemailDialog::OnCall()
{
    QList<QTreeWidgetItem *> items;
    FindSelectedTreeItems(items, nullptr);
    if (items.isEmpty()) {
        MsgBoxInformation(tr("Please select an item to call."), QMessageBox::Ok, title());
        return;
    }
    // Dials the stored number; the text in column 0 may be a name.
    if (gPhone)
        gPhone->PlaceCall(items.first()->data(1, Qt::UserRole).toString(), -1, false, false, true, false);
}

// ---------------------------------------------------------------------------
// Playing

QString VoicemailDialog::FolderOf(const QTreeWidgetItem *item)
{
    if (item->treeWidget() && item->treeWidget()->objectName() == QLatin1String("treeOldMessages"))
        return kOld;
    return item->data(3, Qt::UserRole).toString() == kUrgent ? kUrgent : kNew;
}

// For example, file msg0001 in the urgent folder gives "urgent-msg0001". The folder is part of the
// key because the same file name can occur in several folders.
QString VoicemailDialog::KeyOf(const QTreeWidgetItem *item)
{
    return FolderOf(item) + QLatin1Char('-') + item->data(0, Qt::UserRole).toString();
}

QTreeWidgetItem *VoicemailDialog::FindItem(const QString &file, QTreeWidget *tree) const
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == file)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// Gives the key of the message that is loading, playing or paused, or an empty string. While media
// is loading the player's state is still stopped, so playWhenLoaded covers the time between
// PlayFile and the start.
QString VoicemailDialog::LoadedKey() const
{
    if (!m_player)
        return QString();
    const bool loaded = playWhenLoaded || m_player->state() == QMediaPlayer::PlayingState ||
                        m_player->state() == QMediaPlayer::PausedState;
    return loaded ? m_player->property("file_name").toString() : QString();
}

// Finds the row a key stands for now. "old-a" is looked up in the old list alone, while "new-a" is
// tried in the new list first and then in the old one. A key without a dash, such as an empty one,
// finds nothing.
QTreeWidgetItem *VoicemailDialog::ListedItem(const QString &key) const
{
    const int dash = key.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return nullptr;
    const QString folder = key.left(dash);
    const QString file = key.mid(dash + 1);
    if (folder == kOld)
        return FindItem(file, treeOldMessages);
    QTreeWidgetItem *item = FindItem(file, treeNewMessages);
    if (item && FolderOf(item) == folder)
        return item;
    return FindItem(file, treeOldMessages);
}

// Renames a fetched message's key to match the list it is in now and returns the key to use from
// here on. An unlisted, unmoved or never fetched message keeps its key.
QString VoicemailDialog::FollowMessage(const QString &key)
{
    const QTreeWidgetItem *item = ListedItem(key);
    const QString listed = item ? KeyOf(item) : key;
    if (listed == key || !downloadedKeys.contains(key))
        return key;
    // The file stays where it is (the player may be opening it); the new key names it.
    const QString file = m_fileKeys.take(key);
    m_fileKeys.insert(listed, file.isEmpty() ? key : file);
    downloadedKeys.removeAll(key);
    // Removes an entry the new key may already have, so that the key is listed once.
    downloadedKeys.removeAll(listed);
    downloadedKeys.append(listed);
    // LoadedKey and OnEndOfMessage read this property, so it has to change together with the key.
    if (m_player && m_player->property("file_name").toString() == key)
        m_player->setProperty("file_name", listed);
    return listed;
}

void VoicemailDialog::itemDoubleClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    if (item)
        PlayVoicemail(item);
}

void VoicemailDialog::onPopupMenuPlayActionClicked()
{
    const QList<QTreeWidgetItem *> items = currentTree()->selectedItems();
    if (!items.isEmpty())
        PlayVoicemail(items.first());
}

// Plays the local file if the message was fetched since the last cleanup; otherwise it starts a
// download, and voicemailReceived plays the file when it arrives.
void VoicemailDialog::PlayVoicemail(QTreeWidgetItem *item)
{
    const QString key = KeyOf(item);
    if (downloadedKeys.contains(key)) {
        lblInfo->setText(QStringLiteral("%1 (%2)").arg(item->text(0), item->text(1)));
        PlayFile(key);
    } else if (key == downloadingKey) {
        MsgBoxInformation(tr("This voicemail is already being downloaded. Please wait..."), QMessageBox::Ok, title());
    } else {
        DownloadFile(item, false);
    }
}

// Asks for the audio and returns without waiting. One download is tracked at a time: a new one
// replaces the key, and a late reply to the earlier request is then ignored. forSaving decides
// whether the file is copied to savePath or played.
void VoicemailDialog::DownloadFile(QTreeWidgetItem *item, bool forSaving)
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_vm_get_file")},
                        {QStringLiteral("file"), item->data(0, Qt::UserRole).toString()},
                        {QStringLiteral("folder"), FolderOf(item)}};
    Player()->stop();
    downloadingKey = KeyOf(item);
    lblInfo->setText(QStringLiteral("%1 (%2)").arg(item->text(0), item->text(1)));
    lblDownloading->setText(tr("Downloading voicemail from %1 ...").arg(item->text(0)));
    widgetSongInfo->hide();
    lblDownloading->show();
    saveAfterDownload = forSaving;
    if (g_pServer)
        g_pServer->SendCommand(request);
    enableActions();
}

// Takes only the reply whose folder and file match the download still awaited; others, such as one
// given up or overtaken, are dropped without a message.
void VoicemailDialog::voicemailReceived(QString file, QString folder, QByteArray b64Data, int success,
                                        QString message)
{
    const QString key = folder + QLatin1Char('-') + file;
    if (downloadingKey.isEmpty() || key != downloadingKey)
        return;
    // Takes the previous message out of the player before writing, since a repeated download can
    // go to the same path.
    Player()->setMedia(QUrl());
    lblDownloading->hide();
    downloadingKey.clear();
    const QByteArray audio = QByteArray::fromBase64(b64Data);
    // fromBase64 skips invalid characters by default instead of failing, so data that decodes to
    // nothing is treated as a failed download too.
    if (success != 1 || audio.isEmpty()) {
        saveAfterDownload = false;
        MsgBoxError(tr("Failed to download voicemail: %1").arg(message), QMessageBox::Ok, title());
        enableActions();
        return;
    }
    // The audio is written under this key's own name, so an entry pointing to an earlier file
    // would make FileOf open the wrong one.
    m_fileKeys.remove(key);
    const QString path = TempFilePath(key);
    QFile out(path);
    // The folder and the file are prepared before the audio is written; the chain stops at the
    // first step that fails.
    if (!MakePrivateFolder(TempFolder()) || !EnsurePrivateFile(path)
        || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        saveAfterDownload = false;
        MsgBoxError(tr("Failed to save WAV file: %1").arg(out.errorString()), QMessageBox::Ok, title());
        enableActions();
        return;
    }
    // A short write, as on a full disk, counts as a failure. The partial file is removed and its
    // key isn't added to downloadedKeys, so the next attempt fetches the message again.
    const bool written = out.write(audio) == audio.size();
    out.close();
    if (!written) {
        QFile::remove(path);
        saveAfterDownload = false;
        MsgBoxError(tr("Failed to save WAV file: %1").arg(out.errorString()), QMessageBox::Ok, title());
        enableActions();
        return;
    }
    if (!downloadedKeys.contains(key))
        downloadedKeys.append(key);
    // The lists may already show it elsewhere (the PBX moves a new message it serves to the old ones).
    const QString listed = FollowMessage(key);
    if (saveAfterDownload) {
        saveAfterDownload = false;
        SaveCopy(listed);
        enableActions();
    } else {
        PlayFile(listed);
    }
}

// Copies a fetched message to the path chosen in onSave. The path is kept in a member because the
// audio may arrive long after the file dialog has closed.
void VoicemailDialog::SaveCopy(const QString &key)
{
    if (savePath.isEmpty())
        return;
    // The chosen file is replaced only once the whole copy is written.
    QFile source(FileOf(key));
    QSaveFile target(savePath);
    bool done = source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly);
    if (done) {
        const QByteArray data = source.readAll();
        // commit() runs only after every byte was accepted; on failure an existing file at the
        // chosen path keeps its content.
        done = target.write(data) == data.size() && target.commit();
    }
    if (!done) {
        target.cancelWriting();
        MsgBoxError(tr("Failed to save voicemail to %1: %2").arg(savePath, target.errorString()), QMessageBox::Ok,
                    title());
    }
}

// Loads a fetched file; playing starts in mediaStatusChanged once the media is ready.
void VoicemailDialog::PlayFile(const QString &key)
{
    lblDownloading->hide();
    downloadingKey.clear();
    Player()->stop();
    // The key and the flag are set before setMedia, because the status signal is connected
    // directly and may arrive while that call is still running.
    Player()->setProperty("file_name", key);
    playWhenLoaded = true;
    Player()->setMedia(QUrl::fromLocalFile(FileOf(key)));
}

void VoicemailDialog::mediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadingMedia:
        // The length isn't known yet, so the bar gets a placeholder range until the media is
        // loaded.
        progressBar->setRange(0, 100);
        progressBar->setValue(0);
        widgetSongInfo->show();
        enableActions();
        break;
    case QMediaPlayer::LoadedMedia: {
        // Only a load begun by PlayFile starts playing. The flag is cleared at once, so a further
        // LoadedMedia report does not start the message again.
        if (!playWhenLoaded)
            break;
        playWhenLoaded = false;
        const qint64 duration = Player()->duration();
        lblLength->setText(FormatDuration(msToSeconds(duration)));
        lblRemaining->setText(FormatDuration(msToSeconds(duration)));
        // The range is in milliseconds, so tick can pass the position on unchanged and eventFilter
        // can scale a click by the maximum.
        progressBar->setRange(0, int(duration));
        progressBar->setValue(0);
        widgetSongInfo->show();
        bFinished = false;
        Player()->play();
        enableActions();
        break;
    }
    case QMediaPlayer::EndOfMedia:
        // The backend's last position report may stop short of the length:
        // the end of the media is the end of the message as well.
        if (!widgetSongInfo->isHidden() && !bFinished) {
            // tick may see the end as well; whichever comes first sets bFinished, so the dialog
            // opens once per run.
            bFinished = true;
            lblRemaining->setText(FormatDuration(0));
            progressBar->setValue(progressBar->maximum());
            // Posted to the event loop so that the player's signal handler returns before the
            // modal dialog opens.
            QTimer::singleShot(0, this, &VoicemailDialog::OnEndOfMessage);
        }
        enableActions();
        break;
    default:
        enableActions();
        break;
    }
}

// The "playing" property mirrors the icon, whose pixmap can't easily be told apart by code.
void VoicemailDialog::stateChanged(QMediaPlayer::State state)
{
    lblPlay->setPixmap(QPixmap(state == QMediaPlayer::PlayingState ? QStringLiteral(":/images3/pause.png")
                                                                    : QStringLiteral(":/images3/play.png")));
    lblPlay->setProperty("playing", state == QMediaPlayer::PlayingState);
}

// Updates the remaining time and the bar. With a length of 60000 ms, position 45000 leaves 15
// seconds, shown as "00:15", and position 60000 is the end.
void VoicemailDialog::tick(qint64 position)
{
    // A report that comes in after the window closed (and its player went) is late.
    if (!m_player)
        return;
    const qint64 duration = m_player->duration();
    if (duration <= 0)
        return;
    const qint64 remaining = duration - position;
    lblRemaining->setText(FormatDuration(msToSeconds(remaining)));
    progressBar->setValue(int(position));
    // Time left means the message is running again after a replay or a seek back, so its end may
    // be announced once more.
    if (remaining > 0) {
        bFinished = false;
        return;
    }
    // A position beyond the length is not taken as the end here; the EndOfMedia status covers that
    // case.
    if (remaining < 0)
        return;
    if (!widgetSongInfo->isHidden() && !bFinished) {
        bFinished = true;
        OnEndOfMessage();
    }
}

void VoicemailDialog::OnEndOfMessage()
{
    // The call may have been posted, and the window may have closed and deleted its player since.
    if (!m_player)
        return;
    // The message where it is listed now: a new one played is among the old ones.
    QTreeWidgetItem *item = ListedItem(m_player->property("file_name").toString());
    if (!item)
        return;
    // Folder, file and number are copied before exec(), whose event loop can run a reload that
    // deletes the item.
    const QString folder = FolderOf(item);
    const QString file = item->data(0, Qt::UserRole).toString();
    const bool oldList = folder == kOld;
    const QString number = item->data(1, Qt::UserRole).toString();
    // An urgent message is presented as "new", the list it is shown in; requests further down
    // still use its real folder.
    VMActionDialog dialog(this, oldList ? kOld : kNew);
    if (dialog.exec() != QDialog::Accepted)
        return;
    switch (dialog.GetSelectedOption()) {
    case 1:
        // The short delay lets the dialog close and this method return before the message starts
        // again.
        QTimer::singleShot(100, this, &VoicemailDialog::PlayFromBeginning);
        break;
    case 2:
        DeleteMessages({file}, folder);
        break;
    case 3:
        MoveMessages({file}, folder, oldList ? kNew : kOld);
        break;
    case 4:
        onSave();
        break;
    case 5:
        if (gPhone)
            gPhone->PlaceCall(number, -1, false, false, true, false);
        if (treeNewMessages->topLevelItemCount() == 0 && treeOldMessages->topLevelItemCount() == 0)
            close();
        break;
    default:
        break;
    }
}

// bFinished may still be set from the last run; the first tick with time left clears it, so the
// replay's end is noticed too.
void VoicemailDialog::PlayFromBeginning()
{
    Player()->setPosition(0);
    Player()->play();
}

// One control with several meanings: with the song area shown it pauses, resumes or replays the
// loaded message, and otherwise it plays the selection. While a download is shown it only reports
// that.
void VoicemailDialog::OnPlay()
{
    if (!lblDownloading->isHidden()) {
        MsgBoxInformation(tr("Voicemail is being downloaded. Please wait..."), QMessageBox::Ok, title());
        return;
    }
    if (!widgetSongInfo->isHidden()) {
        if (Player()->state() == QMediaPlayer::PlayingState) {
            Player()->pause();
            return;
        }
        // Either sign is enough, since a player may have reached the length without reporting
        // EndOfMedia. Bar and label are reset by hand because the next position report comes only
        // after playing has started.
        const bool atEnd = Player()->mediaStatus() == QMediaPlayer::EndOfMedia
                           || (Player()->duration() > 0 && Player()->position() >= Player()->duration());
        if (atEnd) {
            Player()->setPosition(0);
            progressBar->setValue(progressBar->minimum());
            lblRemaining->setText(lblLength->text());
        }
        Player()->play();
        return;
    }
    QList<QTreeWidgetItem *> items;
    FindSelectedTreeItems(items, nullptr);
    if (items.isEmpty()) {
        MsgBoxInformation(tr("Please select voicemail message to play, or double-click an item to play."),
                          QMessageBox::Ok, title());
        return;
    }
    if (items.size() > 1
        && MsgBoxInformation(tr("Only one message can be played at the time. Press OK if you want to play the first "
                                "of the selected voicemail messages."),
                             QMessageBox::Ok | QMessageBox::Cancel, title())
               != QMessageBox::Ok)
        return;
    PlayVoicemail(items.first());
}

// Asks for the path first, then copies the fetched file or downloads it with the saving flag, in
// which case voicemailReceived finishes the job.
void VoicemailDialog::onSave()
{
    if (currentTree()->selectedItems().isEmpty()) {
        MsgBoxInformation(tr("Please select voicemail messages to save."), QMessageBox::Ok, title());
        return;
    }
    savePath = QFileDialog::getSaveFileName(this, tr("Save File"), QString(), tr("Waveform Audio File Format(*.wav)"));
    // A cancelled dialog ends the save here: nothing is fetched or written.
    if (savePath.isEmpty())
        return;
    if (!lblDownloading->isHidden()) {
        MsgBoxInformation(tr("Voicemail is being downloaded. Please wait..."), QMessageBox::Ok, title());
        return;
    }
    // The selection is read only after the file dialog, as a reload during it may have deleted the
    // rows that were selected before.
    QList<QTreeWidgetItem *> items;
    FindSelectedTreeItems(items, nullptr);
    if (items.isEmpty()) {
        MsgBoxInformation(tr("Please select voicemail message to save."), QMessageBox::Ok, title());
        return;
    }
    if (items.size() > 1
        && MsgBoxInformation(tr("Only one message can be saved at the time. Press OK if you want to save the first "
                                "of the selected voicemail messages."),
                             QMessageBox::Ok | QMessageBox::Cancel, title())
               != QMessageBox::Ok)
        return;
    const QString key = KeyOf(items.first());
    if (downloadedKeys.contains(key))
        SaveCopy(key);
    else if (key == downloadingKey)
        MsgBoxInformation(tr("This voicemail is already being downloaded. Please wait..."), QMessageBox::Ok, title());
    else
        DownloadFile(items.first(), true);
}

bool VoicemailDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == progressBar && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const int x = qRound(press->localPos().x());
        if (x > 0 && progressBar->width() > 0) {
            // Scales the click to the bar's range: x = 50 on a bar 200 pixels wide with a maximum
            // of 60000 seeks to 15000 ms. A press at x = 0 does nothing but is still consumed.
            Player()->setPosition(qRound64(double(x) * progressBar->maximum() / progressBar->width()));
            Player()->play();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void VoicemailDialog::changeEvent(QEvent *event)
{
    // retranslate dereferences the form's widgets, so a language event that comes before they
    // exist is only passed on.
    if (event->type() == QEvent::LanguageChange && tabWidget)
        retranslate();
    QDialog::changeEvent(event);
}

void VoicemailDialog::showEvent(QShowEvent *event)
{
    // Makes the player when the window opens, so the first message doesn't have to wait for it.
    Player();
    QDialog::showEvent(event);
}

// Makes the player on demand and never returns null after that. Use the result at once: closeEvent
// deletes the object, so a stored pointer would dangle.
VoicemailPlayer *VoicemailDialog::Player()
{
    if (!m_player)
        CreateMediaObject();
    return m_player;
}

void VoicemailDialog::closeEvent(QCloseEvent *event)
{
    // The next opening makes a new player.
    if (m_player)
        m_player->stop();
    // The player goes first so that it no longer has a file open when the files are removed. The
    // pointer is set to null because ResetPlayerArea and late ticks test it.
    delete m_player;
    m_player = nullptr;
    RemoveTempFiles();
    // Audio that arrives after closing no longer matches a key and is dropped, so it neither
    // writes a file nor starts playing.
    downloadingKey.clear();
    ResetPlayerArea();
    event->accept();
}
