/*
 * Keeps the phone's calls in one list and changes them from two sides: the far end (Ring,
 * RemoteAnswer, RemoteHangup) and pushed scripts (Execute, which passes keys to Key and SoftKey).
 * Calls are named by their reference string, and focus, transfer and consultation are stored as
 * such references, not as pointers. Remove is the one place a call leaves the list, and it also
 * mends those references. CallStateXml and CallsJson report the result without changing it.
 */
#include "tools/fakephone/phonemodel.h"

// Qt
#include <QRegularExpression>

// Replaces the whole list. "Line1:101,Line2:201" gives keys 1 and 2 with accounts 101 and 201; an
// entry without exactly one colon is skipped, and a key that is no number becomes 0.
void PhoneModel::SetLines(const QString &phoneDn)
{
    m_lines.clear();
    for (const QString &entry : phoneDn.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        QString key = parts.at(0);
        key.remove(QStringLiteral("Line"), Qt::CaseInsensitive);
        m_lines.append({key.toInt(), parts.at(1)});
    }
}

QString PhoneModel::PhoneDN() const
{
    QStringList entries;
    for (const Line &line : m_lines)
        entries << QStringLiteral("Line%1:%2").arg(line.key).arg(line.account);
    return entries.join(QLatin1Char(','));
}

// The counter goes up before it is added, so the first reference is "0x4e2a3c1" and the next
// "0x4e2a3c2". It is never reset, so a removed call's reference does not come back.
QString PhoneModel::NewReference()
{
    return QStringLiteral("0x%1").arg(0x4e2a3c0 + ++m_counter, 0, 16);
}

// The pointer leads into m_calls and must not be kept across an append or a removal. Null when no
// call has the reference.
PhoneModel::PhoneCall *PhoneModel::Find(const QString &reference)
{
    for (PhoneCall &call : m_calls) {
        if (call.reference == reference)
            return &call;
    }
    return nullptr;
}

PhoneModel::PhoneCall *PhoneModel::Focused()
{
    return Find(m_focus);
}

// Keeps the order of m_calls, which is what makes the first entry appearance 1 and lets ArrowDown
// step to the next one. The pointers have the same short life as those of Find.
QList<PhoneModel::PhoneCall *> PhoneModel::OnLine(int line)
{
    QList<PhoneCall *> calls;
    for (PhoneCall &call : m_calls) {
        if (call.line == line)
            calls << &call;
    }
    return calls;
}

int PhoneModel::IndexOf(const PhoneCall &call) const
{
    int index = 0;
    for (const PhoneCall &other : m_calls) {
        if (other.line == call.line)
            ++index;
        if (other.reference == call.reference)
            return index;
    }
    return 0;
}

// Takes the reference by value because callers pass the string inside the call being removed; a
// reference to it would dangle after removeAt, while the checks below still need the text.
void PhoneModel::Remove(QString reference)
{
    for (int i = 0; i < m_calls.size(); ++i) {
        if (m_calls.at(i).reference == reference) {
            m_calls.removeAt(i);
            break;
        }
    }
    // Focus falls back to the oldest call left, on whatever line it is, and to none when the list
    // is empty.
    if (m_focus == reference)
        m_focus = m_calls.isEmpty() ? QString() : m_calls.first().reference;
    // The end of the call being transferred also ends the keying in, so later digits and soft keys
    // act on calls again.
    if (m_transferFrom == reference)
        m_transferFrom.clear();
    // The pair is only meaningful together: when either call ends, the other stays as an ordinary
    // call.
    if (m_consultation == reference || m_consulted == reference) {
        m_consultation.clear();
        m_consulted.clear();
    }
}

// Only connected calls change; ringing and dialling ones keep their state. Called before a call
// becomes connected or is dialled, so that two calls are not connected by the same key.
void PhoneModel::HoldOthers(const QString &reference)
{
    for (PhoneCall &call : m_calls) {
        if (call.reference != reference && call.state == QLatin1String("Connected"))
            call.state = QStringLiteral("CallHold");
    }
}

QString PhoneModel::Ring(int line, const QString &from, const QString &name)
{
    PhoneCall call;
    call.reference = NewReference();
    call.line = line;
    call.incoming = true;
    call.remote = from;
    call.remoteName = name;
    call.state = QStringLiteral("Offering");
    m_calls.append(call);
    // A new call takes the focus only when no call has it, so a second call ringing in does not
    // redirect the keys from the first.
    if (!Focused())
        Focus(call.reference);
    return call.reference;
}

