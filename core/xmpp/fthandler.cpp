#include "core/xmpp/fthandler.h"

#include "core/base/json.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/chathistorystore.h"
#include "core/xmpp/ftsession.h"
#include "core/xmpp/inbandclose.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/pollingconnection.h"
#include "core/xmpp/streamhostprobe.h"
#include "core/xmpp/streamhostserver.h"

// gloox
#include <gloox/bytestream.h>
#include <gloox/client.h>
#include <gloox/dataform.h>
#include <gloox/simanager.h>
#include <gloox/iq.h>
#include <gloox/siprofileft.h>
#include <gloox/socks5bytestream.h>
#include <gloox/socks5bytestreammanager.h>
#include <gloox/tag.h>

// Qt
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QVariantList>
#include <QVariantMap>

// std
#include <algorithm>

namespace {

constexpr int kServerAttempts = 10;
constexpr int kFirstPort = 6000;
constexpr int kPortRange = 4000;
constexpr int kSocks5SendRounds = 100;
/// The receiving side tries the sender's stream hosts this long (all at once).
constexpr int kProbeTimeoutMs = 5000;
constexpr int kMaxStreamHosts = 3;
constexpr int kNameAlternatives = 19;
constexpr int kMaxNameBytes = 255;
constexpr int kInBandOnly = gloox::SIProfileFT::FTTypeIBB;
/// In-band streams closed here whose sender's close is still answered.
constexpr int kClosedInBandKept = 8;
/// Refused offers of one sender are told at most once in this time.
constexpr qint64 kRefusalNoticeGapMs = 10000;
const char kResource[] = "Tavelo";

std::string Utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

QString FromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

bool IsDottedQuad(const QString &address)
{
    return address.split(QLatin1Char('.')).size() == 4;
}

/// The open flag of a gloox bytestream. gloox has no way to mark a stream
/// closed without sending its own close, which for a received in-band
/// stream goes to this side's own address; the flag is reached through a
/// member pointer taken in a class of its own (it is protected).
struct StreamOpenFlag : gloox::Bytestream {
    static bool gloox::Bytestream::*Member() { return &StreamOpenFlag::m_open; }
};

} // namespace

FTHandler::FTHandler(JabberClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
    if (client)
        moveToThread(client);
}

FTHandler::~FTHandler()
{
    cleanup();
}

void FTHandler::Log(const QString &text)
{
    // File names, hashes, stream ids and addresses come from the peer.
    if (m_client)
        m_client->Log(EscapeControlCharacters(text), -1);
}

QString FTHandler::GetMD5Hash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    char buffer[4096];
    for (;;) {
        const qint64 read = file.read(buffer, sizeof buffer);
        if (read < 1)
            break;
        hash.addData(buffer, int(read));
    }
    file.close();
    return QString::fromLatin1(hash.result().toHex());
}

QString FTHandler::LocalFileName(const QString &folder, const QString &offered, const QStringList &taken)
{
    const QString name = offered.mid(offered.lastIndexOf(QLatin1Char('/')) + 1);
    // Only a plain name inside the folder: no parent or current folder, no
    // control character (a NUL would end the path the system sees, so two
    // offers could pick one file), and no longer than a file name may be.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || ChatHistoryStore::HasControlCharacter(name) || name.toUtf8().size() > kMaxNameBytes)
        return QString();
    int split = name.lastIndexOf(QLatin1String(".tar."));
    if (split < 0)
        split = name.lastIndexOf(QLatin1Char('.'));
    const QString base = split < 0 ? name : name.left(split);
    const QString suffix = split < 0 ? QString() : name.mid(split + 1);
    auto isTaken = [&](const QString &candidate) {
        return QFile::exists(folder + QLatin1Char('/') + candidate) || taken.contains(candidate);
    };
    if (!isTaken(name))
        return name;
    for (int i = 1; i <= kNameAlternatives; ++i) {
        const QString candidate = suffix.isEmpty() ? QStringLiteral("%1-%2").arg(base).arg(i)
                                                   : QStringLiteral("%1-%2.%3").arg(base).arg(i).arg(suffix);
        if (!isTaken(candidate))
            return candidate;
    }
    return QString();
}

QString FTHandler::OfferedName(const std::string &name, const std::string &date)
{
    // Peers of this program send the name Base64-coded in the date field
    // too; it is taken whole (a control character in it refuses the offer).
    // Other clients put the file's date there (XEP-0082, "2026-12-28T11:59:00Z"),
    // which is no Base64: their offers go by the name.
    if (!date.empty()) {
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(date), QByteArray::AbortOnBase64DecodingErrors);
        const QString text = QString::fromUtf8(decoded.decoded.constData(), decoded.decoded.size());
        if (decoded && !decoded.decoded.isEmpty() && text.toUtf8() == decoded.decoded)
            return text;
    }
    return FromUtf8(name);
}

