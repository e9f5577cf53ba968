#pragma once

#include "ui/chat/basechatframe.h"
#include "ui/chat/chatframewebchannelwrapper.h"

// Qt
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

// std
#include <functional>

class ChatHistory;
class FTHandler;
class JabberClient;
class QLabel;
class QTaveloLabel;
class WebView;
class QTextEdit;
class QFrame;
class QWidget;

/// One one-to-one conversation tab of the chat window: the conversation page
/// built from the chat style, the typing indicator, the delivery label and
/// the message input. It sends the user's messages and chat states, shows
/// incoming messages and presence changes, records every message in the
/// chat history, and carries the conversation's file-transfer cards.
class ChatFrame final : public BaseChatFrame
{
    Q_OBJECT

public:
    struct tagFTInfo {
        QString FilePath;
        bool bSender = false;
        bool bDone = false;
        qint64 FileSize = 0;
        /// The transfer finished (a cancelled one is done, not finished).
        bool bFinished = false;
        /// The user accepted the incoming offer.
        bool bAccepted = false;
        /// The card shows how the transfer ended (finished, declined,
        /// cancelled or failed); a later report does not change that.
        bool bEnded = false;
    };

    explicit ChatFrame(const QString &extension, QWidget *parent = nullptr);
    ~ChatFrame() override;

    QString GetExtension() const { return m_Extension; }
    void SetFocusOnMessageField();
    QTextEdit *inputTextBox() override;

    void UpdateStyle();
    void AppendIncomingMessage(const QString &text);
    /// Appends text (an emoji picked) to the input; sends nothing.
    void AppendOutgoingMessage(QString text);
    /// Shows one message: direction 0 incoming, 1 outgoing; an empty time is now.
    void AppendMessage(QString text, int direction, QString time, bool save);

    // File transfers.
    void SendFile(QString path);
    void AppendFileTransfer(QString sid, QString status, QString fileName, qint64 size, bool incoming);
    bool SetThumbnail(const QString &sid, const QString &path);
    void SetFileTransferStatus(QString sid, QString status, bool final, bool failed, QString warning);
    void SetFileTransferProgress(QString sid, int percent, qint64 bytes);
    /// "%1 KB" or "%1 MB" with two decimals (1000 bytes to the KB).
    static QString FileSizeText(qint64 bytes);
    /// The thumbnail size of an image of w x h.
    static QSize ThumbnailSize(int w, int h);
    const QHash<QString, tagFTInfo> &FileTransfers() const { return m_FileTransfers; }

    // Typing, delivery and presence.
    void ShowTypingWidget(bool show);
    void ResetUserPresence();
    void UpdateUserState();
    void UpdateMessageDeliveryDisplay(int delivered);
    /// The chat server returned the latest message: the label says so and a
    /// line in the conversation tells which message never arrived.
    void ShowMessageNotDelivered();
    /// A file offer refused without asking (FTHandler::RefusalReason, the
    /// announced size): a line in the conversation says so and why.
    void ShowFileOfferRefused(const QString &file, int reason, qint64 size);
    QString DeliveryText() const;

    // History.
    /// Records a message the frame shows (through the chat history writer).
    void AddNewMessageToHistory(QString text, QString time, bool incoming, QString searchText, bool file);
    /// Records a file being sent or received.
    void UpdateFileChatHistory(const QString &path, bool incoming);
    /// The day-file number of a local date: seconds since 1970 at its local midnight.
    static qint64 DayNumber(const QDate &date);
    /// The conversation's history folder.
    QString HistoryFolder() const;
    /// True when the extension can name a history folder (a plain name).
    static bool IsPlainName(const QString &name);

    bool IsPageReady() const { return m_pageLoaded; }
    WebView *webView() const { return m_webView; }

    /// The clock the frame reads (tests set one; null restores the system's).
    static void SetClock(std::function<QDateTime()> clock);
    static QDateTime Now();

public slots:
    void UpdateInputTextFieldHeight();
    void FileTransferAccept(QString sid);
    void FileTransferReject(QString sid);
    void OpenFile(QString sid);
    void OpenDownloadFolder(QString sid);
    /// Opens a "mailto:" link in the mail program; any other link is refused.
    void OpenMailLink(QString link);
    void sendMessage();
    void loadFinished(bool ok);
    void onComposingTimer();
    void textEdited();
    void onEmoji();
    void ftDeclined(QString sid);
    void ftExpired(QString sid);
    void ftError(QString sid);
    void ftFinished(QString sid, bool bMD5Check);
    void ftConnected(QString sid, bool bSender);
    void ftProgress(QString sid, int percent, long bytes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// The last-conversation line cut to the label's width (its tip holds it whole).
    void FitLastConversation();
    void changeEvent(QEvent *event) override;

private:
    bool IsXmppRunning() const;
    /// A status line (already HTML) in the conversation, with the time.
    void AppendStatusLine(const QString &html);
    /// Offers the file through the handler in the chat thread; the sid, or
    /// empty when the handler made none or did not answer in time.
    static QString OfferFile(FTHandler *handler, const QString &ext, const QString &path, qint64 size);
    /// Ends the transfer's card with the status given (final, failed; a card
    /// that ended already keeps its own) and rejects it at the handler.
    void EndTransfer(const QString &sid, const QString &status);
    /// Marks a known card ended with the status, unless it ended already.
    void EndCard(const QString &sid, const QString &status);
    void RunScript(const QString &script);
    QString RecentGroup() const;
    /// The session's chat history writer (null without a session).
    static ChatHistory *History();
    void ShowPendingFileTransfer();
    /// Keys of the input (inInput) or of the page.
    bool HandleKey(bool inInput, QKeyEvent *event);
    bool HandleDrop(QDropEvent *event);
    void RetranslateUi();

    // Form.
    QLabel *lblLastConversation = nullptr;
    WebView *m_webView = nullptr;
    QWidget *widgetTyping = nullptr;
    QLabel *lblTyping = nullptr;
    QLabel *lblTypingName = nullptr;
    QLabel *lblMsgDelivery = nullptr;
    QFrame *widgetInput = nullptr;
    QTextEdit *txtMessage = nullptr;
    QTaveloLabel *lblEmoticons = nullptr;

    QString m_Extension;
    QString m_MyName;
    QString m_UserName;
    int m_LastPresence = -1;
    int m_DeliveryState = 0;
    JabberClient *m_pJabberClient = nullptr;
    /// The writer the page was opened with (it is closed there again).
    QPointer<ChatHistory> m_history;
    QTimer m_ComposingTimer;
    /// Cards that wait for the page, in arrival order (all of them: see
    /// AppendFileTransfer).
    QList<QVariantMap> m_PendingFileTransfers;
    QHash<QString, tagFTInfo> m_FileTransfers;
    ChatFrameWebChannelWrapper m_WebChannelWrapper;
};
