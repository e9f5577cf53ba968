/*
 * Fetches colleagues' pictures over HTTPS into cache files and swaps the account's own picture,
 * going back to the old one when the upload fails. A login fills a queue of extensions that
 * downloadAvatars drains in bursts, and each finished reply writes one file before the views hear
 * of it. Replies and bursts share the failure counter, so a struggling server is asked less often
 * and finally not at all. An own avatar shows at once and stays provisional until the server's
 * response arrives. ConnectSignals links only to the main window and session that exist when it
 * runs.
 */
#include "ui/contacts/avatarmanager.h"

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/networkaccessmanager.h"
#include "core/qnproxy/defaultavatars.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/imageloader.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

AvatarManager *g_pAvatarManager = nullptr;

namespace {

/// Downloads started per burst, and the pause between bursts.
constexpr int kBurstSize = 10;
constexpr int kBurstPauseMs = 250;
/// While the avatar server does not answer, the pause doubles with every
/// burst's worth of failures in a row, up to 2^6 times; after this many
/// failures in a row the downloads of the login stop (the next login asks again).
constexpr int kLongestPauseShift = 6;
constexpr int kGiveUpAfterFailures = 3 * kBurstSize;

/// A failure of the avatar service itself (no connection, TLS, time-out, a
/// proxy or the server failing), as opposed to an answer about one file.
bool IsServiceFailure(QNetworkReply::NetworkError error)
{
    // Qt numbers its errors in blocks: connection and proxy errors come before
    // ContentAccessDenied, errors about the requested content follow it, and server errors start
    // at InternalServerError. A 404 is therefore about the file and gives false, while a refused
    // connection or a 500 gives true.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error >= QNetworkReply::InternalServerError;
}

QByteArray Md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

} // namespace

AvatarManager::AvatarManager(QObject *parent)
    : QObject(parent)
{
    g_pAvatarManager = this;
}

AvatarManager::~AvatarManager()
{
    // The session is detached before the members go, so that its closing cannot call back into a
    // half-destroyed manager.
    CloseUploadSession();
    if (g_pAvatarManager == this)
        g_pAvatarManager = nullptr;
}

void AvatarManager::ConnectSignals()
{
    if (g_pMainWindow)
        connect(this, &AvatarManager::notificationRequested, g_pMainWindow,
                [](const QString &title, const QString &text, const QString &extension, int msecs, int icon) {
                    if (g_pMainWindow)
                        g_pMainWindow->showTrayIconMessage(title, text, extension, msecs,
                                                           static_cast<QSystemTrayIcon::MessageIcon>(icon));
                },
                Qt::UniqueConnection);
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::loginFinished, this, &AvatarManager::OnLoginFinished, Qt::UniqueConnection);
    connect(g_pServer, &Server::avatarChanged, this, &AvatarManager::OnAvatarChanged, Qt::UniqueConnection);
    connect(g_pServer, &Server::setDefaultAvatar, this, &AvatarManager::UpdateAvatar, Qt::UniqueConnection);
}

QString AvatarManager::GetImageFilters()
{
    return tr("Images (*.png *.jpg *.jpeg)");
}

QString AvatarManager::UploadHash(const QString &usernameWithTenant, const QByteArray &jpeg)
{
    // The inner digest goes in as hex text, not as 16 raw bytes. With the user name in front, two
    // users who choose the same picture still get different cache names.
    return QString::fromLatin1(Md5Hex(usernameWithTenant.toLatin1() + Md5Hex(jpeg)));
}

bool AvatarManager::IsPlainName(const QString &hash)
{
    // The pattern needs at least one character, so an empty hash fails, and so does "../x" with
    // its dots and slash. The hash becomes a file name in the cache folder, which is why both
    // DownloadAvatarForUser and replyFinished ask here first.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z_-]+$"));
    return plain.match(hash).hasMatch();
}