QStringList FTHandler::ChooseStreamHostAddresses() const
{
    if (m_hostAddresses)
        return *m_hostAddresses;
    QStringList hosts;
    const QString local = m_client ? m_client->GetLocalIP() : QString();
    const_cast<FTHandler *>(this)->Log(QStringLiteral("Local IP: %1").arg(local));
    bool firstTaken = false;
    if (!local.isEmpty() && local != QLatin1String("0.0.0.0") && local != QLatin1String("127.0.0.1")
        && IsDottedQuad(local)) {
        hosts << local;
        firstTaken = true;
    }
    const int limit = firstTaken ? 2 : kMaxStreamHosts;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (hosts.size() >= limit)
            break;
        if (!iface.isValid() || !(iface.flags() & QNetworkInterface::IsUp)
            || !(iface.flags() & QNetworkInterface::IsRunning))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (hosts.size() >= limit)
                break;
            const QString address = entry.ip().toString();
            if (address == QLatin1String("127.0.0.1") || !IsDottedQuad(address) || address == local
                || address == QLatin1String("0.0.0.0"))
                continue;
            hosts << address;
        }
    }
    return hosts;
}

void FTHandler::init(const gloox::JID &self, gloox::Client *client)
{
    m_self = self;
    m_glooxClient = client;
    m_streamHostDescription.clear();
    m_server = nullptr;
    // Own stream-initiation manager, so that empty files can be offered too.
    m_siManager = new gloox::SIManager(client, true);
    // Own SOCKS5 bytestream manager: this handler decides on every
    // stream-host query a sender makes.
    m_s5bManager = new gloox::SOCKS5BytestreamManager(client, this);
    m_profile = new gloox::SIProfileFT(client, this, m_siManager, m_s5bManager);
    // Offers come here first (handleSIRequest), then go to the profile.
    m_siManager->removeProfile(gloox::XMLNS_SI_FT);
    m_siManager->registerProfile(gloox::XMLNS_SI_FT, this);
    m_profileRequests.clear();
    m_closedInBand.clear();
    const int idleSeconds =
        GetSettingsValue(QStringLiteral("file_transfer_idle_seconds"), kDefaultIdleSeconds).toInt();
    m_idleLimitMs = qint64(idleSeconds > 0 ? idleSeconds : kDefaultIdleSeconds) * 1000;
    ReadOfferLimit();
    client->registerStanzaExtension(new InBandClose());
    client->registerIqHandler(this, InBandClose::kType);
    // The local stream host listens only while an offer of ours waits for
    // it (StartStreamHost, StopStreamHostWhenIdle).
}

bool FTHandler::StartStreamHost()
{
    if (m_server)
        return true;
    if (!m_serverEnabled || !m_profile || !m_glooxClient)
        return false;
    Log(QStringLiteral("Starting local SOCKS5Bytestream server..."));
    // One address, the one the offer names: nothing listens anywhere else.
    const QString address = ChooseStreamHostAddresses().value(0);
    if (address.isEmpty()) {
        Log(QStringLiteral("Failed to start local SOCKS5Bytestream"));
        return false;
    }
    int port = 0;
    for (int attempt = 0; attempt < kServerAttempts && !m_server; ++attempt) {
        port = kFirstPort + int(QRandomGenerator::global()->bounded(kPortRange));
        auto *server = new StreamHostServer(m_glooxClient->logInstance(), port, address.toStdString());
        if (server->Listen() == gloox::ConnNoError)
            m_server = server;
        else
            delete server;
    }
    if (!m_server) {
        Log(QStringLiteral("Failed to start local SOCKS5Bytestream"));
        return false;
    }
    Log(QStringLiteral("Started local SOCKS5Bytestream on port: %1").arg(port));
    m_profile->registerSOCKS5BytestreamServer(m_server);
    Log(QStringLiteral("Adding stream host: %1").arg(address));
    m_profile->setStreamHosts(gloox::StreamHostList{gloox::StreamHost{m_self, address.toStdString(), port}});
    QVariantMap host;
    host.insert(QStringLiteral("jid"), FromUtf8(m_self.full()));
    host.insert(QStringLiteral("ip"), address);
    host.insert(QStringLiteral("port"), port);
    m_streamHostDescription = QString::fromLatin1(json_serialize(QVariantList{host}).toBase64());
    return true;
}

void FTHandler::StopStreamHost()
{
    if (!m_server)
        return;
    if (m_profile) {
        m_profile->removeSOCKS5BytestreamServer();
        m_profile->setStreamHosts(gloox::StreamHostList());
    }
    m_server->stop();
    delete m_server;
    m_server = nullptr;
    m_streamHostDescription.clear();
}

bool FTHandler::StreamHostNeeded() const
{
    // An offer of ours that may still go over SOCKS5 and has no open stream yet.
    for (const FTSession *session : m_sessions) {
        if (session->IsSender() && !session->IsIBBStream() && !session->IsFinished()
            && !session->IsSchedulledForDispose() && !session->IsConnected())
            return true;
    }
    return false;
}

