#pragma once

// The supervisor dialogs that the console's lists and menus open: the
// supervisor transfer dialog, the agent card, the preferences and the
// message dialog. Each is a replaceable function, so that the dialogs are
// connected in one place and tests can watch what a list asks for.

// Qt
#include <QString>

// std
#include <functional>

class QWidget;

namespace supervisordialogs {

/// The view a call to transfer comes from (the transfer dialog's CallViewType).
enum CallViewType { AgentCall = 0, QueueCall = 1, InboundCall = 2, OutboundCall = 3 };

/// Runs the transfer dialog modally for the call id; no parent.
extern std::function<void(const QString &callId, CallViewType type)> TransferCall;
/// Runs the preferences modally with the window as parent; returns whether it
/// was accepted and sets fontChanged when a font was chosen in it.
extern std::function<bool(QWidget *parent, bool *fontChanged)> Preferences;
/// Runs the message dialog modally with no fixed recipient.
extern std::function<void(QWidget *parent)> SendMessage;

} // namespace supervisordialogs
