/*
 * Sets up the QMediaPlayer and passes its signals straight on as the signals of the
 * VoicemailPlayer base.
 */
#include "ui/voicemail/mediavoicemailplayer.h"

// Qt
#include <QMediaContent>

MediaVoicemailPlayer::MediaVoicemailPlayer(QObject *parent)
    : VoicemailPlayer(parent)
{
    m_player.setNotifyInterval(200);
    connect(&m_player, &QMediaPlayer::positionChanged, this, &VoicemailPlayer::positionChanged);
    connect(&m_player, &QMediaPlayer::stateChanged, this, &VoicemailPlayer::stateChanged);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &VoicemailPlayer::mediaStatusChanged);
}

void MediaVoicemailPlayer::setMedia(const QUrl &url)
{
    // An empty address becomes null media content, which unloads the current message instead of
    // trying to open an empty one.
    m_player.setMedia(url.isEmpty() ? QMediaContent() : QMediaContent(url));
}