void FTHandler::cleanup()
{
    const QStringList sids = m_sessions.keys();
    for (const QString &sid : sids)
        RemoveFTSession(sid);
    m_sessions.clear();
    StopStreamHost();
    if (m_glooxClient) {
        m_glooxClient->removeIqHandler(this, InBandClose::kType);
        m_glooxClient->removeStanzaExtension(InBandClose::kType);
    }
    m_closedInBand.clear();
    m_profileRequests.clear();
    delete m_profile;
    m_profile = nullptr;
    delete m_s5bManager;
    m_s5bManager = nullptr;
    delete m_siManager;
    m_siManager = nullptr;
    m_glooxClient = nullptr;
    m_streamHostDescription.clear();
}

QString FTHandler::sendFile(const QString &to, const QString &file, long size)
{
    if (!m_profile)
        return QString();
    const int methods = StartStreamHost() && !m_streamHostDescription.isEmpty() ? int(gloox::SIProfileFT::FTTypeAll)
                                                                                 : kInBandOnly;
    const QString name = QFileInfo(file).fileName();
    const QString hash = GetMD5Hash(file);
    if (!hash.isEmpty())
        Log(QStringLiteral("MD5 hash for file %1: %2").arg(name, hash));
    else
        Log(QStringLiteral("Failed to calculate MD5 hash for file %1").arg(name));
    const gloox::JID address = m_client->getJID(to, QString::fromLatin1(kResource));
    const QString sid = FromUtf8(RequestFT(address, Utf8(name), size, hash.toStdString(),
                                           m_streamHostDescription.toStdString(),
                                           name.toUtf8().toBase64().toStdString(), methods, std::string()));
    if (sid.isEmpty())
        return sid;
    auto *session = new FTSession(sid, address, file, size, hash, true, this);
    if (methods == kInBandOnly)
        session->SetIBBStream();
    m_sessions.insert(sid, session);
    return sid;
}

void FTHandler::acceptFile(const QString &sid)
{
    FTSession *session = m_sessions.value(sid);
    if (!session || !m_profile || session->IsSender() || session->IsSchedulledForDispose())
        return;
    // Answered once: a second accept of the same offer sends nothing more.
    if (session->IsAccepted())
        return;
    // The file is made only now that the user has accepted the offer, and
    // only when the folder has room for what was announced.
    const qint64 room = FreeDownloadSpace();
    QString refusal;
    if (room >= 0 && session->GetSize() > room) {
        Log(QStringLiteral("No room for offered file %1 (%2 bytes, %3 free)")
                .arg(session->GetFileName())
                .arg(session->GetSize())
                .arg(room));
        refusal = tr("There is not enough free space in the download folder for \"%1\".").arg(session->GetFileName());
    } else if (!session->OpenForWriting()) {
        refusal = session->GetUIErrorMessage();
    }
    if (session->IsAccepted()) {
        session->MarkActive();
        AnswerRequests(session, true);
        return;
    }
    if (!refusal.isEmpty())
        emit displayUIErrorMessage(refusal);
    AnswerRequests(session, false);
    RemoveFTSession(sid);
    emit error(sid);
}

void FTHandler::AnswerRequests(FTSession *session, bool accept)
{
    QStringList requests = session->TakeRequests();
    if (requests.isEmpty() || !m_profile || !m_siManager)
        return;
    const gloox::JID remote = session->GetRemote();
    const std::string sid = Utf8(session->GetSID());
    const std::string newest = Utf8(requests.takeLast());
    for (const QString &earlier : qAsConst(requests))
        m_siManager->declineSI(remote, Utf8(earlier), gloox::SIManager::RequestRejected);
    BindRequest(remote, sid, newest);
    if (accept) {
        m_profile->acceptFT(remote, sid,
                            session->IsIBBStream() ? gloox::SIProfileFT::FTTypeIBB : gloox::SIProfileFT::FTTypeS5B,
                            gloox::JID());
        return;
    }
    m_profile->declineFT(remote, sid, gloox::SIManager::RequestRejected);
    m_profileRequests.remove(session->GetSID());
}

void FTHandler::DeclineOffer(const gloox::JID &to, const std::string &sid, int reason)
{
    // The profile answers the request it saw last for the stream id: this one.
    m_profile->declineFT(to, sid, gloox::SIManager::SIError(reason));
    m_profileRequests.remove(FromUtf8(sid));
}

void FTHandler::BindRequest(const gloox::JID &from, const std::string &sid, const std::string &id)
{
    const QString key = FromUtf8(sid);
    if (m_profileRequests.contains(key) && m_profileRequests.value(key) == id)
        return;
    // Another request with that stream id came since: the profile is shown
    // this one again (with nothing but the stream id, and not as an offer).
    const gloox::SIManager::SI si(new gloox::Tag("file", gloox::XMLNS, gloox::XMLNS_SI_FT), nullptr, sid,
                                  std::string(), gloox::XMLNS_SI_FT);
    m_replaying = true;
    m_profile->handleSIRequest(from, m_self, id, si);
    m_replaying = false;
    m_profileRequests.insert(key, id);
}

