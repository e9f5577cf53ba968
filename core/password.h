#pragma once

// Scrambling of passwords kept in the files that carry one (shared
// configuration, settings of earlier versions). Base64 then ROT13: it keeps a
// password from being read at a glance and is no encryption. Real secrets are
// kept in the keyring (SecretStore).

// Qt
#include <QString>

QString EncodePassword(const QString &plain);
QString DecodePassword(const QString &stored);
/// The ROT13 letter rotation, in place.
void rot13(QString &text);
