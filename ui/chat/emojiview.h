#pragma once

// Qt
#include <QObject>
#include <QStringList>

/// The emoji picker's object on its page's web channel ("uEmojiView"): the
/// page reports the chosen emoji with its favourites, and its trace lines.
class EmojiView final : public QObject
{
    Q_OBJECT

public:
    explicit EmojiView(QObject *parent = nullptr);

public slots:
    /// Stores the favourites under "emoji_favs" (joined with ","), then sends
    /// the emoji as a message of the chat window's current tab.
    void SendEmoji(const QString &emoji, const QStringList &favs);
    /// A trace line of the page.
    void Debug(const QString &text);
};
