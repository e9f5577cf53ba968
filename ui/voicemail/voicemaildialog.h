#pragma once

#include "ui/voicemail/voicemailplayer.h"

// Qt
#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QMediaPlayer>
#include <QString>
#include <QStringList>
#include <QVariant>

// std
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QTaveloLabel;

/// The voicemail window: the messages the PBX keeps for the user's own
/// extension in two lists (New: urgent and new; Old), with delete, move,
/// call-back, playing, saving and the options after a message has played.
///
/// Fetched messages are kept as WAV files in a private folder of the data
/// folder, named by their message key ("folder-file name"), and removed again
/// at every reload, at close and when the window is destroyed.
class VoicemailDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit VoicemailDialog(QWidget *parent = nullptr);
    ~VoicemailDialog() override;

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    /// The player the window makes (tests give their own); null restores the Qt Multimedia one.
    using PlayerFactory = std::function<VoicemailPlayer *(QObject *parent)>;
    static void SetPlayerFactory(PlayerFactory factory);

    /// "Today @09:41", "Yesterday @23:59", "3 days ago @09:41" or "Tue Mar 3 09:41", as seen on today.
    static QString FormatDate(uint timestamp, const QDate &today);
    /// "02:05" or "01:00:00".
    static QString FormatDuration(qint64 seconds);
    /// Caller name and number of a PBX caller id ("Name <number>", or a number alone).
    static void ParseCallerId(const QString &callerId, QString *name, QString *number);
    /// The file a fetched message is kept in (inside the private folder).
    static QString TempFilePath(const QString &key);
    /// The private folder of fetched messages.
    static QString TempFolder();
    /// The date the date texts count from (tests fix it; an invalid date means the real today).
    static void SetToday(const QDate &today);

    /// The player in use: none until the window first opens or a message is
    /// played, and none again after the window closed.
    VoicemailPlayer *player() const { return m_player; }

    // The form.
    QTabWidget *tabWidget = nullptr;
    QTreeWidget *treeNewMessages = nullptr;
    QTreeWidget *treeOldMessages = nullptr;
    QLabel *lblVmText = nullptr;
    QTaveloLabel *lblCall = nullptr;
    QTaveloLabel *lblMove = nullptr;
    QTaveloLabel *lblSave = nullptr;
    QTaveloLabel *lblDelete = nullptr;
    QLabel *lblPlayText = nullptr;
    QTaveloLabel *lblPlay = nullptr;
    QWidget *widgetSongInfo = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblRemaining = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *lblLength = nullptr;
    QLabel *lblDownloading = nullptr;
    QMenu *contextMenu = nullptr;
    QAction *actionPlay = nullptr;
    QAction *actionDelete = nullptr;
    QAction *actionMove = nullptr;
    QAction *actionSave = nullptr;
    QAction *actionCall = nullptr;

public slots:
    /// Fetches the lists from the PBX and rebuilds both (a call made while one
    /// runs is done once more after it).
    void ReloadMessages();
    void SelectNewMessagesTab();
    void enableActions();
    void tabChanged(int index);
    void onContextMenu(const QPoint &point);
    void OnDelete();
    void OnMove();
    void OnCall();
    void OnPlay();
    void onSave();
    void onPopupMenuPlayActionClicked();
    void itemDoubleClicked(QTreeWidgetItem *item, int column);
    /// A voicemail file the PBX sent.
    void voicemailReceived(QString file, QString folder, QByteArray b64Data, int success, QString message);
    void tick(qint64 position);
    void stateChanged(QMediaPlayer::State state);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void PlayFromBeginning();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void retranslate();
    void CreateMediaObject();
    /// The player, made now when there is none.
    VoicemailPlayer *Player();
    void ResetPlayerArea();
    void OnVoicemailCountChanged(int newCount, int oldCount, bool live);
    void LoadMessages();
    void AddRows(const QVariantList &messages, const QString &folder, QTreeWidget *tree);
    QTreeWidget *currentTree() const;
    void FindSelectedTreeItems(QList<QTreeWidgetItem *> &items, QString *folder) const;
    void FindSelectedItems(QStringList &files, QString &folder) const;
    void FindUrgentVmFilesAndRemoveFromNewFiles(QStringList &urgent, QStringList &files) const;
    void ForgetDownloadOf(const QStringList &files, const QString &folder);
    bool DeleteMessages(const QStringList &files, const QString &folder);
    bool MoveMessages(const QStringList &files, const QString &from, const QString &to);
    /// Sends a delete or move; reloads on success, shows the PBX's text otherwise.
    bool ChangeMessages(QVariantMap &request);
    void PlayVoicemail(QTreeWidgetItem *item);
    void DownloadFile(QTreeWidgetItem *item, bool forSaving);
    void PlayFile(const QString &key);
    void OnEndOfMessage();
    /// Copies a fetched message to the save path; reports a failure.
    void SaveCopy(const QString &key);
    /// The fetched file of a key (a message that moved keeps its file).
    QString FileOf(const QString &key) const;
    /// Removes the fetched files, all but the one of the key given.
    void RemoveTempFiles(const QString &kept = QString());
    static QString FolderOf(const QTreeWidgetItem *item);
    static QString KeyOf(const QTreeWidgetItem *item);
    QTreeWidgetItem *FindItem(const QString &file, QTreeWidget *tree) const;
    /// The key of the message the player holds while it loads, plays or is
    /// paused; empty otherwise.
    QString LoadedKey() const;
    /// The row of the message a key names: in its own list, else, for a new
    /// or urgent one, among the old messages, where the PBX moves a message
    /// once it has been fetched to be heard. Null when it is listed nowhere.
    QTreeWidgetItem *ListedItem(const QString &key) const;
    /// The key under which a fetched message is listed now: its file (and the
    /// player's key) follow it there. The key itself when it did not move.
    QString FollowMessage(const QString &key);

    VoicemailPlayer *m_player = nullptr;
    QStringList downloadedKeys;
    /// Key -> the key its file was fetched under, for a message that moved since.
    QHash<QString, QString> m_fileKeys;
    QString downloadingKey;
    QString savePath;
    bool playWhenLoaded = false;
    bool saveAfterDownload = false;
    bool bFinished = false;
    bool m_reloading = false;
    bool m_reloadAgain = false;
    bool m_hasCounts = false;
};

/// Newest first: true when a's "timestamp" is later than b's (a strict order).
bool sortByDate(const QVariant &a, const QVariant &b);

extern VoicemailDialog *g_pVoicemailDialog;
