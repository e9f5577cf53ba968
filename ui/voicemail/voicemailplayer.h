#pragma once

// Qt
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

/// What the voicemail window needs of a media player: one local file at a
/// time, play, pause, stop and seek, and the player's notifications. The
/// program plays through Qt Multimedia (MediaVoicemailPlayer); tests give a
/// player of their own.
class VoicemailPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~VoicemailPlayer() override = default;

    /// Loads a file (an empty URL releases the current one).
    virtual void setMedia(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual QMediaPlayer::State state() const = 0;
    virtual QMediaPlayer::MediaStatus mediaStatus() const = 0;

signals:
    void positionChanged(qint64 ms);
    void stateChanged(QMediaPlayer::State state);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
};
