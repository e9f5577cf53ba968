#pragma once

#include "core/devices/polycom/polycom.h"
#include "core/devices/polycom/polycomcall.h"

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

/// The key scripts pushed to the phone: lines of key presses ("Key:...")
/// or a dial line ("Tel://..."), each ending with a line feed.
namespace PolycomKeyScript {

/// The soft-key column of an action: Answer, Hold, Resume 1; Reject,
/// Hangup 2; Transfer 3; 0 for the others.
int GetSoftKeyPosition(Polycom::PolycomAction action);

/// True for a non-empty text of digits, "*", "#" and "+" only: what may go
/// into a dial line or a run of dial-pad keys.
bool IsDialable(const QString &text);

/// The keys that carry out `action` on `target`, with `focused` the call the
/// phone's display has in focus and `lineCalls` the stored calls on the
/// target's line. Empty when nothing is to be pushed (the action is not
/// available in the call's state, or a transfer number holds a character
/// other than digits, "#" and "*"). For a supervised transfer the number is
/// put into `supervisedTarget`.
QString ForAction(Polycom::PolycomAction action, const PolycomCall &target, const PolycomCall &focused,
                  const QList<PolycomCall> &lineCalls, const QString &transferTo, bool supervised,
                  QString *supervisedTarget);

/// "Tel://<number>;Line<line>" on a paired line (line > 0), else "Tel://<number>".
QString Dial(const QString &number, int line);

/// The dial-pad keys of the digits ("#" the pound key, "*" the star key).
QString Dtmf(const QString &digits);

/// The push request's body: the script in the "Data" element, Latin-1.
QByteArray PushBody(const QString &script);

} // namespace PolycomKeyScript
