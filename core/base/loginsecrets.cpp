#include "core/base/loginsecrets.h"

#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/password.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"

// Qt
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QWindow>

// std
#include <atomic>

namespace {

std::atomic_bool g_keyringNoticeShown {false};

// Secrets the keyring could not take, kept in this process's memory for the
// run only (never written anywhere), so that a login profile stored without
// a keyring still logs in until the program ends.
QMutex g_memoryMutex;
QHash<QString, QString> &MemorySecrets()
{
    static QHash<QString, QString> secrets;
    return secrets;
}

void KeepInMemory(const QString &key, const QString &value)
{
    QMutexLocker lock(&g_memoryMutex);
    if (value.isEmpty())
        MemorySecrets().remove(key);
    else
        MemorySecrets().insert(key, value);
}

bool FromMemory(const QString &key, QString *value)
{
    QMutexLocker lock(&g_memoryMutex);
    const auto it = MemorySecrets().constFind(key);
    if (it == MemorySecrets().constEnd())
        return false;
    *value = it.value();
    return true;
}

// Tells the user once per process that passwords cannot be remembered. The
// box is not modal: it may come up in the middle of a login.
void TellKeyringUnavailable()
{
    if (g_keyringNoticeShown.exchange(true))
        return;
    Log(QStringLiteral("No keyring is available: the password is not remembered."), LogWarning);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(tavelo::kDisplayName),
                                QCoreApplication::translate("LoginSecrets",
                                                            "No keyring service is available on this desktop, so "
                                                            "your password cannot be remembered. You will have to "
                                                            "enter it again next time."),
                                QMessageBox::Ok);
    box->setObjectName(QStringLiteral("keyringNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Over the window whose action caused it (Preferences, a profile's
    // window, the login window), and answerable while that window is modal.
    // Only the display's window is tied to it, not the box itself: the box
    // stays when that window closes right after (Preferences' OK).
    QWidget *cause = QApplication::activeModalWidget();
    if (!cause)
        cause = QApplication::activeWindow();
    if (cause && cause->window()->windowHandle()) {
        box->winId();
        if (QWindow *handle = box->windowHandle())
            handle->setTransientParent(cause->window()->windowHandle());
    }
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace

QString LoginSecretKey(const QString &group, const QString &name)
{
    return SecretKeyForProfile(group.isEmpty() ? QStringLiteral("global") : group, name);
}

QString ReadLoginSecret(const QString &group, const QString &name)
{
    SecretStore *store = SecretStore::instance();
    const QString key = LoginSecretKey(group, name);
    const QVariant legacy = GetSettingsValue(name, QVariant(), group);
    if (legacy.isValid()) {
        // An old scrambled value: read once, keep it in the keyring, drop the
        // key (with a keyring, only once the keyring holds it).
        const QString plain = DecodePassword(legacy.toString());
        if (plain.isEmpty()) {
            RemoveSettingsKey(name, group);
        } else if (!store->IsAvailable()) {
            // No keyring: the secret serves this run from memory, never from the file.
            RemoveSettingsKey(name, group);
            KeepInMemory(key, plain);
            TellKeyringUnavailable();
        } else if (store->Write(key, plain)) {
            RemoveSettingsKey(name, group);
        }
        if (!plain.isEmpty())
            return plain;
    }
    QString kept;
    if (FromMemory(key, &kept))
        return kept;
    if (!store->IsAvailable())
        return QString();
    bool found = false;
    const QString value = store->Read(key, &found);
    return found ? value : QString();
}

bool StoreLoginSecret(const QString &group, const QString &name, const QString &value)
{
    RemoveSettingsKey(name, group);
    SecretStore *store = SecretStore::instance();
    const QString key = LoginSecretKey(group, name);
    if (value.isEmpty()) {
        KeepInMemory(key, QString());
        if (store->IsAvailable())
            store->Remove(key);
        return true;
    }
    if (!store->IsAvailable() || !store->Write(key, value)) {
        // Kept for this run only; the user is told once.
        KeepInMemory(key, value);
        TellKeyringUnavailable();
        return false;
    }
    KeepInMemory(key, QString());
    return true;
}

void ForgetLoginSecret(const QString &group, const QString &name)
{
    StoreLoginSecret(group, name, QString());
}

void MoveLoginSecret(const QString &fromGroup, const QString &toGroup, const QString &name)
{
    if (LoginSecretKey(fromGroup, name) == LoginSecretKey(toGroup, name))
        return;
    const QString value = ReadLoginSecret(fromGroup, name);
    ForgetLoginSecret(fromGroup, name);
    if (!value.isEmpty())
        StoreLoginSecret(toGroup, name, value);
}

void MoveLoginSecretsIntoKeyring()
{
    SecretStore *store = SecretStore::instance();
    if (!store->IsAvailable())
        return;
    // The names under which a login's secrets were kept scrambled, in the
    // root group and in every profile's.
    static const QStringList kLoginSecrets{QStringLiteral("login_password"), QStringLiteral("agent_pin"),
                                           QStringLiteral("crm_password"), QStringLiteral("google_password")};
    const QStringList keys = SettingsKeys(QString());
    for (const QString &path : keys) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = path.mid(slash + 1);
        if (kLoginSecrets.contains(name))
            ReadLoginSecret(slash < 0 ? QString() : path.left(slash), name);
    }
}

bool KeyringNoticeShown()
{
    return g_keyringNoticeShown;
}

void ForgetSecretsInMemory()
{
    QMutexLocker lock(&g_memoryMutex);
    MemorySecrets().clear();
}

void ResetKeyringNotice()
{
    g_keyringNoticeShown = false;
}
