#pragma once

// Qt
#include <QMetaType>

/// Vocabulary of the Polycom desk-phone integration.
namespace Polycom {

/// The actions the integration pushes to the phone as key presses. There is
/// no action 7.
enum PolycomAction : int {
    Answer = 1,
    Reject = 2,
    Hangup = 3,
    Hold = 4,
    Resume = 5,
    Transfer = 6,
    Dial = 8,
    DTMF = 9,
};

} // namespace Polycom

Q_DECLARE_METATYPE(Polycom::PolycomAction)