QString AvatarManager::DownloadUrl(const QString &host, const QString &serverFileName)
{
    // The PBX serves avatars on the standard HTTPS port; "avatar_https_port" names another.
    const int port = GetSettingsValue(QStringLiteral("avatar_https_port"), 443).toInt();
    // A setting that is no number reads as 0 and falls back to the bare host; 8443 gives
    // "host:8443".
    const QString authority = port == 443 || port <= 0 ? host : QStringLiteral("%1:%2").arg(host).arg(port);
    // The file name is one path segment: a "/", "?" or "#" in it cannot change the address.
    return QStringLiteral("https://%1/avatars/%2")
        .arg(authority, QString::fromLatin1(QUrl::toPercentEncoding(serverFileName)));
}

void AvatarManager::OnAvatarChanged(const QString &extension)
{
    // This path skips the queue and the m_missing list: a changed avatar is asked for at once,
    // even if its file could not be had before. DownloadAvatarForUser ignores a null user.
    if (g_pServer)
        DownloadAvatarForUser(g_pServer->FindUser(extension));
}

void AvatarManager::OnLoginFinished()
{
    if (!g_pServer)
        return;
    // Each login starts with a fresh queue and counter, but m_missing lives on until the manager
    // goes.
    m_queue.clear();
    m_serviceFailures = 0;
    for (User *user : g_pServer->GetUsers()) {
        // A user without an avatar file has nothing to fetch, and a file that
        // could not be had in this run is not asked for again.
        if (user->IsAvatarLoaded() || user->GetAvatarServerFileName().isEmpty()
            || m_missing.contains(user->GetAvatarServerFileName()))
            continue;
        m_queue.append(user->GetExtension());
    }
    downloadAvatars();
    UpdateAvatar();
}

void AvatarManager::downloadAvatars()
{
    if (m_serviceFailures >= kGiveUpAfterFailures) {
        if (!m_queue.isEmpty())
            LogGeneral(QStringLiteral("Avatar downloads stopped: the avatar server failed %1 times in a row.")
                           .arg(m_serviceFailures),
                       LogError);
        m_queue.clear();
        return;
    }
    int taken = 0;
    while (taken < kBurstSize && !m_queue.isEmpty()) {
        // The queue holds extensions rather than User pointers because a user can disappear during
        // a pause. Such an entry still counts towards the burst.
        const QString extension = m_queue.takeFirst();
        ++taken;
        if (User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr)
            DownloadAvatarForUser(user);
    }
    // With 25 extensions queued and a server that answers, the bursts take 10, 10 and 5, with a
    // pause after the first two.
    if (taken == kBurstSize && !m_queue.isEmpty())
        QTimer::singleShot(NextBurstPauseMs(), this, &AvatarManager::downloadAvatars);
}

int AvatarManager::NextBurstPauseMs() const
{
    // The shift grows by one for every ten failures: 0 to 9 give 250 ms, 10 to 19 give 500 ms, 20
    // to 29 give 1000 ms. The cap of 6 bounds the result at 16000 ms.
    return kBurstPauseMs << qMin(m_serviceFailures / kBurstSize, kLongestPauseShift);
}

void AvatarManager::DownloadAvatarForUser(User *user)
{
    if (!user || !g_pServer || !g_pNetworkAccessManager)
        return;
    const QString hash = user->GetAvatarHash();
    if (!IsPlainName(hash)) {
        LogGeneral(QStringLiteral("Avatar request failed: the avatar name of ext %1 is not a plain name.")
                       .arg(user->GetExtension()),
                   LogError);
        return;
    }
    QNetworkRequest request(QUrl(DownloadUrl(g_pServer->GetServer(), user->GetAvatarServerFileName())));
    request.setRawHeader("User-Agent", QStringLiteral("Tavelo %1").arg(GetOSVersionName()).toLatin1());
    // The reply comes back after this call has ended, so the request carries what replyFinished
    // needs: extension, hash and server file name, in that order. A User pointer could be stale by
    // then.
    request.setAttribute(QNetworkRequest::User,
                         QStringList{user->GetExtension(), hash, user->GetAvatarServerFileName()});
    QNetworkReply *reply = g_pNetworkAccessManager->get(request);
    connect(reply, &QNetworkReply::finished, this, &AvatarManager::replyFinished);
}

