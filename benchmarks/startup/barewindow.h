#pragma once

/// A bare Qt Widgets program: one window shown; prints "shown" once the
/// window is exposed and ends. The start-up benchmark's yardstick, run as its
/// own program (Qt Widgets alone) and inside the benchmark's program (with the
/// libraries the client links).
int RunBareWindow(int argc, char **argv);