void FTHandler::handleSIRequest(const gloox::JID &from, const gloox::JID &to, const std::string &id,
                                const gloox::SIManager::SI &si)
{
    if (!m_profile)
        return;
    m_profileRequests.insert(FromUtf8(si.id()), id);
    m_requestId = id;
    m_profile->handleSIRequest(from, to, id, si);
    m_requestId.clear();
}

qint64 FTHandler::FreeDownloadSpace() const
{
    QStorageInfo storage(JabberClient::GetDownloadFolder());
    storage.refresh();
    if (!storage.isValid() || !storage.isReady())
        return -1;
    // Room the accepted transfers will still take is not free for another.
    qint64 promised = 0;
    for (const FTSession *session : m_sessions) {
        if (session->IsAccepted() && !session->IsFinished() && !session->IsSchedulledForDispose())
            promised += qMax<qint64>(0, session->GetSize() - session->GetProgressInBytes());
    }
    return qMax<qint64>(0, storage.bytesAvailable() - promised);
}

void FTHandler::rejectFile(const QString &sid)
{
    FTSession *session = m_sessions.value(sid);
    if (!session)
        return;
    // Only requests still without an answer get the refusal.
    if (!session->IsSender())
        AnswerRequests(session, false);
    // An offer ended without being accepted (by the user, or by the chat
    // window for a sender it shows offline) frees no place of its sender's
    // before its time: the sender cannot make offers without end.
    if (!session->IsSender() && !session->IsAccepted() && !session->IsSchedulledForDispose()) {
        QList<QDeadlineTimer> &held = m_heldPlaces[FromUtf8(session->GetRemote().bare())];
        held << QDeadlineTimer(qMax<qint64>(0, m_offerLimitMs - session->OfferAgeMs()));
        while (held.size() > kMaxPendingOffersPerSender)
            held.removeFirst();
    }
    RemoveFTSession(sid);
}

int FTHandler::HeldPlaces(const QString &sender)
{
    auto it = m_heldPlaces.find(sender);
    if (it == m_heldPlaces.end())
        return 0;
    QList<QDeadlineTimer> &held = it.value();
    held.erase(std::remove_if(held.begin(), held.end(), [](const QDeadlineTimer &place) { return place.hasExpired(); }),
               held.end());
    if (held.isEmpty()) {
        m_heldPlaces.erase(it);
        return 0;
    }
    return held.size();
}

void FTHandler::RemoveFTSession(const QString &sid)
{
    FTSession *session = m_sessions.value(sid);
    if (!session)
        return;
    if (gloox::Bytestream *bs = session->GetByteStream()) {
        Log(QString::fromLatin1(bs->type() == gloox::Bytestream::IBB ? "Disposed IBB bytestream: %1"
                                                                     : "Disposed S5B bytestream: %1")
                .arg(sid));
        session->SetByteStream(nullptr);
        if (m_profile)
            m_profile->dispose(bs);
        m_profileRequests.remove(sid);
    }
    m_sessions.remove(sid);
    delete session;
    Log(QStringLiteral("Removed FT session: %1. Total sessions now: %2").arg(sid).arg(m_sessions.size()));
}

void FTHandler::processFT()
{
    if (m_server) {
        const gloox::ConnectionError result = m_server->Poll();
        if (result != gloox::ConnNoError) {
            Log(QStringLiteral("SOCKS5BytestreamServer stopped: %1").arg(int(result)));
            StopStreamHost();
        } else if (!StreamHostNeeded()) {
            Log(QStringLiteral("No offer waits for the local SOCKS5Bytestream server: stopped"));
            StopStreamHost();
        }
    }
    if (m_sessions.isEmpty())
        return;
    const QStringList sids = m_sessions.keys();
    for (const QString &sid : sids) {
        FTSession *session = m_sessions.value(sid);
        if (session && session->IsSchedulledForDispose())
            RemoveFTSession(sid);
    }
    const QStringList remaining = m_sessions.keys();
    for (const QString &sid : remaining) {
        FTSession *session = m_sessions.value(sid);
        if (!session)
            continue;
        if (session->GetProbe())
            PollProbe(session);
        gloox::Bytestream *bs = session->GetByteStream();
        const int limit = bs && session->IsSender() && bs->type() == gloox::Bytestream::S5B ? kSocks5SendRounds : 1;
        const bool wasConnected = session->IsConnected();
        // An offer the user left unanswered ends, declined to its sender.
        if (!session->IsSender() && !session->IsAccepted() && !session->IsSchedulledForDispose()
            && session->OfferAgeMs() > m_offerLimitMs) {
            Log(QStringLiteral("Offer not answered for %1 s, declined: %2").arg(m_offerLimitMs / 1000).arg(sid));
            AnswerRequests(session, false);
            session->ScheduleForDispose();
            emit offerExpired(sid);
            emit error(sid);
            continue;
        }
        // A transfer under way (accepted here, or connected on the sending
        // side) that moves no data for too long has failed.
        if ((session->IsAccepted() || (session->IsSender() && bs)) && !session->IsFinished()
            && !session->IsSchedulledForDispose() && session->IdleMs() > m_idleLimitMs) {
            Log(QStringLiteral("No data for %1 s, transfer failed: %2").arg(m_idleLimitMs / 1000).arg(sid));
            session->Fail(tr("No data came for \"%1\" for %2 seconds. The transfer was stopped.")
                              .arg(session->GetFileName())
                              .arg(m_idleLimitMs / 1000));
        }
        for (int round = 0; round < limit; ++round) {
            const bool ok = session->process();
            // gloox may have closed and handed back the stream within process.
            session = m_sessions.value(sid);
            if (!session)
                break;
            if (wasConnected)
                emit progress(sid, session->GetProgress(), session->GetProgressInBytes());
            if (ok && !session->IsFinished())
                continue;
            if (!session->IsSchedulledForDispose()) {
                const QString text = session->GetUIErrorMessage();
                if (!text.isEmpty())
                    emit displayUIErrorMessage(text);
                gloox::Bytestream *stream = session->GetByteStream();
                // A SOCKS5 stream that never opened reports no close of its own.
                if (stream && (stream->type() != gloox::Bytestream::S5B || stream->isOpen()))
                    CloseStream(session, stream);
                else if (session->IsFailed())
                    emit error(sid);
                session->ScheduleForDispose();
            }
            break;
        }
    }
}

