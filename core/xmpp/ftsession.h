#pragma once

// gloox
#include <gloox/jid.h>
#include <gloox/socks5bytestream.h>

// Qt
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

// std
#include <memory>
#include <string>

class JabberClient;
class QFile;
class StreamHostProbe;

namespace gloox {
class Bytestream;
} // namespace gloox

/// One file transfer as one side sees it: the local file, the announced size,
/// the bytes moved, the bytestream and the outcome. Made, driven and deleted
/// by FTHandler in the XMPP thread only.
class FTSession final : public QObject
{
    Q_OBJECT

public:
    /// file is the full path when sending and the bare local name (in the
    /// download folder) when receiving. The sending side opens its file at
    /// once; the receiving side makes its file only when the user accepts
    /// (OpenForWriting). A placeholder opens no file at all.
    FTSession(const QString &sid, const gloox::JID &remote, const QString &file, long size, const QString &md5,
              bool sender, QObject *parent, bool placeholder = false);
    /// Deletes a received file that got no byte, unless the transfer
    /// completed (a zero-byte file that arrived stays).
    ~FTSession() override;

    /// Receiving side: creates the file in the download folder for writing;
    /// never replaces a file that appeared there since the offer. The
    /// user's accept: from here on the session counts as accepted.
    bool OpenForWriting();
    /// Receiving side: the user accepted the offer (its file is made).
    bool IsAccepted() const { return !m_sender && m_file && m_openTried; }
    /// Receiving side: the requests (iq ids) of this offer still without an
    /// answer, oldest first; the oldest is dropped from a longer list and
    /// returned, for its refusal at once.
    static constexpr int kMaxRequests = 4;
    QString AddRequest(const QString &id);
    QStringList TakeRequests();
    /// Receiving side: the SOCKS5 route of the accepted offer failed and
    /// the sender's in-band offer of the same transfer is awaited.
    void SetWaitingForInBandOffer(bool waiting) { m_waitingForInBand = waiting; }
    bool IsWaitingForInBandOffer() const { return m_waitingForInBand; }

    /// One processing round; false means the session has failed.
    bool process();
    void dataReceived(const std::string &data);
    /// Completes a receiving transfer whose announced size is 0 when its
    /// bytestream closes cleanly: no data will ever arrive for it.
    void CompleteEmptyTransfer();

    /// Replaces the stream hosts with those of an offer's description (the
    /// first StreamHostProbe::kMaxHosts of them).
    void SetStreamHosts(const QString &description);
    QList<gloox::StreamHost> GetStreamHosts() const { return m_streamHosts; }
    /// Receiving side: starts reaching the stream hosts without waiting
    /// (the stream's data is not read meanwhile).
    void StartProbe(int timeoutMs);
    StreamHostProbe *GetProbe() const { return m_probe.get(); }
    void EndProbe();

    int GetProgress() const;
    long GetProgressInBytes() const;
    /// Milliseconds since data last moved (or since the transfer was
    /// accepted or connected, when none has yet).
    qint64 IdleMs() const { return m_lastActivity.isValid() ? m_lastActivity.elapsed() : 0; }
    /// Milliseconds since the offer was made or received.
    qint64 OfferAgeMs() const { return m_offered.elapsed(); }
    /// Starts (or restarts) the idle clock: the user accepted, or the stream opened.
    void MarkActive() { m_lastActivity.start(); }
    /// Ends the transfer as failed (the peer stalled or misbehaved); the
    /// next processing round reports the failure.
    void Fail(const QString &uiText);
    /// The UI error text, handed out once.
    QString GetUIErrorMessage();
    bool IsConnected() const;

    void SetByteStream(gloox::Bytestream *bytestream) { m_bytestream = bytestream; }
    gloox::Bytestream *GetByteStream() const { return m_bytestream; }
    void SetIBBStream() { m_inBand = true; }
    bool IsIBBStream() const { return m_inBand; }
    void ScheduleForDispose() { m_dispose = true; }
    bool IsSchedulledForDispose() const { return m_dispose; }

    QString GetSID() const { return m_sid; }
    gloox::JID GetRemote() const { return m_remote; }
    QString GetFileName() const { return m_fileName; }
    QString GetPath() const { return m_path; }
    qint64 GetSize() const { return m_size; }
    bool IsSender() const { return m_sender; }
    bool IsFinished() const { return m_finished; }
    /// Ended by this side's own check (Fail).
    bool IsFailed() const { return m_failed; }
    bool GetMd5CheckResult() const { return m_md5Check; }

private:
    void Log(const QString &text);
    bool OpenFile(bool forWriting);

    QString m_fileName;
    qint64 m_size = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
    QString m_sid;
    gloox::Bytestream *m_bytestream = nullptr;
    gloox::JID m_remote;
    bool m_sender = false;
    bool m_inBand = false;
    bool m_finished = false;
    bool m_md5Check = true;
    bool m_dispose = false;
    bool m_openTried = false;
    bool m_waitingForInBand = false;
    /// The transfer failed on this side's own check (more data than
    /// announced, no data for too long).
    bool m_failed = false;
    QElapsedTimer m_lastActivity;
    QElapsedTimer m_offered;
    QString m_path;
    QString m_expectedMD5;
    QString m_uiErrorText;
    QFile *m_file = nullptr;
    QList<gloox::StreamHost> m_streamHosts;
    QStringList m_requests;
    std::unique_ptr<StreamHostProbe> m_probe;
    JabberClient *m_client = nullptr;
};
