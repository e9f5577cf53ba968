/*
 * Keeps loaded effects in a list ordered by last play, so a repeated sound skips loading and the
 * front entry is the first to go.
 */
#include "core/base/soundplayer.h"

// Qt
#include <QSoundEffect>
#include <QUrl>

SoundPlayer *g_pSoundPlayer = nullptr;

SoundPlayer::SoundPlayer(QObject *parent)
    : QObject(parent)
{
    g_pSoundPlayer = this;
}

SoundPlayer::~SoundPlayer()
{
    for (const Entry &entry : qAsConst(m_effects)) {
        entry.effect->stop();
        delete entry.effect;
    }
    m_effects.clear();
    // Leaves the global alone when another player has published itself since.
    if (g_pSoundPlayer == this)
        g_pSoundPlayer = nullptr;
}

void SoundPlayer::Play(const QString &path)
{
    if (path.isEmpty())
        return;
    QSoundEffect *effect = nullptr;
    // A hit is taken out here and appended again below, which is what keeps the list in play
    // order.
    for (int i = 0; i < m_effects.size(); ++i) {
        if (m_effects.at(i).path == path) {
            effect = m_effects.takeAt(i).effect;
            break;
        }
    }
    if (!effect) {
        // A file played once is kept loaded; the one played longest ago
        // makes room when the player is full.
        if (m_effects.size() >= kMaxEffects) {
            QSoundEffect *oldest = m_effects.takeFirst().effect;
            oldest->stop();
            delete oldest;
        }
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(path));
    }
    m_effects.append(Entry{path, effect});
    // A reused effect may still be sounding, so it is stopped to begin again.
    effect->stop();
    effect->play();
}
