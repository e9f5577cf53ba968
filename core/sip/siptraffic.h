#pragma once

// Qt
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

/// What the SIP stack received, as its transport layer saw it: the address
/// each dialog's first INVITE really came from (the transport's remote end,
/// not what the request's headers claim) and the provisional answers an
/// INVITE got (180 Ringing or 183 Session Progress), and the final answers
/// to the dialog's INFO requests (the keys sent as SIP INFO). The stack tells it
/// through its record of every message it reads ("received [n] new bytes
/// from [udp://host:port]:" followed by the bytes); nothing else is parsed.
/// Process-wide and thread-safe: the stack may write its records from any of
/// its threads. Bounded: only the newest dialogs are kept.
class SipTraffic final
{
public:
    /// Where a request came from: "udp", "tcp" or "tls", the remote host as
    /// the transport names it (the address of a datagram, the host a
    /// connection was opened to) and the remote port.
    struct Source
    {
        QString transport;
        QString host;
        int port = 0;
        bool IsValid() const { return port > 0 && !host.isEmpty(); }
    };

    static SipTraffic &instance();

    /// Reads one record of the stack; records of any other kind are ignored.
    void Note(const char *record);
    /// Where a record's message went when it is a REGISTER the transport
    /// sent (its record of a message it sent); invalid for any other record.
    static Source RegisterDestination(const char *record);
    /// The source of the dialog's first INVITE (invalid when none was seen).
    Source InviteSource(const QString &sipCallId) const;
    /// The last provisional status (101-199) received for the dialog's INVITE, 0 when none.
    int ProvisionalStatus(const QString &sipCallId) const;
    /// The display name the answers to the dialog's INVITE gave the far end
    /// in their To (empty when none did).
    QString AnsweredName(const QString &sipCallId) const;
    /// The final answers (200-699) received to the dialog's INFO requests:
    /// how many arrived, and the status of the last one.
    struct InfoAnswers
    {
        int count = 0;
        int lastStatus = 0;
    };
    InfoAnswers InfoAnswersOf(const QString &sipCallId) const;
    /// The shortest registration a registrar granted (seconds, from the
    /// Expires of its 200 to a REGISTER or the expires of its Contact) among
    /// the registrations that have not run out yet; 0 when none.
    int ShortestRegistration() const;
    /// Whether a request the transport sent had this top Via branch and its
    /// answers may still come: for 32 s (a transaction's life) after it was
    /// last sent, for an INVITE until 32 s after its final answer arrived.
    bool IsOwnBranch(const QByteArray &branch) const;
    /// Forgets everything (tests).
    void Clear();

    /// Dialogs kept at most; the oldest goes first.
    static constexpr int kMaxDialogs = 256;
    /// Bytes of one record that are read at most (the headers that matter come first).
    static constexpr int kMaxRecordBytes = 8192;
    /// Characters of a display name that are kept.
    static constexpr int kMaxNameLength = 128;
    /// Branches of sent requests kept at most; the oldest goes first.
    static constexpr int kMaxBranches = 512;
    /// How long the answers to a sent request may come (64 times T1).
    static constexpr qint64 kBranchLifeMs = 32000;

private:
    SipTraffic() = default;
    struct Dialog
    {
        Source inviteSource;
        int provisional = 0;
        QString answeredName;
        InfoAnswers info;
    };
    Dialog &dialog(const QString &sipCallId);
    void noteMessage(const Source &source, const QStringList &lines);

    /// A granted registration: its seconds and when the grant arrived (ms of m_clock).
    struct Grant
    {
        int seconds = 0;
        qint64 atMs = 0;
    };
    void noteGrant(const QString &sipCallId, int seconds);
    /// A request the transport sent, and a final answer that arrived, by top Via branch.
    void noteSentBranch(const QByteArray &branch, bool invite);
    void noteFinalAnswer(const QByteArray &branch);
    /// A sent request's branch: when it was sent last, and until when its answers may come (-1: an open INVITE).
    struct Branch
    {
        qint64 sentMs = 0;
        qint64 untilMs = -1;
    };
    qint64 nowMs();

    mutable QMutex m_mutex;
    QElapsedTimer m_clock;
    QHash<QString, Grant> m_grants;
    QHash<QByteArray, Branch> m_branches;
    QHash<QString, Dialog> m_dialogs;
    QStringList m_order;
};