void AvatarManager::replyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // The reply is still emitting its signal here, so it is deleted from the event loop; asking
    // for it now covers every return below.
    reply->deleteLater();
    const QStringList info = reply->request().attribute(QNetworkRequest::User).toStringList();
    if (reply->error() != QNetworkReply::NoError) {
        LogGeneral(QStringLiteral("Avatar request failed: %1").arg(reply->errorString()), LogError);
        if (IsServiceFailure(reply->error())) {
            // The server, not the file: the next bursts wait longer, and a
            // later login asks for the file again.
            ++m_serviceFailures;
            return;
        }
        // An error about one file still proves that the server answers, so the count of failures
        // in a row starts again.
        m_serviceFailures = 0;
        if (info.size() == 3)
            m_missing.insert(info.at(2));
        return;
    }
    m_serviceFailures = 0;
    const QByteArray body = reply->readAll();
    if (info.size() != 3 || !IsPlainName(info.at(1))) {
        LogGeneral(QStringLiteral("Avatar request failed: data is missing in reply."), LogError);
        return;
    }
    const QString extension = info.at(0);
    const QString hash = info.at(1);
    QFile file(ImageLoader::GetAvatarPath(hash));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LogGeneral(QStringLiteral("Avatar request failed: could not open file for saving."), LogError);
        return;
    }
    file.write(body);
    file.close();

    // The file is written before this test, so a picture that arrives after a log-out is still in
    // the cache for the next login.
    if (!IsLoggedIn())
        return;
    User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    if (!user) {
        LogGeneral(QStringLiteral("Avatar request failed: could not find user."), LogError);
        return;
    }
    LogGeneral(QStringLiteral("Got avatar for ext %1").arg(extension), LogInfo);
    user->SetAvatar(hash);
    if (user->IsOurUser()) {
        UpdateAvatar();
        return;
    }
    if (g_pContactsView)
        g_pContactsView->UpdateUser(extension, false);
    if (g_pAgentPanelWindow)
        g_pAgentPanelWindow->UpdateAgentByExtension(extension);
    if (g_pChatWindow)
        g_pChatWindow->UpdateSidePanelUser(user, true);
}

void AvatarManager::UpdateAvatar()
{
    User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    const QString hash = own ? own->GetAvatarHash() : QString();
    QImage image;
    if (!hash.isEmpty() && image.load(ImageLoader::GetAvatarPath(hash))) {
        m_currentHash = hash;
    } else {
        image = ImageLoader::ImageAvatarDefault;
        // m_currentHash follows the picture really shown. ChangeAvatar keeps it for a roll-back
        // and connectionStateChanged uploads the file it names, so an empty hash must mean the
        // default picture.
        m_currentHash.clear();
    }
    QPixmap picture = QPixmap::fromImage(image);
    if (g_pContactsView)
        g_pContactsView->SetAvatar(picture);
    emit ownAvatarShown(picture);
}

QString AvatarManager::GetOurAvatarPath() const
{
    User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    if (!own)
        return QString();
    const QString path = own->GetAvatarPath(false);
    return !path.isEmpty() && QFile::exists(path) ? path : QString();
}

void AvatarManager::ChangeAvatar(const QPixmap &picture)
{
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "JPG"))
            jpeg.clear();
    }
    if (jpeg.isEmpty()) {
        MsgBoxInformation(tr("Failed to save avatar."), QMessageBox::Ok, title);
        return;
    }
    const QString hash = UploadHash(g_pServer ? g_pServer->GetUsername(true) : QString(), jpeg);
    QFile file(ImageLoader::GetAvatarPath(hash));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MsgBoxInformation(tr("Failed to write avatar file."), QMessageBox::Ok, title);
        return;
    }
    file.write(jpeg);
    file.close();
    User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    // A missing session ends here too, so g_pServer is valid in the rest of the method.
    if (!own) {
        MsgBoxInformation(tr("User not found."), QMessageBox::Ok, title);
        return;
    }
    // This has to come before UpdateAvatar, which overwrites m_currentHash with the new hash.
    m_previousHash = m_currentHash;
    own->SetAvatar(hash);
    UpdateAvatar();

    // A second change abandons an upload still running. Colleagues' downloads
    // waiting in the queue stay queued: only a log-out empties it.
    CloseUploadSession();
    if (!m_upload)
        m_upload = std::make_unique<QNClient>(QString(), QString(), QString(), QString(), QNClient::kDefaultPort);
    // The client object is reused for later uploads. CloseUploadSession has removed its old links,
    // so each signal is connected once; linking before Connect means no state change is missed.
    connect(m_upload.get(), &QNClient::connectionFailed, this, &AvatarManager::connectionFailed);
    connect(m_upload.get(), &QNClient::connectionStateChanged, this, &AvatarManager::connectionStateChanged);
    connect(m_upload.get(), &QNClient::qnDataReceived, this, &AvatarManager::dataReceived);
    const QVariantMap extra{
        {QStringLiteral("client_name"),
         QStringLiteral("%1 v%2 - avatar").arg(QString::fromLatin1(tavelo::kDisplayName), QString::fromLatin1(tavelo::kVersion))}};
    m_upload->Connect(g_pServer->GetServer(), g_pServer->GetLoginEmail(), g_pServer->GetLoginPassword(), extra, false,
                     QNClient::ProxyPort(), QString());
}

