#pragma once

// Qt
#include <QString>

/// The proxy protocol's shared vocabulary: the call-control actions whose
/// failures the user sees, and the numbers that travel in PBX messages.
namespace qnpapi {

/// State of an extension's or agent's device as the PBX reports it.
enum AstDeviceState : int {
    DeviceStateUnknown = 0,
    DeviceStateIdle = 1,
    DeviceStateInUse = 2,
    DeviceStateBusy = 3,
    DeviceStateInvalid = 4,
    DeviceStateUnavailable = 5,
    DeviceStateRinging = 6,
    DeviceStateRingingInUse = 7,
    DeviceStateOnHold = 8,
};

/// Recording state of a call ("state" of the recording-status event).
enum RecordingState : int {
    RecordingStopped = 0,
    Recording = 1,
    RecordingPaused = 2,
};

/// How a call-centre agent is logged in; 0 means logged off.
enum AgentLoginType : int {
    AgentLoggedOff = 0,
    AgentCallback = 1,
    AgentDynamic = 2,
};

/// Phone-device index of the phone model: 0 softphone, 1 desk phone,
/// 20 and up the user's callback numbers.
enum Device : int {
    DeviceDefault = -1,
    DeviceSoftphone = 0,
    DeviceDeskPhone = 1,
    DeviceFirstCallback = 20,
};

/// Fills the set of call-control actions whose failures are shown. Called once at start-up.
void init();

/// True when a failed reply of this action is shown to the user (exact, case-sensitive);
/// always false before init().
bool shouldDisplayErrorMessageUI(const QString &action);

/// The plain text of a device state; "Unknown" outside 0 to 8.
QString getAstDeviceStateText(AstDeviceState state);

} // namespace qnpapi
