#include "ui/supervisor/supervisordialogs.h"

#include "core/diagnosticlog.h"

// --- The supervisor dialogs ---------------------------------------------
// Until a dialog is built into the program its opener only notes the request.
namespace supervisordialogs {

std::function<void(const QString &, CallViewType)> TransferCall = [](const QString &callId, CallViewType type) {
    LogGeneral(QStringLiteral("Supervisor transfer of call %1 (view %2) is not available").arg(callId).arg(int(type)),
               1);
};

std::function<bool(QWidget *, bool *)> Preferences = [](QWidget *, bool *fontChanged) {
    if (fontChanged)
        *fontChanged = false;
    LogGeneral(QStringLiteral("Supervisor preferences are not available"), 1);
    return false;
};

std::function<void(QWidget *)> SendMessage = [](QWidget *) {
    LogGeneral(QStringLiteral("Supervisor message dialog is not available"), 1);
};

} // namespace supervisordialogs
// --- end of the supervisor dialogs -----------------------------------------
