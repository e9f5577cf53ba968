#pragma once

#include "ui/basechatframe.h"

// Qt
#include <QStringList>

class JabberClient;
class QListWidget;
class QTaveloWebView;
class QTextEdit;
class QWidget;

/// A group-chat tab: the room's conversation page, its participants and the
/// message input. Messages go to the room; the room's echo of the user's own
/// messages is not shown twice.
class MUCFrame final : public BaseChatFrame
{
    Q_OBJECT

public:
    explicit MUCFrame(const QString &room, QWidget *parent = nullptr);
    ~MUCFrame() override;

    QString GetName() const { return m_room; }
    QStringList GetParticipants() const { return m_participants; }
    void AppendIncomingMessage(const QString &message, const QString &nick);
    /// Appends text (an emoji picked) to the input; sends nothing.
    void AppendOutgoingMessage(const QString &text);
    void UpdatePresence(const QString &ext);
    bool IsParticipantsListVisible() const;
    void ShowParticipantsList(bool show);
    void UpdateInputTextFieldHeight();
    void SetFocusOnMessageField();
    QTextEdit *inputTextBox() override;
    void UpdateStyle();
    /// The link is gone: the input is disabled, the joined-at time cleared.
    void OnDisconnectedFromJabber();
    /// The room was joined now.
    void SetJoined();
    bool IsPageReady() const { return m_pageLoaded; }
    QTaveloWebView *webView() const { return m_webView; }

    /// Unix seconds at which the room was joined; 0 while not joined.
    qint64 m_joinedAt = 0;
    /// The frame's creation time (seconds since 1970), which names its history file.
    uint m_historyNumber = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void loadFinished(bool ok);
    void onParticipants(QString room, QStringList participants, int role);
    void onParticipantPresence(QString room, QString nick, QString newNick, QString actor, int flags, int role,
                               int presence);
    void onStatusMessage(QString room, QString message);

private:
    void sendMessage();
    void ShowMessage(const QString &text, const QString &nick, bool outgoing);
    void ShowStatus(const QString &text);
    void Record(const QString &text, const QString &name, bool outgoing, bool status);
    void RunScript(const QString &script);
    void RefreshParticipants();

    QString m_room;
    QString m_ownNick;
    QStringList m_participants;
    JabberClient *m_pJabberClient = nullptr;
    QTaveloWebView *m_webView = nullptr;
    QListWidget *m_participantsList = nullptr;
    QWidget *widgetInput = nullptr;
    QTextEdit *txtMessage = nullptr;
    QString m_lastSender;
};