// Works on outgoing calls alone, as "RingBack" is given only to calls dialled here. A second
// answer finds "Connected" and returns false.
bool PhoneModel::RemoteAnswer(const QString &reference)
{
    PhoneCall *call = Find(reference);
    if (!call || call->state != QLatin1String("RingBack"))
        return false;
    call->state = QStringLiteral("Connected");
    return true;
}

bool PhoneModel::RemoteHangup(const QString &reference)
{
    if (!Find(reference))
        return false;
    Remove(reference);
    return true;
}

bool PhoneModel::Execute(const QString &script)
{
    static const QRegularExpression tel(QStringLiteral("^Tel://([0-9*#+]+)(?:;Line(\\d+))?$"));
    const QStringList lines = script.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QRegularExpressionMatch dial = tel.match(line);
        if (dial.hasMatch()) {
            PhoneCall call;
            call.reference = NewReference();
            call.line = dial.captured(2).isEmpty() ? 1 : dial.captured(2).toInt();
            call.remote = dial.captured(1);
            call.state = QStringLiteral("RingBack");
            // A null reference matches no call, so every connected call is held; the new call is
            // not in the list yet.
            HoldOthers(QString());
            m_calls.append(call);
            Focus(call.reference);
            dialled << line;
            continue;
        }
        if (!line.startsWith(QLatin1String("Key:")) || !Key(line.mid(4), i == lines.size() - 1))
            return false;
    }
    return true;
}

// Returns false only for a key name it does not know. A known key with nothing to act on, such as
// ArrowDown without calls, still returns true.
bool PhoneModel::Key(const QString &key, bool last)
{
    if (key == QLatin1String("ArrowDown")) {
        PhoneCall *focused = Focused();
        if (!focused)
            return true;
        const QList<PhoneCall *> calls = OnLine(focused->line);
        const int at = calls.indexOf(focused);
        // On the line's last call the focus stays where it is; it does not wrap round.
        if (at >= 0 && at + 1 < calls.size())
            Focus(calls.at(at + 1)->reference);
        return true;
    }
    if (key.startsWith(QLatin1String("Line"))) {
        const QList<PhoneCall *> calls = OnLine(key.mid(4).toInt());
        if (calls.isEmpty())
            return true;
        Focus(calls.first()->reference);
        // Only a closing line key picks up the call. "Key:Line1" followed by "Key:SoftKey2"
        // therefore just selects the ringing call and then rejects it, without answering it in
        // between.
        if (last && (calls.first()->state == QLatin1String("Offering") ||
                     calls.first()->state == QLatin1String("CallHold"))) {
            HoldOthers(calls.first()->reference);
            calls.first()->state = QStringLiteral("Connected");
        }
        return true;
    }
    if (key.startsWith(QLatin1String("SoftKey"))) {
        SoftKey(key.mid(7).toInt());
        return true;
    }
    if (key.startsWith(QLatin1String("DialPad"))) {
        QString digit = key.mid(7);
        if (digit == QLatin1String("Pound"))
            digit = QStringLiteral("#");
        else if (digit == QLatin1String("Star"))
            digit = QStringLiteral("*");
        // Digits belong to the transfer number while one is being keyed in; the transferred call
        // is on hold then, and nothing is to reach it as DTMF.
        if (!m_transferFrom.isEmpty())
            m_transferNumber += digit;
        else if (Focused() && Focused()->state == QLatin1String("Connected"))
            dtmf += digit;
        return true;
    }
    return false;
}

