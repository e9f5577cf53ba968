#pragma once

// Qt
#include <QMetaType>

/// Vocabulary of the Polycom desk-phone integration.
namespace Polycom {

/// Key actions the integration presses on the phone for a call.
enum PolycomAction : int {
    Answer = 1,
    Hold = 4,
    Resume = 5,
};

} // namespace Polycom

Q_DECLARE_METATYPE(Polycom::PolycomAction)
