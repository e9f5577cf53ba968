#include "ui/chat/emojiview.h"

#include "core/base/settings.h"
#include "ui/chat/chatwindow.h"

// Qt
#include <QDebug>

EmojiView::EmojiView(QObject *parent)
    : QObject(parent)
{
}

void EmojiView::SendEmoji(const QString &emoji, const QStringList &favs)
{
    // The favourites first: they are kept even when no tab takes the emoji.
    SetSettingsValue(QStringLiteral("emoji_favs"), favs.join(QLatin1Char(',')));
    if (g_pChatWindow)
        g_pChatWindow->onEmojiClicked(emoji);
}

void EmojiView::Debug(const QString &text)
{
    qDebug().noquote() << "[Emoji DEBUG]" << text;
}