bool FTHandler::TellRefusal(const gloox::JID &from)
{
    QElapsedTimer &told = m_refusalsTold[FromUtf8(from.bare())];
    if (told.isValid() && told.elapsed() < kRefusalNoticeGapMs)
        return false;
    told.start();
    return true;
}

void FTHandler::CloseStream(FTSession *session, gloox::Bytestream *stream)
{
    if (stream->type() != gloox::Bytestream::IBB || session->IsSender() || !m_glooxClient) {
        stream->close(); // gloox reports the close (handleBytestreamClose)
        return;
    }
    const QString sid = session->GetSID();
    // The sender's own close may still come after this one: it is answered.
    m_closedInBand << FromUtf8(session->GetRemote().full()) + QLatin1Char('|') + sid;
    while (m_closedInBand.size() > kClosedInBandKept)
        m_closedInBand.removeFirst();
    if (stream->isOpen()) {
        gloox::IQ close(gloox::IQ::Set, session->GetRemote(), m_glooxClient->getID());
        close.addExtension(new InBandClose(Utf8(sid)));
        m_glooxClient->send(close);
        Log(QStringLiteral("In-band stream closed towards its sender: %1").arg(sid));
    }
    // Closed for gloox as well, so that it sends no close of its own when
    // the stream is disposed of.
    stream->*StreamOpenFlag::Member() = false;
    StreamEnded(stream, true);
}

void FTHandler::ReadOfferLimit()
{
    const int offerSeconds =
        GetSettingsValue(QStringLiteral("file_transfer_offer_seconds"), kDefaultOfferSeconds).toInt();
    m_offerLimitMs = qint64(offerSeconds > 0 ? offerSeconds : kDefaultOfferSeconds) * 1000;
}

