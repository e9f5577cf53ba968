/*
 * Builds the text of key presses that makes the phone carry out an action on a given call.
 * ForAction first moves the display's focus to the target, by arrow keys on the same line or by
 * the line key from another one, then appends the action's soft key, with dial-pad keys for a
 * transfer. When the action cannot be completed it returns an empty text rather than the part
 * built so far. Nothing is stored between calls, so the result is only as current as the states
 * and indexes passed in.
 */
#include "core/devices/polycom/polycomkeyscript.h"

// std
#include <algorithm>

namespace PolycomKeyScript {

namespace {

QString SoftKey(int position)
{
    return QStringLiteral("Key:SoftKey%1\n").arg(position);
}

QString ArrowDown(int times)
{
    QString keys;
    for (int i = 0; i < times; ++i)
        keys += QStringLiteral("Key:ArrowDown\n");
    return keys;
}

QString LineKey(int line)
{
    return QStringLiteral("Key:Line%1\n").arg(line);
}

/// Step 7: the transfer keys; empty when the number cannot be keyed in.
QString TransferKeys(const PolycomCall &target, const QString &transferTo, bool supervised, QString *supervisedTarget)
{
    // a. The consultation leg: completes the supervised transfer.
    if (target.IsSupervisedTransferCall())
        return SoftKey(GetSoftKeyPosition(Polycom::Transfer));

    // b.
    QString keys;
    // Soft key 1 is Hold for a connected call, so on a line with two or more calls a connected
    // target is held before Transfer is pressed.
    if (target.getCallState() != 4 && target.GetLineCallCount() >= 2)
        keys += SoftKey(1);
    keys += SoftKey(GetSoftKeyPosition(Polycom::Transfer));
    // Only an unsupervised transfer presses soft key 4; a supervised one hands the target back, if
    // the caller gave a place for it.
    if (supervised) {
        if (supervisedTarget)
            *supervisedTarget = transferTo;
    } else {
        keys += QStringLiteral("Key:SoftKey4\n");
    }
    // A "+", which IsDialable accepts, has no key here and makes the whole result empty.
    for (const QChar c : transferTo) {
        // isDigit is also true for digits of other scripts, which would give key names outside
        // ASCII; the bound keeps 0 to 9.
        if (c.isDigit() && c.unicode() < 128)
            keys += QStringLiteral("Key:DialPad%1\n").arg(c);
        else if (c == QLatin1Char('#'))
            keys += QStringLiteral("Key:DialPadPound\n");
        else if (c == QLatin1Char('*'))
            keys += QStringLiteral("Key:DialPadStar\n");
        else
            return QString();
    }
    return keys + SoftKey(1);
}

} // namespace

int GetSoftKeyPosition(Polycom::PolycomAction action)
{
    switch (action) {
    case Polycom::Answer:
    case Polycom::Hold:
    case Polycom::Resume:
        return 1;
    case Polycom::Reject:
    case Polycom::Hangup:
        return 2;
    case Polycom::Transfer:
        return 3;
    // Dial and DTMF have no soft key; ForAction returns an empty script for them, so this 0 never
    // becomes a key there.
    default:
        return 0;
    }
}

bool IsDialable(const QString &text)
{
    // all_of is true for an empty range, so an empty text has to be refused separately.
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#') ||
               c == QLatin1Char('+');
    });
}

