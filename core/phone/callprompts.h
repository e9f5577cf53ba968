#pragma once

// Qt
#include <QString>

/// What dialling needs from the call windows: the number-confirmation dialog
/// and the caller ID chosen in the phone window. A window implements it and
/// start-up installs it in `Phone`.
class CallPrompts
{
public:
    /// The outcome of the number-confirmation dialog.
    struct Confirmation final {
        bool accepted = false;
        /// The number as edited in the dialog (also when it was cancelled).
        QString number;
        /// The chosen phone device; -1 when the dialog listed none.
        int device = 0;
        /// The chosen caller ID; empty for the default caller ID.
        QString callerID;
    };

    virtual ~CallPrompts() = default;

    /// Runs the number-confirmation dialog modally over the main window.
    virtual Confirmation ConfirmNumber(const QString &number) = 0;
    /// The outbound caller ID chosen in the phone window; empty for the default.
    virtual QString getCallerID() const = 0;
};
