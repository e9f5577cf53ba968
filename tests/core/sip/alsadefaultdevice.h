#pragma once

// The sound devices a softphone test's stack lists, from an ALSA
// configuration of the test's own (ALSA_CONFIG_PATH, in place of the
// system's): the default device is a null device that captures and plays
// (a microphone is there), or one that only plays (no capture device, as
// on a machine without a sound card). No sound card is touched either way.
// ALSA reads the file when the first device list is made and again once it
// changed, so that a reload of the stack's devices sees a microphone come
// or go. Header-only.

#include "tests/kit/testenvironment.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QSaveFile>

namespace softphonetest {

/// Writes the configuration (with a capture device or without); the first
/// call must come before the program's first sound device list.
inline bool UseAlsaDefault(bool capture)
{
    static const QString path =
        testkit::TestEnvironment::NewFolder(QStringLiteral("alsa")) + QStringLiteral("/alsa.conf");
    qputenv("ALSA_CONFIG_PATH", path.toLocal8Bit());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(capture ? "pcm.!default {\n    type null\n}\n"
                       // Playback only: the default device is listed without capture.
                       : "pcm.!default {\n    type asym\n    playback.pcm {\n        type null\n    }\n}\n");
    if (!file.commit())
        return false;
    // ALSA sees a change by the file's time, in seconds: each version gets one of its own.
    static const qint64 first = QDateTime::currentSecsSinceEpoch();
    static int versions = 0;
    QFile written(path);
    return written.open(QIODevice::ReadWrite) &&
           written.setFileTime(QDateTime::fromSecsSinceEpoch(first + ++versions), QFileDevice::FileModificationTime);
}

} // namespace softphonetest
