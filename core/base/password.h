#pragma once

// Scrambling of passwords kept in the files that carry one (shared
// configuration, settings of earlier versions). Base64 of the Latin-1 bytes,
// then ROT13: it keeps a password from being read at a glance and is no
// encryption. A password outside Latin-1 is stored as UTF-8 behind a marker
// that the Latin-1 form never has. Real secrets are kept in the keyring
// (SecretStore).

// Qt
#include <QString>

QString EncodePassword(const QString &plain);
QString DecodePassword(const QString &stored);
/// The ROT13 letter rotation, in place.
void rot13(QString &text);
