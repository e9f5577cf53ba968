#pragma once

// Qt
#include <QString>
#include <QStringList>
#include <QWidget>

class QTextEdit;

/// The base of every chat tab (one-to-one and group): the chat style's message
/// fragments, the state that groups messages into blocks, what waits for the
/// page, the history file path and the text helpers that make names and
/// messages safe for the page and the history file.
class BaseChatFrame : public QWidget
{
    Q_OBJECT

public:
    enum FrameType { SingleUserChat = 0, MUC = 1 };

    BaseChatFrame(FrameType type, QWidget *parent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~BaseChatFrame() override;

    FrameType GetType() const { return m_type; }
    bool IsSingleUserChat() const { return m_type == SingleUserChat; }
    bool IsMUC() const { return m_type == MUC; }

    /// The tab's message input.
    virtual QTextEdit *inputTextBox() = 0;

    /// The file of the chat style: the executable's folder +
    /// "/../Resources/styles/chat/renkoo/" + name, or the folder set with
    /// SetStyleFolder.
    static QString GetPathToResourceFile(const QString &name);
    /// Uses another chat style folder (empty: the one beside the executable).
    static void SetStyleFolder(const QString &folder);
    /// The web engine's profile object the tabs' pages use (null: the default profile).
    static void SetPageProfile(QObject *profile);
    static QObject *PageProfile();

    /// A filled fragment made ready for a single-quoted page-script literal:
    /// every line end of script (LF, CR, U+2028, U+2029) and every other
    /// control character becomes a blank, in place. Both kinds of tab put
    /// every fragment through it.
    static void FormatHTML(QString &html);
    /// The name escaped for HTML text, an HTML attribute and a single-quoted
    /// script literal: & < > " as character references, backslashes doubled,
    /// "'" as "&#39;".
    static QString FormatName(const QString &name);
    /// A message text as HTML, in place (ChatTextFormatter::MessageHtml):
    /// every character of the text that HTML gives a meaning escaped, web
    /// and e-mail addresses as http, https or mailto links, emoji codes and
    /// emoticons as images (path relative to the style folder for the page,
    /// absolute for the history, where images get a 16 x 16 size),
    /// backslashes doubled, line breaks as "<br>" and "'" as "&#39;"; past
    /// the first ChatTextFormatter::kFormattedLength characters only escaped.
    static void FormatTextLinksAndEmoticons(QString &text, bool forPage, bool forHistory);
    /// The avatar file of the extension's directory user (the own user for an
    /// empty ext), or "images/DummyContact.png".
    static QString GetUserAvatar(const QString &ext);

    /// The top-level domains of ":/tlds.txt", read by the first tab.
    static QStringList m_tlds;

protected:
    FrameType m_type;
    QString m_incomingContent;
    QString m_outgoingContent;
    QString m_incomingNextContent;
    QString m_outgoingNextContent;
    QString m_statusContent;
    QString m_lastIncomingTime;
    QString m_lastOutgoingTime;
    /// -1 nothing or a status line last, 0 incoming, 1 outgoing.
    int m_lastDirection = -1;
    /// Incoming messages that arrived before the page was ready.
    QStringList m_pendingMessages;
    QStringList m_pendingStatusMessages;
    bool m_pageLoaded = false;
    QString m_historyFile;
};
