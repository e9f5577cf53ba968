#pragma once

// Qt
#include <QString>

class QMessageBox;

/// What a box of refused commands shows: the last few refusals, each as the
/// PBX worded it, cut short and as plain text (never markup).
class RefusalLines final
{
public:
    /// The line one refusal is shown as.
    static QString Line(const QString &text);
    /// Adds the refusal to `box` when it is on screen, the oldest line going
    /// past the few kept; false when there is no such box to add it to.
    static bool AddTo(QMessageBox *box, const QString &text);

private:
    static constexpr int kShown = 5;
    static constexpr int kLength = 500;
};
