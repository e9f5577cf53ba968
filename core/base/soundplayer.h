#pragma once

// Qt
#include <QList>
#include <QObject>
#include <QString>

class QSoundEffect;

/// Plays sound files for the whole program. It owns every sound effect it
/// makes, one per file, kept for the next time that file is played, so the
/// effects end with the player. The program destroys the player before the
/// application object: an effect left to the application would be destroyed
/// inside its destructor, where Qt's sample cache can wait for ever on its
/// loader thread and the process never exits.
class SoundPlayer final : public QObject
{
    Q_OBJECT

public:
    /// The most sound files kept ready at a time.
    static constexpr int kMaxEffects = 8;

    /// Publishes the player in g_pSoundPlayer.
    explicit SoundPlayer(QObject *parent = nullptr);
    /// Stops and frees every effect; g_pSoundPlayer is cleared.
    ~SoundPlayer() override;

    /// Plays the file once from its start; nothing for an empty path.
    void Play(const QString &path);

private:
    struct Entry {
        QString path;
        QSoundEffect *effect;
    };
    /// Most recently played last.
    QList<Entry> m_effects;
};

extern SoundPlayer *g_pSoundPlayer;
