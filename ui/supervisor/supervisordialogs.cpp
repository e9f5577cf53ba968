/*
 * Defines the default dialog functions. Each creates its dialog on the stack and runs it with
 * exec, so the caller waits until it closes and the dialog is destroyed on return.
 */
#include "ui/supervisor/supervisordialogs.h"

#include "ui/supervisor/queuecallsview.h"
#include "ui/supervisor/queuesview.h"
#include "ui/supervisor/sendmessagedialog.h"
#include "ui/supervisor/settingsdialog.h"
#include "ui/supervisor/transfercalldialog.h"

// --- The supervisor dialogs ---------------------------------------------
namespace supervisordialogs {

std::function<void(const QString &, CallViewType)> TransferCall = [](const QString &callId, CallViewType type) {
    TransferCallDialog dialog(callId, int(type));
    dialog.exec();
};

std::function<bool(QWidget *, bool *)> Preferences = [](QWidget *parent, bool *fontChanged) {
    // The queue pages follow the new visibility settings as the dialog saves them.
    if (!SettingsDialog::RefreshQueueViews) {
        // Installed only when the hook is empty, so one set earlier stays. The view pointers are
        // read at each refresh, so either view may be absent.
        SettingsDialog::RefreshQueueViews = [] {
            if (g_pQueuesView)
                g_pQueuesView->updateQueues();
            if (g_pQueueCallsView)
                g_pQueueCallsView->updateCalls();
        };
    }
    SettingsDialog dialog(parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The caller may pass null. After Cancel the result is false even if a font was picked.
    if (fontChanged)
        *fontChanged = accepted && dialog.fontChanged;
    return accepted;
};

std::function<void(QWidget *)> SendMessage = [](QWidget *parent) {
    SendMessageDialog dialog(QString(), parent);
    dialog.exec();
};

} // namespace supervisordialogs
// --- end of the supervisor dialogs -----------------------------------------
