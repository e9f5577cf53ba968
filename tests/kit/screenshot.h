#pragma once

// Qt
#include <QString>

class QImage;
class QWidget;

namespace testkit {

/// Saves a PNG of the widget into the screenshot folder
/// (TAVELO_SCREENSHOT_DIR, else "screenshots" in the working folder) and
/// returns its path; empty when it could not be written.
QString SaveScreenshot(QWidget *widget, const QString &name);

/// The number of distinct colours among every `step`-th pixel of every
/// `step`-th row.
int DistinctColours(const QImage &image, int step = 4);

/// Waits (testkit::kWaitMs at most) until the widget, grabbed as a screenshot
/// grabs it, shows more than `colours` distinct colours: a part that draws
/// itself later than the widgets around it (a web page, a Quick scene) has
/// drawn. False when it has not by then.
bool WaitDrawn(QWidget *widget, int colours = 2);

} // namespace testkit