void AvatarManager::connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                           QString description, int error)
{
    Q_UNUSED(description)
    Q_UNUSED(error)
    if (oldState == QNClient::StateConnecting && newState == QNClient::StateConnected) {
        // The picture is read back from the cache file of the hash now shown. If UpdateAvatar
        // could not load the new file the hash is empty, and the change is rolled back.
        QFile file(ImageLoader::GetAvatarPath(m_currentHash));
        if (m_currentHash.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            showError(QStringLiteral("Could not open file"));
            return;
        }
        QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_set_avatar")},
                            {QStringLiteral("data"), QString::fromLatin1(file.readAll().toBase64())},
                            {QStringLiteral("format"), QStringLiteral("jpg")}};
        m_upload->SendCommand(request);
    } else if (oldState == QNClient::StateConnected && newState == QNClient::StateDisconnected) {
        showError(QStringLiteral("Connection terminated"));
    }
}

void AvatarManager::connectionFailed(QString reason, int error)
{
    Q_UNUSED(error)
    showError(QStringLiteral("Connection failed. %1").arg(reason));
}

void AvatarManager::dataReceived(QString data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data.toLatin1());
    if (!document.isObject())
        return;
    const QVariantMap reply = document.object().toVariantMap();
    // Other messages of the session pass by without effect; only the response to the avatar
    // command decides.
    if (reply.value(QStringLiteral("type")).toString() != QLatin1String("response")
        || reply.value(QStringLiteral("action")).toString() != QLatin1String("cmd_set_avatar"))
        return;
    LogQNProxy(data);
    // The verdict is in: the session closes without its close counting as a failure.
    CloseUploadSession();
    // A missing "success" field reads as 0 and counts as a refusal.
    if (reply.value(QStringLiteral("success")).toInt() == 0) {
        showError(reply.value(QStringLiteral("message")).toString());
        return;
    }
    m_previousHash.clear();
}

void AvatarManager::showError(const QString &text)
{
    if (User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr) {
        // UpdateAvatar reads the hash from the user, so the old one is put back first. An empty
        // previous hash brings back the default picture.
        own->SetAvatar(m_previousHash);
        UpdateAvatar();
    }
    m_previousHash.clear();
    CloseUploadSession();
    emit notificationRequested(QStringLiteral("Failed to change avatar"), text, QString(), 10000,
                               QSystemTrayIcon::Information);
}

void AvatarManager::CloseUploadSession()
{
    if (!m_upload)
        return;
    // Detached first, so that closing does not come back as "Connection terminated" and roll back
    // an avatar. The client object itself stays, since this can run inside one of its own signals.
    disconnect(m_upload.get(), nullptr, this, nullptr);
    m_upload->Disconnect();
}

// Downloads already sent are not aborted: replyFinished stores their files and, with nobody logged
// in, stops at its login test. m_missing is kept as well.
void AvatarManager::Disconnect()
{
    CloseUploadSession();
    m_previousHash.clear();
    m_queue.clear();
    m_serviceFailures = 0;
}
