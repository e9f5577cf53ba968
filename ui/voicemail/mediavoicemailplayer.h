/*
 * Implements the VoicemailPlayer interface by handing each call to one QMediaPlayer, which holds
 * all the playback state.
 */
#pragma once

#include "ui/voicemail/voicemailplayer.h"

/// The voicemail player on Qt Multimedia (GStreamer on Linux), reporting its
/// position every 200 ms.
class MediaVoicemailPlayer final : public VoicemailPlayer
{
    Q_OBJECT

public:
    explicit MediaVoicemailPlayer(QObject *parent = nullptr);

    // Returns before the media has loaded; progress and errors show up later in the media status.
    void setMedia(const QUrl &url) override;
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    void setPosition(qint64 ms) override { m_player.setPosition(ms); }
    qint64 position() const override { return m_player.position(); }
    // May still be 0 right after setMedia, until the player has read the length.
    qint64 duration() const override { return m_player.duration(); }
    QMediaPlayer::State state() const override { return m_player.state(); }
    QMediaPlayer::MediaStatus mediaStatus() const override { return m_player.mediaStatus(); }

private:
    QMediaPlayer m_player;
};
