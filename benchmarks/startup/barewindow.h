#pragma once

/// A bare Qt Widgets program: one window shown (a line of text); prints "painted" once the
/// window's first paint has reached the X server and stays until it is ended.
/// The start-up benchmark's yardstick, run as its
/// own program (Qt Widgets alone) and inside the benchmark's program (with the
/// libraries the client links).
///
/// With "--raster" as the first argument its widgets are drawn without
/// OpenGL (Qt::AA_ForceRasterWidgets, as the client sets it): Qt's X11
/// platform then maps no OpenGL driver. The raster window is the yardstick of
/// the start-up and memory figures; the plain one is reported beside it.
///
/// With the arguments "--resources SETTLE_MS IDLE_MS" it stays: SETTLE_MS
/// after the window was painted it prints "rss <resident bytes>", then runs idle
/// for IDLE_MS and prints "wakeups_per_min <wake-ups of its threads per
/// minute> <busiest threads>" and ends (the yardstick of the memory and idle
/// figures).
int RunBareWindow(int argc, char **argv);
