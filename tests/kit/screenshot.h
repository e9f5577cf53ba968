#pragma once

// Qt
#include <QString>

class QWidget;

namespace testkit {

/// Saves a PNG of the widget into the screenshot folder
/// (TAVELO_SCREENSHOT_DIR, else "screenshots" in the working folder) and
/// returns its path; empty when it could not be written.
QString SaveScreenshot(QWidget *widget, const QString &name);

} // namespace testkit