QString ForAction(Polycom::PolycomAction action, const PolycomCall &target, const PolycomCall &focused,
                  const QList<PolycomCall> &lineCalls, const QString &transferTo, bool supervised,
                  QString *supervisedTarget)
{
    QString script;
    // Step 7 after the navigation; nothing at all when the number cannot be keyed in.
    const auto withTransferKeys = [&] {
        // Without the check for empty keys, the navigation alone would be returned and would only
        // move the phone's focus.
        const QString keys = TransferKeys(target, transferTo, supervised, supervisedTarget);
        return keys.isEmpty() ? QString() : script + keys;
    };

    // Navigation to the target.
    if (target.GetUID() == focused.GetUID()) {
        // a. Already in focus.
    } else if (target.GetLine() == focused.GetLine()) {
        // b.
        script += ArrowDown(target.GetUIAppereanceIndex() - focused.GetUIAppereanceIndex());
    } else {
        // c. Another line: its line key, then down to the call.
        script = LineKey(target.GetLine());
        int position = target.GetUIAppereanceIndex();
        // With several calls on the line the reported index may not be the place on the display:
        // ringing calls are counted after all others, each group sorted by index. If A rings at
        // index 1 and B is connected at index 2, the order is B, A, and A gets position 2.
        if (target.GetLineCallCount() >= 2) {
            QList<PolycomCall> ringing;
            QList<PolycomCall> others;
            for (const PolycomCall &call : lineCalls) {
                if (call.GetLine() != target.GetLine())
                    continue;
                (call.getCallState() == 1 ? ringing : others).append(call);
            }
            const auto byIndex = [](const PolycomCall &a, const PolycomCall &b) {
                return a.GetUIAppereanceIndex() < b.GetUIAppereanceIndex();
            };
            std::stable_sort(ringing.begin(), ringing.end(), byIndex);
            std::stable_sort(others.begin(), others.end(), byIndex);
            // Without a ringing call the reported index is used as it is.
            if (!ringing.isEmpty()) {
                const QList<PolycomCall> order = others + ringing;
                for (int k = 0; k < order.size(); ++k) {
                    if (order.at(k).GetUID() != target.GetUID())
                        continue;
                    position = k + 1;
                    if (action == Polycom::Answer || action == Polycom::Reject)
                        script += LineKey(target.GetLine());
                    break;
                }
            }
        }
        if (position == 1) {
            // The line key alone answers or resumes; no check of the state here.
            switch (action) {
            case Polycom::Answer:
            case Polycom::Resume:
                return script;
            case Polycom::Reject:
            case Polycom::Hangup:
                return script + SoftKey(GetSoftKeyPosition(action));
            case Polycom::Transfer:
                return withTransferKeys();
            default:
                return QString();
            }
        }
        // The count starts from the first call, so position 3 needs two arrows. Position 0 adds
        // none, and the check below then refuses the call, since index 0 offers no actions.
        script += ArrowDown(position - 1);
    }

    // Action keys, when the phone takes the action in the call's state.
    if (!target.GetAvailablePolycomActions().contains(action))
        return QString();
    switch (action) {
    case Polycom::Answer:
    case Polycom::Hold:
    case Polycom::Resume:
    case Polycom::Reject:
    case Polycom::Hangup:
        return script + SoftKey(GetSoftKeyPosition(action));
    case Polycom::Transfer:
        return withTransferKeys();
    default:
        return QString();
    }
}

QString Dial(const QString &number, int line)
{
    if (line > 0)
        return QStringLiteral("Tel://%1;Line%2\n").arg(number).arg(line);
    return QStringLiteral("Tel://%1\n").arg(number);
}

QString Dtmf(const QString &digits)
{
    QString keys;
    // The text is not checked here: a character other than "#" and "*" goes into the key name as
    // it is, so callers must pass dial-pad characters.
    for (const QChar c : digits) {
        if (c == QLatin1Char('#'))
            keys += QStringLiteral("Key:DialPadPound\n");
        else if (c == QLatin1Char('*'))
            keys += QStringLiteral("Key:DialPadStar\n");
        else
            keys += QStringLiteral("Key:DialPad%1\n").arg(c);
    }
    return keys;
}

QByteArray PushBody(const QString &script)
{
    // Escaping keeps characters such as "&" and "<" in the script from being read as markup inside
    // the Data element.
    return QStringLiteral("<PolycomIPPhone><Data priority=\"critical\">%1</Data></PolycomIPPhone>")
        .arg(script.toHtmlEscaped())
        .toLatin1();
}

} // namespace PolycomKeyScript
