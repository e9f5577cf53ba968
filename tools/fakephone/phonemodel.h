#pragma once

// Qt
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

/// The calls of the fake phone and what its keys do to them. A call's place
/// in the phone's list of its line is its appearance index (1, 2, ... in the
/// order the calls came); the call in focus is the one the keys act on.
///
/// Keys: "Key:SoftKey1" answers a ringing call, holds a connected one,
/// resumes a held one and, while a transfer number is being keyed in, sends
/// the transfer; "Key:SoftKey2" rejects or hangs up; "Key:SoftKey3" starts a
/// transfer (the call goes on hold) or, on the consultation call of an
/// attended transfer, completes it; "Key:SoftKey4" makes the transfer blind;
/// "Key:DialPad<c>", "Key:DialPadPound", "Key:DialPadStar" key in a transfer
/// number, or are DTMF on a connected call; "Key:ArrowDown" moves the focus
/// down the line; "Key:Line<n>" moves the focus to the line's first call and,
/// as the last key of a script, answers it when it rings or resumes it when
/// it is held; "Tel://<number>[;Line<n>]" dials.
class PhoneModel final
{
public:
    struct Line {
        int key = 0;
        QString account;
    };
    struct PhoneCall {
        QString reference;
        int line = 1;
        bool incoming = false;
        QString remote;
        QString remoteName;
        /// The phone's state texts: "Offering", "RingBack", "Connected", "CallHold".
        QString state;
        int order = 0;
    };

    /// "Line1:101,Line2:201".
    void SetLines(const QString &phoneDn);
    QString PhoneDN() const;
    const QList<Line> &Lines() const { return m_lines; }

    /// A call rings in on the line; its reference.
    QString Ring(int line, const QString &from, const QString &name);
    /// The far end of an outgoing call answers; false when there is no such call.
    bool RemoteAnswer(const QString &reference);
    /// The far end hangs up.
    bool RemoteHangup(const QString &reference);

    /// Carries out one pushed script; false (nothing done) for a line it does not know.
    bool Execute(const QString &script);

    /// The calls as the call-state event lists them (CallLineInfo per line).
    QString CallStateXml(const QString &mac) const;
    QJsonArray CallsJson() const;
    /// DTMF digits pressed during calls, transfers made ({"kind","to","reference"}), numbers dialled.
    QString dtmf;
    QJsonArray transfers;
    QStringList dialled;

private:
    PhoneCall *Find(const QString &reference);
    PhoneCall *Focused();
    QList<PhoneCall *> OnLine(int line);
    int IndexOf(const PhoneCall &call) const;
    QString NewReference();
    void Focus(const QString &reference) { m_focus = reference; }
    void Remove(QString reference);
    void HoldOthers(const QString &reference);
    bool Key(const QString &key, bool last);
    void SoftKey(int number);

    QList<Line> m_lines;
    QList<PhoneCall> m_calls;
    QString m_focus;
    int m_counter = 0;
    // A transfer being keyed in: the call, the number so far, blind or attended.
    QString m_transferFrom;
    QString m_transferNumber;
    bool m_transferBlind = false;
    // Consultation call of an attended transfer -> the held call.
    QString m_consultation;
    QString m_consulted;
};
