#include "core/qnproxy/qnpapi.h"

// Qt
#include <QSet>

namespace qnpapi {
namespace {
QSet<QString> &callControlActions()
{
    static QSet<QString> actions;
    return actions;
}
} // namespace

void init()
{
    static const char *const kActions[] = {
        "call",           "hangup",          "transfer",         "atxfer",
        "atxfer_cancel",  "park",            "switch_device",    "add_into_call",
        "cancel_async_req", "start_conf",    "kick",             "mute",
        "cmd_record_start", "cmd_record_stop", "cmd_record_pause", "cmd_record_resume",
    };
    QSet<QString> &actions = callControlActions();
    for (const char *action : kActions)
        actions.insert(QString::fromLatin1(action));
}

bool shouldDisplayErrorMessageUI(const QString &action)
{
    return callControlActions().contains(action);
}

QString getAstDeviceStateText(AstDeviceState state)
{
    switch (state) {
    case DeviceStateIdle: return QStringLiteral("Idle");
    case DeviceStateInUse: return QStringLiteral("In use");
    case DeviceStateBusy: return QStringLiteral("Busy");
    case DeviceStateInvalid: return QStringLiteral("Invalid");
    case DeviceStateUnavailable: return QStringLiteral("Unavailable");
    case DeviceStateRinging: return QStringLiteral("Ringing");
    case DeviceStateRingingInUse: return QStringLiteral("Ringing in use");
    case DeviceStateOnHold: return QStringLiteral("On hold");
    case DeviceStateUnknown:
    default: return QStringLiteral("Unknown");
    }
}

} // namespace qnpapi
