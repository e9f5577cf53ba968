#pragma once

// Qt
#include <QString>

class QMessageBox;

/// What a box of refused commands shows: the last few refusals, each as the
/// PBX worded it on one line, cut short and as plain text (never markup).
/// A burst of refusals costs one update of the box per turn of the event
/// loop, and the box keeps to its screen: when the lines would make it
/// taller, the oldest go first.
class RefusalLines final
{
public:
    /// The line one refusal is shown as: its line breaks, tabs and other
    /// control characters become single spaces, cut at kLength characters.
    static QString Line(const QString &text);
    /// Adds the refusal to `box` when it is on screen, the oldest line going
    /// past the few kept; the box shows it from the next turn of the event
    /// loop on. False when there is no such box to add it to.
    static bool AddTo(QMessageBox *box, const QString &text);

    static constexpr int kShown = 5;
    static constexpr int kLength = 500;

    /// Shows a new box with the refusal as its first line, on its screen.
    static void Open(QMessageBox *box, const QString &text);

private:
    static void Show(QMessageBox *box);
    static void Fit(QMessageBox *box);
};
