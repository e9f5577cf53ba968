#pragma once

// Qt
#include <QFont>

/// The supervisor console's font as stored ("supervisor/font_family",
/// "_size", "_style", "_weight"; "Helvetica Neue" 14, normal, weight 50 by default).
QFont SupervisorConsoleFont();
