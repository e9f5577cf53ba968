#include "core/xmpp/ftsession.h"

#include "core/base/json.h"
#include "core/base/texthelpers.h"
#include "core/qnproxy/server.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/streamhostconnection.h"
#include "core/xmpp/streamhostprobe.h"

// gloox
#include <gloox/bytestream.h>
#include <gloox/connectiontcpbase.h>
#include <gloox/socks5bytestream.h>

// POSIX
#include <poll.h>

// Qt
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kChunkSize = 4096;
constexpr int kReceivePolls = 500;
constexpr int kReceiveWaitUs = 100;
constexpr int kSendPollUs = 1;

/// Whether a SOCKS5 stream's connection can take more data now. gloox
/// sends blocking: a block written to a partner that stopped reading would
/// hold the chat thread until the partner reads again.
bool CanSend(gloox::Bytestream *stream)
{
    if (stream->type() != gloox::Bytestream::S5B)
        return true;
    gloox::ConnectionBase *connection = static_cast<gloox::SOCKS5Bytestream *>(stream)->connectionImpl();
    int socket = -1;
    if (auto *served = dynamic_cast<StreamHostConnection *>(connection))
        socket = served->Socket();
    else if (auto *tcp = dynamic_cast<gloox::ConnectionTCPBase *>(connection))
        socket = tcp->socket();
    if (socket < 0)
        return true;
    pollfd entry{};
    entry.fd = socket;
    entry.events = POLLOUT;
    return ::poll(&entry, 1, 0) > 0;
}

} // namespace

FTSession::FTSession(const QString &sid, const gloox::JID &remote, const QString &file, long size, const QString &md5,
                     bool sender, QObject *parent, bool placeholder)
    : QObject(parent)
    , m_size(size)
    , m_sid(sid)
    , m_remote(remote)
    , m_sender(sender)
    , m_expectedMD5(md5)
{
    m_offered.start();
    auto *handler = qobject_cast<FTHandler *>(parent);
    m_client = handler ? handler->client() : (g_pServer ? g_pServer->jabberClient() : nullptr);
    if (sender) {
        m_fileName = QFileInfo(file).fileName();
        m_path = file;
    } else {
        m_fileName = file;
        m_path = JabberClient::GetDownloadFolder() + QLatin1Char('/') + file;
        if (!placeholder)
            Log(QStringLiteral("Received offer for file %1, MD5: %2").arg(m_fileName, m_expectedMD5));
    }
    if (placeholder) {
        m_path.clear();
        return;
    }
    if (sender)
        OpenFile(false);
}

FTSession::~FTSession()
{
    Log(QStringLiteral("Destroyed FT session: %1").arg(m_sid));
    // A refused offer or one that never got data leaves nothing behind; a
    // completed zero-byte file and a partly received one stay.
    if (!m_sender && m_file && !m_finished && m_file->size() == 0) {
        m_file->close();
        QFile::remove(m_path);
    }
}

bool FTSession::OpenForWriting()
{
    if (m_sender || m_path.isEmpty())
        return false;
    if (m_file && m_file->isOpen())
        return true;
    return OpenFile(true);
}

bool FTSession::OpenFile(bool forWriting)
{
    m_openTried = true;
    delete m_file;
    m_file = new QFile(m_path, this);
    // NewOnly: a file that appeared under the chosen name is never truncated.
    const bool opened = forWriting ? m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)
                                   : m_file->open(QIODevice::ReadOnly);
    if (opened) {
        Log(QStringLiteral("Opened file successfully for %1: %2")
                .arg(forWriting ? QStringLiteral("writing") : QStringLiteral("reading"), m_path));
        return true;
    }
    Log(QStringLiteral("Failed to open file: %1").arg(m_path));
    m_uiErrorText = tr("Failed to open file: %1").arg(m_path);
    // Only a file this session made may be removed later.
    delete m_file;
    m_file = nullptr;
    return false;
}

bool FTSession::process()
{
    // A receiving side waits for the user's answer without a file.
    if (!m_sender && !m_openTried)
        return true;
    if (m_failed || !m_file || !m_file->isOpen())
        return false;
    if (!m_sender) {
        if (m_probe)
            return true;
        for (int i = 0; i < kReceivePolls && !m_finished; ++i) {
            if (!m_bytestream)
                break;
            m_bytestream->recv(kReceiveWaitUs);
        }
        return true;
    }
    // The end is reached only over an open stream, so that the partner of
    // an empty file sees the stream open before it closes.
    if (!m_bytestream)
        return true;
    if (!m_bytestream->isOpen()) {
        m_bytestream->recv(kSendPollUs);
        return true;
    }
    // The offer announced the size: no more goes out, even when the file
    // has grown since (the receiver would refuse it).
    const qint64 left = m_size - m_bytesSent;
    if (m_file->atEnd() || left <= 0) {
        m_finished = true;
        return true;
    }
    // A partner that does not read gets nothing more (the transfer then
    // ends at the idle limit).
    if (!CanSend(m_bytestream)) {
        m_bytestream->recv(kSendPollUs);
        return true;
    }
    char buffer[kChunkSize];
    const qint64 read = m_file->read(buffer, qMin<qint64>(kChunkSize, left));
    if (read < 0)
        return false;
    if (read > 0) {
        m_bytesSent += read;
        m_lastActivity.start();
        if (!m_bytestream->send(std::string(buffer, size_t(read))))
            return false;
    }
    // Done as soon as the last byte is handed over: the receiver closes the
    // stream the moment it has everything, and that close may come in the
    // very next poll (a busy machine, an in-band close read together with
    // the last acknowledgement). Noticing the end only a round later made
    // such a complete transfer end in "error".
    if (m_file->atEnd() || m_bytesSent >= m_size)
        m_finished = true;
    m_bytestream->recv(kSendPollUs);
    return true;
}

