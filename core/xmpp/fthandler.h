#pragma once

// gloox
#include <gloox/bytestreamdatahandler.h>
#include <gloox/bytestreamhandler.h>
#include <gloox/iqhandler.h>
#include <gloox/jid.h>
#include <gloox/siprofilefthandler.h>
#include <gloox/siprofilehandler.h>

// Qt
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// std
#include <optional>
#include <string>

class FTSession;
class JabberClient;

namespace gloox {
class Client;
class SIManager;
class SIProfileFT;
class SOCKS5BytestreamManager;
} // namespace gloox

class StreamHostServer;

/// File transfer of one XMPP connection: offers (stream initiation with the
/// file-transfer profile), the local SOCKS5 stream host, in-band fall-back and
/// the sessions. Lives in the XMPP thread; the chat windows call its slots
/// queued and follow its signals.
class FTHandler final : public QObject,
                        public gloox::SIProfileFTHandler,
                        public gloox::BytestreamDataHandler,
                        public gloox::BytestreamHandler,
                        public gloox::SIProfileHandler,
                        public gloox::IqHandler
{
    Q_OBJECT

public:
    /// Offers waiting for the user's answer: at most this many from one
    /// sender, and in all; a further offer is refused to its sender. An
    /// offer declined or cancelled unaccepted keeps its place among its
    /// sender's until it would have ended unanswered.
    static constexpr int kMaxPendingOffersPerSender = 20;
    static constexpr int kMaxPendingOffers = 50;
    /// A transfer with no data for this long (the setting
    /// "file_transfer_idle_seconds") ends as failed.
    static constexpr int kDefaultIdleSeconds = 60;
    /// An offer the user has not answered for this long (the setting
    /// "file_transfer_offer_seconds", read again at each offer) ends,
    /// declined to its sender: offerExpired, then error.
    static constexpr int kDefaultOfferSeconds = 600;
    /// Why an offer was refused without asking the user (fileOfferRefused).
    enum RefusalReason : int {
        /// The sender offers only SOCKS5 over stream hosts this program does
        /// not connect to (it takes them only from its own clients' offers).
        RefusedNoMethod = 0,
        /// The announced size is more than the download folder has free.
        RefusedNoSpace = 1,
    };

    FTHandler(JabberClient *client, QObject *parent = nullptr);
    ~FTHandler() override;

    /// Makes the profile; called at the start of every run, before
    /// connecting. The local SOCKS5 stream host is started by an offer and
    /// stopped once no offer of ours waits for it.
    void init(const gloox::JID &self, gloox::Client *client);
    /// One processing pass, after every pass of the receive loop.
    void processFT();
    /// Removes every session and stops the stream host; called when the loop ends.
    void cleanup();
    Q_INVOKABLE int GetFTSessionCount() const { return m_sessions.size(); }
    /// True while transfers or the stream host need processFT at a steady
    /// pace (their streams are polled, not watched).
    bool NeedsPolling() const { return !m_sessions.isEmpty() || m_server; }

    /// The file's MD5 as 32 lower-case hexadecimal digits; empty when the file
    /// cannot be opened.
    static QString GetMD5Hash(const QString &path);
    /// The local name a received file gets in the folder: the offered name's
    /// last path component, numbered ("%1-%2.%3", "%1-%2") while taken by an
    /// existing file or a name in taken. Empty when the offered name is no
    /// usable file name ("." or "..", a control character, more than 255
    /// bytes) or all 19 alternatives are taken.
    static QString LocalFileName(const QString &folder, const QString &offered, const QStringList &taken = {});
    /// The name an offer gives: the Base64-decoded date field (how peers of
    /// this program send it) when not empty, else the name field.
    static QString OfferedName(const std::string &name, const std::string &date);

    /// The addresses to offer as stream hosts instead of the ones this
    /// machine's interfaces give (unset: automatic). Set while the thread
    /// does not run.
    void SetStreamHostAddresses(const std::optional<QStringList> &addresses) { m_hostAddresses = addresses; }
    /// Without the local SOCKS5 server (as when it cannot listen) every offer
    /// goes in-band only. Set while the thread does not run.
    void SetLocalStreamHostEnabled(bool enabled) { m_serverEnabled = enabled; }

    JabberClient *client() const { return m_client; }

public slots:
    /// Offers the file to the extension; returns the sid (empty when none).
    QString sendFile(const QString &to, const QString &file, long size);
    void acceptFile(const QString &sid);
    /// Declines an offer, or cancels a transfer of this side.
    void rejectFile(const QString &sid);

signals:
    void fileRequest(QString sid, QString ext, QString file, long size);
    void declined(QString sid);
    void error(QString sid);
    /// An offer the user left unanswered ended (error follows).
    void offerExpired(QString sid);
    void finished(QString sid, bool bMD5Check);
    void connected(QString sid, bool bSender);
    void progress(QString sid, int progress, long bytes);
    void displayUIErrorMessage(QString text);
    /// An offer refused without asking the user, for the reason given
    /// (RefusalReason); size is the announced size.
    void fileOfferRefused(QString ext, QString file, int reason, qint64 size);
    /// A file offered by ext arrived whole (after finished): its full path.
    void fileReceived(QString sid, QString ext, QString path);

protected:
    // gloox::SIProfileFTHandler
    void handleFTRequest(const gloox::JID &from, const gloox::JID &to, const std::string &sid,
                         const std::string &name, long size, const std::string &hash, const std::string &date,
                         const std::string &mimetype, const std::string &desc, int stypes) override;
    void handleFTRequestError(const gloox::IQ &iq, const std::string &sid) override;
    void handleFTBytestream(gloox::Bytestream *bs) override;
    // gloox::BytestreamDataHandler
    void handleBytestreamData(gloox::Bytestream *bs, const std::string &data) override;
    void handleBytestreamError(gloox::Bytestream *bs, const gloox::IQ &iq) override;
    void handleBytestreamOpen(gloox::Bytestream *bs) override;
    void handleBytestreamClose(gloox::Bytestream *bs) override;
    // gloox::SIProfileFTHandler
    const std::string handleOOBRequestResult(const gloox::JID &from, const gloox::JID &to,
                                             const std::string &sid) override;
    // gloox::BytestreamHandler: the SOCKS5 bytestreams. A sender's
    // stream-host query is taken only for a transfer the user accepted over
    // SOCKS5; any other is refused without connecting anywhere.
    void handleIncomingBytestreamRequest(const std::string &sid, const gloox::JID &from) override;
    void handleIncomingBytestream(gloox::Bytestream *bs) override;
    void handleOutgoingBytestream(gloox::Bytestream *bs) override;
    void handleBytestreamError(const gloox::IQ &iq, const std::string &sid) override;
    // gloox::SIProfileHandler: every file offer passes here on its way to
    // the profile, so that each request is known by its own id.
    void handleSIRequest(const gloox::JID &from, const gloox::JID &to, const std::string &id,
                         const gloox::SIManager::SI &si) override;
    // gloox::IqHandler: the in-band closes of streams this side closed first
    bool handleIq(const gloox::IQ &iq) override;
    void handleIqID(const gloox::IQ &, int) override {}

private:
    void RemoveFTSession(const QString &sid);
    /// One look at a receiving session's stream-host probe: a host that
    /// answered takes the SOCKS5 stream, none answering means in-band.
    void PollProbe(FTSession *session);
    /// The receiving side's SOCKS5 route failed: the stream is refused to
    /// the sender, whose in-band offer of the same transfer is awaited.
    void AwaitInBand(FTSession *session, gloox::Bytestream *bs);
    /// Answers every request of the offer still unanswered: the newest with
    /// the acceptance (in-band when the session is marked so) or the
    /// refusal, the earlier ones, which it replaced, with a refusal.
    void AnswerRequests(FTSession *session, bool accept);
    /// Refuses an offer that got no session, through the profile.
    void DeclineOffer(const gloox::JID &to, const std::string &sid, int reason);
    /// Makes the profile answer the request of that id for the stream id:
    /// it keeps one request per stream id, the last one it saw.
    void BindRequest(const gloox::JID &from, const std::string &sid, const std::string &id);
    /// Ends this side of the session's stream. A received in-band stream is
    /// closed towards its sender (gloox would address the close to this
    /// side's own address) and reported as gloox reports a close.
    void CloseStream(FTSession *session, gloox::Bytestream *stream);
    /// Free bytes in the download folder, less what the accepted transfers
    /// still have to write there; -1 when unknown.
    qint64 FreeDownloadSpace() const;
    /// "sender's full address|sid" of in-band streams this side closed on
    /// receiving the whole file, newest last (a few): the sender's own close
    /// that may still come is answered.
    QStringList m_closedInBand;
    /// Whether the user may hear of another refused offer from this sender:
    /// a flood of refused offers is told once in a while, not each time.
    bool TellRefusal(const gloox::JID &from);
    QHash<QString, QElapsedTimer> m_refusalsTold;
    /// The places among their sender's (bare address) that declined or
    /// cancelled offers keep, each until its deadline.
    QHash<QString, QList<QDeadlineTimer>> m_heldPlaces;
    int HeldPlaces(const QString &sender);
    /// Starts the stream host on the first address an offer would name (a
    /// random port of 6000 to 9999); false when there is none (in-band only).
    bool StartStreamHost();
    void StopStreamHost();
    bool StreamHostNeeded() const;
    void Log(const QString &text);
    QStringList ChooseStreamHostAddresses() const;
    void StreamEnded(gloox::Bytestream *bs, bool closed);
    /// An offer through the profile; an empty file, which the profile refuses
    /// to offer, goes out as the same request through the stream-initiation
    /// manager.
    std::string RequestFT(const gloox::JID &to, const std::string &name, long size, const std::string &hash,
                          const std::string &desc, const std::string &date, int methods, const std::string &sid);

    JabberClient *m_client = nullptr;
    gloox::SIManager *m_siManager = nullptr;
    gloox::SIProfileFT *m_profile = nullptr;
    gloox::SOCKS5BytestreamManager *m_s5bManager = nullptr;
    /// The id of the offer being handled (handleSIRequest), and the request
    /// the profile would answer for each stream id.
    std::string m_requestId;
    QHash<QString, std::string> m_profileRequests;
    /// A request replayed to the profile (BindRequest): not a new offer.
    bool m_replaying = false;
    gloox::Client *m_glooxClient = nullptr;
    StreamHostServer *m_server = nullptr;
    gloox::JID m_self;
    QString m_streamHostDescription;
    QHash<QString, FTSession *> m_sessions;
    std::optional<QStringList> m_hostAddresses;
    bool m_serverEnabled = true;
    qint64 m_idleLimitMs = kDefaultIdleSeconds * 1000LL;
    qint64 m_offerLimitMs = kDefaultOfferSeconds * 1000LL;
    /// Takes the offer limit from the settings.
    void ReadOfferLimit();
};