void FTHandler::handleFTRequest(const gloox::JID &from, const gloox::JID &, const std::string &sid,
                                const std::string &name, long size, const std::string &hash,
                                const std::string &date, const std::string &, const std::string &desc, int stypes)
{
    const QString id = FromUtf8(sid);
    if (!m_profile || m_replaying)
        return;
    // A changed limit holds from the next offer on.
    ReadOfferLimit();
    const std::string request = m_requestId;
    // Offers are taken only from users of the company's chat domain.
    if (!m_client->IsCompanyAddress(from)) {
        Log(QStringLiteral("File offer from outside the company refused: %1").arg(FromUtf8(from.full())));
        if (m_sessions.contains(id))
            m_siManager->declineSI(from, request, gloox::SIManager::RequestRejected);
        else
            DeclineOffer(from, sid, gloox::SIManager::RequestRejected);
        return;
    }
    if (FTSession *session = m_sessions.value(id)) {
        // Another transfer has this stream id: the request is refused, and
        // the offer that has it keeps its own answer.
        if (session->GetRemote().full() != from.full() || session->IsSender() || session->IsSchedulledForDispose()) {
            Log(QStringLiteral("File offer with a stream id in use refused: %1 from %2").arg(id, FromUtf8(from.full())));
            m_siManager->declineSI(from, request, gloox::SIManager::RequestRejected);
            return;
        }
        // The in-band offer of a transfer the user accepted and whose SOCKS5
        // route failed here is taken at once; any other repeat of an offer
        // waits for (or already has) the user's own answer. The size and
        // the name stay those of the first offer.
        if (stypes & gloox::SIProfileFT::FTTypeIBB) {
            if (session->IsWaitingForInBandOffer() && session->IsAccepted()) {
                session->SetIBBStream();
                session->SetWaitingForInBandOffer(false);
                session->MarkActive();
                session->AddRequest(FromUtf8(request));
                AnswerRequests(session, true);
                return;
            }
            if (!session->IsAccepted() && stypes == kInBandOnly)
                session->SetIBBStream();
        }
        if (session->IsAccepted()) {
            // The transfer goes on under the request answered before.
            Log(QStringLiteral("Repeated offer %1 of an accepted transfer refused").arg(id));
            m_siManager->declineSI(from, request, gloox::SIManager::RequestRejected);
            return;
        }
        // The user's answer goes to this request; the earlier ones are
        // refused with it (a long row of repeats at once).
        const QString dropped = session->AddRequest(FromUtf8(request));
        if (!dropped.isEmpty())
            m_siManager->declineSI(from, Utf8(dropped), gloox::SIManager::RequestRejected);
        Log(QStringLiteral("Repeated offer %1 left to the user's answer").arg(id));
        return;
    }
    if (size < 0) {
        Log(QStringLiteral("File offer with a negative size refused: %1").arg(id));
        DeclineOffer(from, sid, gloox::SIManager::RequestRejected);
        return;
    }
    // Offers waiting for the user are few: from one sender and in all.
    int waiting = 0;
    int waitingFromSender = 0;
    QStringList pending;
    for (FTSession *other : qAsConst(m_sessions)) {
        if (other->IsSender())
            continue;
        pending << other->GetFileName();
        if (other->IsAccepted() || other->IsSchedulledForDispose())
            continue;
        ++waiting;
        if (other->GetRemote().bare() == from.bare())
            ++waitingFromSender;
    }
    waitingFromSender += HeldPlaces(FromUtf8(from.bare()));
    if (waitingFromSender >= kMaxPendingOffersPerSender || waiting >= kMaxPendingOffers) {
        Log(QStringLiteral("Too many file offers waiting for an answer, one refused: %1 from %2")
                .arg(id, FromUtf8(from.full())));
        DeclineOffer(from, sid, gloox::SIManager::RequestRejected);
        return;
    }
    const QString offered = OfferedName(name, date);
    // An offer larger than the download folder's free space is refused at
    // once, and the user told so.
    const qint64 room = FreeDownloadSpace();
    if (room >= 0 && qint64(size) > room) {
        Log(QStringLiteral("File offer larger than the free space refused: %1 (%2 bytes, %3 free)")
                .arg(id)
                .arg(qint64(size))
                .arg(room));
        DeclineOffer(from, sid, gloox::SIManager::RequestRejected);
        if (TellRefusal(from))
            emit fileOfferRefused(JabberClient::getExt(from), offered, RefusedNoSpace, qint64(size));
        return;
    }
    const QString local = LocalFileName(JabberClient::GetDownloadFolder(), offered, pending);
    if (local.isEmpty()) {
        Log(QStringLiteral("No usable local name for offered file %1").arg(offered));
        DeclineOffer(from, sid, gloox::SIManager::RequestRejected);
        return;
    }
    auto *session = new FTSession(id, from, local, size, FromUtf8(hash), false, this);
    session->AddRequest(FromUtf8(request));
    session->SetStreamHosts(FromUtf8(desc));
    if (stypes == kInBandOnly) {
        session->SetIBBStream();
    } else if (session->GetStreamHosts().isEmpty()) {
        // Clients of this program name their stream hosts in the
        // description; another client's offer is taken in-band when it
        // allows that, and refused, with a word to the user, when not.
        if (stypes & gloox::SIProfileFT::FTTypeIBB) {
            session->SetIBBStream();
        } else {
            Log(QStringLiteral("File offer without usable stream hosts refused: %1").arg(id));
            delete session;
            DeclineOffer(from, sid, gloox::SIManager::NoValidStreams);
            if (TellRefusal(from))
                emit fileOfferRefused(JabberClient::getExt(from), offered, RefusedNoMethod, qint64(size));
            return;
        }
    }
    m_sessions.insert(id, session);
    emit fileRequest(id, JabberClient::getExt(from), local, size);
}

void FTHandler::handleFTRequestError(const gloox::IQ &iq, const std::string &sid)
{
    const QString id = FromUtf8(sid);
    const gloox::Tag *tag = iq.tag();
    const std::string xml = tag ? tag->xml() : std::string();
    delete tag;
    if (xml.find("<error type='cancel'><forbidden xmlns") != std::string::npos) {
        RemoveFTSession(id);
        emit declined(id);
        return;
    }
    FTSession *session = m_sessions.value(id);
    if (!session)
        return;
    if (!session->IsSender() || session->IsIBBStream()) {
        RemoveFTSession(id);
        emit error(id);
        return;
    }
    session->SetIBBStream();
    RequestFT(session->GetRemote(), Utf8(session->GetFileName()), long(session->GetSize()), std::string(),
              std::string(), std::string(), kInBandOnly, sid);
}

