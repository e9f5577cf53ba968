#pragma once

// Secrets of a login (login password, agent PIN) live in the keyring
// (SecretStore), keyed by the settings group they belong to: "profiles/<name>"
// for a login profile, "global" for the single-account form. The settings
// store keeps none of them. Values that earlier versions kept scrambled in
// the settings (EncodePassword) are moved into the keyring the first time
// they are read, and their settings key is removed.

// Qt
#include <QString>

/// The keyring key of a login secret: the group ("global" when empty) and the name.
QString LoginSecretKey(const QString &group, const QString &name);
/// The secret, or empty when none is kept. Moves a scrambled settings value
/// under the same name and group into the keyring first. A secret the
/// keyring could not take during this run comes from memory.
QString ReadLoginSecret(const QString &group, const QString &name);
/// Keeps the secret in the keyring (an empty value forgets it). Without a
/// keyring, or when it refuses the value, the secret is kept in memory for
/// this run only, the user is told once, and the answer is false (it will
/// not be there after a restart). Removes any old settings value.
bool StoreLoginSecret(const QString &group, const QString &name, const QString &value);
/// Forgets the secret and any old settings value.
void ForgetLoginSecret(const QString &group, const QString &name);
/// Moves a secret from one group to another (a renamed profile).
void MoveLoginSecret(const QString &fromGroup, const QString &toGroup, const QString &name);
/// Moves every login secret (login password, agent PIN, CRM and Google
/// passwords) that the settings file still holds scrambled, in the root group
/// or any other, into the keyring and removes it from the file. Without a
/// keyring nothing changes.
void MoveLoginSecretsIntoKeyring();
/// True when the user has already been told that no keyring is available.
bool KeyringNoticeShown();
/// For tests: the notice may be shown again.
void ResetKeyringNotice();
/// For tests: forgets the secrets kept in memory (as a restart would).
void ForgetSecretsInMemory();
