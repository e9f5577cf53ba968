#pragma once

// Small helpers shared by the preference pages: named controls, check boxes
// loaded from and stored as the integers 1 and 0, the frameless scroll area
// a page's content sits in, and the title of the pages' message boxes.

// Qt
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace preferences {

/// A check box with its object name and text.
QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &text);
/// A label with its object name and text.
QLabel *NewLabel(QWidget *parent, const char *name, const QString &text);
/// A push button with its object name, text and (when given) icon.
QPushButton *NewButton(QWidget *parent, const char *name, const QString &text, const char *icon = nullptr);
/// A named widget of a form (a tab, a panel).
QWidget *NewPanel(QWidget *parent, const char *name);

/// Checks the box when the global key holds a value other than 0.
void LoadFlag(QCheckBox *box, const char *key, int defaultValue);
/// Writes the global key as 1 (checked) or 0.
void SaveFlag(const QCheckBox *box, const char *key);

/// A frameless, resizable scroll area filling `page`; its content widget is returned.
QWidget *ScrollContent(QWidget *page, const char *areaName, const char *contentName);

/// The title of the pages' message boxes: the display name.
QString DisplayName();

} // namespace preferences