std::string FTHandler::RequestFT(const gloox::JID &to, const std::string &name, long size, const std::string &hash,
                                 const std::string &desc, const std::string &date, int methods, const std::string &sid)
{
    if (size > 0 || name.empty() || size < 0)
        return m_profile->requestFT(to, name, size, hash, desc, date, std::string(), methods, gloox::JID(), sid);
    auto *file = new gloox::Tag("file", gloox::XMLNS, gloox::XMLNS_SI_FT);
    file->addAttribute("name", name);
    file->addAttribute("size", 0);
    if (!hash.empty())
        file->addAttribute("hash", hash);
    if (!date.empty())
        file->addAttribute("date", date);
    if (!desc.empty())
        new gloox::Tag(file, "desc", desc);
    auto *feature = new gloox::Tag("feature", gloox::XMLNS, gloox::XMLNS_FEATURE_NEG);
    gloox::DataForm form(gloox::TypeForm);
    gloox::DataFormField *field = form.addField(gloox::DataFormField::TypeListSingle, "stream-method");
    gloox::StringMultiMap options;
    if (methods & gloox::SIProfileFT::FTTypeS5B)
        options.insert(std::make_pair(std::string("s5b"), gloox::XMLNS_BYTESTREAMS));
    if (methods & gloox::SIProfileFT::FTTypeIBB)
        options.insert(std::make_pair(std::string("ibb"), gloox::XMLNS_IBB));
    field->setOptions(options);
    feature->addChild(form.tag());
    return m_siManager->requestSI(m_profile, to, gloox::XMLNS_SI_FT, file, feature, std::string(), gloox::JID(), sid);
}

void FTHandler::handleFTBytestream(gloox::Bytestream *bs)
{
    bs->registerBytestreamDataHandler(this);
    const QString sid = FromUtf8(bs->sid());
    FTSession *session = m_sessions.value(sid);
    if (!session) {
        Log(QStringLiteral("Warning: FT session not found: %1. Adding dummy, and schedulling for disposal...")
                .arg(sid));
        const bool ours = bs->initiator().full() == m_self.full();
        auto *placeholder = new FTSession(sid, ours ? bs->target() : bs->initiator(),
                                          QStringLiteral("dummy_file"), 0, QString(), ours, this, true);
        placeholder->SetByteStream(bs);
        placeholder->ScheduleForDispose();
        m_sessions.insert(sid, placeholder);
        return;
    }
    const bool inBand = bs->type() == gloox::Bytestream::IBB;
    Log(QStringLiteral("Received bytestream of type: %1").arg(QLatin1String(inBand ? "ibb" : "s5b")));
    session->SetByteStream(bs);
    session->MarkActive();
    if (!inBand && !session->IsSender()) {
        // The sender's hosts are tried without waiting; processFT looks at
        // them on every pass (PollProbe) while the chat goes on.
        Log(QStringLiteral("Validating stream hosts..."));
        const QList<gloox::StreamHost> hosts = session->GetStreamHosts();
        for (const gloox::StreamHost &host : hosts)
            Log(QStringLiteral("Trying candidate %1...").arg(QString::fromStdString(host.host)));
        session->StartProbe(kProbeTimeoutMs);
        PollProbe(session);
        return;
    }
    Log(QStringLiteral("Connecting..."));
    if (bs->connect()) {
        Log(inBand ? QStringLiteral("IBB sent request to remote entity.") : QStringLiteral("S5B connected to streamhost"));
        return;
    }
    Log(QStringLiteral("Failed bytestream connect()"));
    session->ScheduleForDispose();
    emit error(sid);
}

void FTHandler::PollProbe(FTSession *session)
{
    StreamHostProbe *probe = session->GetProbe();
    gloox::Bytestream *bs = session->GetByteStream();
    if (!probe || !bs || bs->type() != gloox::Bytestream::S5B)
        return;
    QStringList failed;
    const StreamHostProbe::State state = probe->Poll(&failed);
    for (const QString &address : qAsConst(failed))
        Log(QStringLiteral("Candidate failed: %1").arg(address));
    if (state == StreamHostProbe::Trying)
        return;
    if (state == StreamHostProbe::Failed) {
        session->EndProbe();
        Log(QStringLiteral("All candidates failed to respond."));
        AwaitInBand(session, bs);
        return;
    }
    const gloox::StreamHost host = probe->Host();
    Log(QStringLiteral("Candidate succeded: %1").arg(QString::fromStdString(host.host)));
    // The connection that answered carries the stream: gloox only speaks
    // SOCKS5 over it (no second connection, no wait).
    auto *connection = new PollingConnection(nullptr, m_glooxClient->logInstance(), host.host, host.port);
    connection->Adopt(probe->TakeSocket());
    session->EndProbe();
    auto *s5b = static_cast<gloox::SOCKS5Bytestream *>(bs);
    s5b->setConnectionImpl(connection);
    s5b->setStreamHosts(gloox::StreamHostList{host});
    Log(QStringLiteral("Connecting..."));
    session->MarkActive();
    if (bs->connect()) {
        Log(QStringLiteral("S5B connected to streamhost"));
        return;
    }
    Log(QStringLiteral("Failed bytestream connect()"));
    AwaitInBand(session, bs);
}

