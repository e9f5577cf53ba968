#pragma once

// How long the tests wait for a state they need. A machine running several
// builds beside the suite, every allocation checked by the sanitizers, takes
// seconds for what takes milliseconds on a quiet one; a wait ends as soon as
// its state is reached, so a generous deadline costs a passing test nothing.

namespace testkit {

/// The deadline of a wait for anything that crosses a peer, another process
/// or a few turns of the event loop.
constexpr int kWaitMs = 20000;

} // namespace testkit