void FTSession::dataReceived(const std::string &data)
{
    if (m_failed || !m_file || !m_file->isOpen() || m_finished)
        return;
    // Nothing beyond the announced size is written: a block that would
    // pass it ends the transfer, and the file keeps what came before.
    if (qint64(data.size()) > m_size - m_bytesReceived) {
        Log(QStringLiteral("More data than announced for %1 (%2 bytes): transfer stopped")
                .arg(m_fileName)
                .arg(m_size));
        Fail(tr("The sender of \"%1\" sent more data than it announced. The transfer was stopped.").arg(m_fileName));
        return;
    }
    m_lastActivity.start();
    if (m_file->write(data.data(), qint64(data.size())) != qint64(data.size()) || !m_file->flush()) {
        Log(QStringLiteral("Failed to write file: %1 (%2)").arg(m_path, m_file->errorString()));
        Fail(tr("\"%1\" could not be written to the download folder (%2). The transfer was stopped.")
                 .arg(m_fileName, m_file->errorString()));
        return;
    }
    m_bytesReceived += qint64(data.size());
    if (m_bytesReceived < m_size)
        return;
    if (m_size > 0 && !m_expectedMD5.isEmpty()) {
        const QString hash = FTHandler::GetMD5Hash(m_path);
        if (!hash.isEmpty()) {
            Log(QStringLiteral("MD5 hash for received file %1: %2").arg(m_fileName, hash));
            m_md5Check = hash == m_expectedMD5;
            Log(m_md5Check ? QStringLiteral("MD5 check successfull") : QStringLiteral("MD5 check failed"));
        } else {
            Log(QStringLiteral("Failed to calculate MD5 hash for received file %1").arg(m_fileName));
        }
    }
    m_finished = true;
}

void FTSession::Fail(const QString &uiText)
{
    if (m_failed || m_finished)
        return;
    m_failed = true;
    m_uiErrorText = uiText;
}

void FTSession::CompleteEmptyTransfer()
{
    if (!m_sender && m_size == 0)
        dataReceived(std::string());
}

void FTSession::SetStreamHosts(const QString &description)
{
    m_streamHosts.clear();
    bool ok = false;
    const QVariant parsed = json_parse(QByteArray::fromBase64(description.toLatin1()), &ok);
    if (!ok)
        return;
    const QVariantList hosts = parsed.toList();
    for (const QVariant &entry : hosts) {
        // Only a few are ever tried: the rest of a long list is not kept.
        if (m_streamHosts.size() >= StreamHostProbe::kMaxHosts)
            break;
        const QVariantMap map = entry.toMap();
        gloox::StreamHost host;
        host.jid = gloox::JID(map.value(QStringLiteral("jid")).toString().toUtf8().toStdString());
        host.host = map.value(QStringLiteral("ip")).toString().toStdString();
        host.port = map.value(QStringLiteral("port")).toInt();
        m_streamHosts.append(host);
    }
}

QString FTSession::AddRequest(const QString &id)
{
    m_requests << id;
    return m_requests.size() > kMaxRequests ? m_requests.takeFirst() : QString();
}

QStringList FTSession::TakeRequests()
{
    QStringList requests;
    requests.swap(m_requests);
    return requests;
}

void FTSession::StartProbe(int timeoutMs)
{
    m_probe = std::make_unique<StreamHostProbe>(m_streamHosts, timeoutMs);
}

void FTSession::EndProbe()
{
    m_probe.reset();
}

long FTSession::GetProgressInBytes() const
{
    return long(m_sender ? m_bytesSent : m_bytesReceived);
}

int FTSession::GetProgress() const
{
    if (m_size == 0)
        return 0;
    return int(GetProgressInBytes() * 100 / m_size);
}

QString FTSession::GetUIErrorMessage()
{
    QString text;
    text.swap(m_uiErrorText);
    return text;
}

bool FTSession::IsConnected() const
{
    return m_bytestream && m_bytestream->isOpen();
}

void FTSession::Log(const QString &text)
{
    // File names, hashes, stream ids and addresses come from the peer.
    if (m_client)
        m_client->Log(EscapeControlCharacters(text), -1);
}