void FTHandler::AwaitInBand(FTSession *session, gloox::Bytestream *bs)
{
    Log(QStringLiteral("Cancelling S5B streamhost..."));
    session->SetByteStream(nullptr);
    session->SetWaitingForInBandOffer(true);
    if (m_s5bManager)
        m_s5bManager->rejectSOCKS5Bytestream(bs->sid(), gloox::StanzaErrorServiceUnavailable);
    if (m_profile)
        m_profile->dispose(bs);
    m_profileRequests.remove(session->GetSID());
}

void FTHandler::handleIncomingBytestreamRequest(const std::string &sid, const gloox::JID &from)
{
    const FTSession *session = m_sessions.value(FromUtf8(sid));
    // Only a transfer the user accepted over SOCKS5, from the sender of its
    // offer, and only once: nothing connects for an offer still waiting.
    if (!m_s5bManager)
        return;
    if (!session || session->IsSender() || !session->IsAccepted() || session->IsIBBStream()
        || session->IsSchedulledForDispose() || session->GetByteStream() || session->IsWaitingForInBandOffer()
        || session->GetRemote().full() != from.full()) {
        Log(QStringLiteral("Stream-host query refused (no transfer accepted for it): %1 from %2")
                .arg(FromUtf8(sid), FromUtf8(from.full())));
        m_s5bManager->rejectSOCKS5Bytestream(sid, gloox::StanzaErrorNotAcceptable);
        return;
    }
    m_s5bManager->acceptSOCKS5Bytestream(sid);
}

void FTHandler::handleIncomingBytestream(gloox::Bytestream *bs)
{
    handleFTBytestream(bs);
}

void FTHandler::handleOutgoingBytestream(gloox::Bytestream *bs)
{
    handleFTBytestream(bs);
}

void FTHandler::handleBytestreamError(const gloox::IQ &iq, const std::string &sid)
{
    handleFTRequestError(iq, sid);
}

void FTHandler::handleBytestreamData(gloox::Bytestream *bs, const std::string &data)
{
    FTSession *session = m_sessions.value(FromUtf8(bs->sid()));
    if (session)
        session->dataReceived(data);
    else if (m_profile)
        m_profile->cancel(bs);
}

void FTHandler::handleBytestreamOpen(gloox::Bytestream *bs)
{
    const QString sid = FromUtf8(bs->sid());
    Log(QStringLiteral("Bytestream opened: %1").arg(sid));
    FTSession *session = m_sessions.value(sid);
    if (!session)
        return;
    session->SetByteStream(bs);
    session->MarkActive();
    emit connected(sid, session->IsSender());
}

void FTHandler::handleBytestreamError(gloox::Bytestream *bs, const gloox::IQ &)
{
    Log(QStringLiteral("Bytestream error: %1").arg(FromUtf8(bs->sid())));
    StreamEnded(bs, false);
}

void FTHandler::handleBytestreamClose(gloox::Bytestream *bs)
{
    Log(QStringLiteral("Bytestream closed: %1").arg(FromUtf8(bs->sid())));
    StreamEnded(bs, true);
}

void FTHandler::StreamEnded(gloox::Bytestream *bs, bool closed)
{
    const QString sid = FromUtf8(bs->sid());
    FTSession *session = m_sessions.value(sid);
    if (!session || session->GetByteStream() != bs || session->IsSchedulledForDispose())
        return;
    Log(QStringLiteral("Closing FT session..."));
    // No data ever comes for an empty file: the sender's clean close
    // completes it.
    if (closed)
        session->CompleteEmptyTransfer();
    if (session->IsFinished()) {
        emit finished(sid, session->GetMd5CheckResult());
        if (!session->IsSender())
            emit fileReceived(sid, JabberClient::getExt(session->GetRemote()), session->GetPath());
    } else {
        emit error(sid);
    }
    session->ScheduleForDispose();
}

bool FTHandler::handleIq(const gloox::IQ &iq)
{
    const auto *close = iq.findExtension<InBandClose>(InBandClose::kType);
    if (!close || iq.subtype() != gloox::IQ::Set || !m_glooxClient)
        return false;
    const int at = m_closedInBand.indexOf(FromUtf8(iq.from().full()) + QLatin1Char('|') + FromUtf8(close->sid()));
    if (at < 0)
        return false;
    m_closedInBand.removeAt(at);
    Log(QStringLiteral("In-band close after our own answered: %1").arg(FromUtf8(close->sid())));
    gloox::IQ result(gloox::IQ::Result, iq.from(), iq.id());
    m_glooxClient->send(result);
    return true;
}

const std::string FTHandler::handleOOBRequestResult(const gloox::JID &, const gloox::JID &, const std::string &)
{
    return std::string();
}