// What a key does depends first on whether a transfer number is being keyed in, then on the state
// of the focused call. Without a focused call nothing happens.
void PhoneModel::SoftKey(int number)
{
    PhoneCall *call = Focused();
    if (!call)
        return;
    const QString state = call->state;

    // Keying in a transfer: 4 makes it blind, 1 sends it.
    if (!m_transferFrom.isEmpty()) {
        if (number == 4) {
            m_transferBlind = true;
        } else if (number == 1) {
            // Both values are copied and the fields cleared first, which ends the keying in before
            // calls change. SoftKey3, digits 1, 0, 2, SoftKey4, SoftKey1 records a blind transfer
            // to "102" and drops the call.
            const QString from = m_transferFrom;
            const QString to = m_transferNumber;
            m_transferFrom.clear();
            m_transferNumber.clear();
            if (m_transferBlind) {
                transfers.append(QJsonObject{{"kind", "blind"}, {"to", to}, {"reference", from}});
                Remove(from);
            } else {
                // An attended transfer first dials the target as a second call on the same line.
                // The original stays on hold, and m_consulted remembers it until SoftKey3 joins
                // the two.
                PhoneCall consultation;
                consultation.reference = NewReference();
                consultation.line = call->line;
                consultation.remote = to;
                consultation.state = QStringLiteral("RingBack");
                m_calls.append(consultation);
                Focus(consultation.reference);
                m_consultation = consultation.reference;
                m_consulted = from;
            }
        }
        // Keys 2 and 3 do nothing while a number is being keyed in.
        return;
    }

    if (number == 1) {
        if (state == QLatin1String("Offering") || state == QLatin1String("CallHold")) {
            HoldOthers(call->reference);
            call->state = QStringLiteral("Connected");
        } else if (state == QLatin1String("Connected")) {
            call->state = QStringLiteral("CallHold");
        }
    } else if (number == 2) {
        Remove(call->reference);
    } else if (number == 3) {
        // Tested before the state, so the transfer can be completed while the consultation call is
        // still in "RingBack".
        if (call->reference == m_consultation) {
            transfers.append(QJsonObject{{"kind", "attended"}, {"to", call->remote}, {"reference", m_consulted}});
            // Removing the consultation call clears m_consulted, so the held call's reference is
            // copied first.
            const QString consulted = m_consulted;
            Remove(call->reference);
            Remove(consulted);
        } else if (state == QLatin1String("Connected") || state == QLatin1String("CallHold")) {
            call->state = QStringLiteral("CallHold");
            m_transferFrom = call->reference;
            m_transferNumber.clear();
            m_transferBlind = false;
        }
    }
}

QString PhoneModel::CallStateXml(const QString &mac) const
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<PolycomIPPhone><CallStateChangeEvent>"
                                 "<MACAddress>%1</MACAddress>")
                      .arg(mac);
    for (const Line &line : m_lines) {
        xml += QStringLiteral("<CallLineInfo><LineKeyNum>%1</LineKeyNum><LineDirNum>%2</LineDirNum>")
                   .arg(line.key)
                   .arg(line.account.toHtmlEscaped());
        for (const PhoneCall &call : m_calls) {
            if (call.line != line.key)
                continue;
            // The caller is the remote party for an incoming call and the own account for an
            // outgoing one. With account 101 and remote 205, an incoming call lists 205 as calling
            // and 101 as called.
            const QString own = QStringLiteral("sip:%1@127.0.0.1").arg(line.account);
            const QString remote = QStringLiteral("sip:%1@127.0.0.1").arg(call.remote);
            // "%2%3" gives "2*" for the line's second call when it has the focus, "2" otherwise.
            // The last five values go in with one arg call, so a percent sign in a caller's name
            // is not taken for a placeholder.
            xml += QStringLiteral("<CallInfo><CallType>%1</CallType><UIAppearanceIndex>%2%3</UIAppearanceIndex>"
                                  "<CallReference>%4</CallReference><CallingPartyDirNum>%5</CallingPartyDirNum>"
                                  "<CalledPartyDirNum>%6</CalledPartyDirNum><CallingPartyName>%7</CallingPartyName>"
                                  "<CallState>%8</CallState></CallInfo>")
                       .arg(call.incoming ? QStringLiteral("Incoming") : QStringLiteral("Outgoing"))
                       .arg(IndexOf(call))
                       .arg(call.reference == m_focus ? QStringLiteral("*") : QString())
                       .arg(call.reference, (call.incoming ? remote : own).toHtmlEscaped(),
                            (call.incoming ? own : remote).toHtmlEscaped(),
                            (call.incoming ? call.remoteName : QString()).toHtmlEscaped(), call.state);
        }
        xml += QStringLiteral("</CallLineInfo>");
    }
    return xml + QStringLiteral("</CallStateChangeEvent></PolycomIPPhone>");
}

// A flat list in order of arrival. Unlike the XML it also shows calls on a line number that
// SetLines did not configure.
QJsonArray PhoneModel::CallsJson() const
{
    QJsonArray calls;
    for (const PhoneCall &call : m_calls) {
        calls.append(QJsonObject{{"reference", call.reference},
                                 {"line", call.line},
                                 {"incoming", call.incoming},
                                 {"remote", call.remote},
                                 {"state", call.state},
                                 {"index", IndexOf(call)},
                                 {"focused", call.reference == m_focus}});
    }
    return calls;
}
