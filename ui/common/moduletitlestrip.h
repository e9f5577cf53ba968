#pragma once

class QLabel;
class QTaveloLabel;
class QVBoxLayout;
class QWidget;

/// The title strip of a module window: the blue bar ("widgetTop"), the
/// auto-close lock at its left ("lblLockWindow"), the white title in the
/// middle and a clickable picture at its right. Absent parts are null.
struct ModuleTitleStrip final {
    QWidget *bar = nullptr;
    QTaveloLabel *lock = nullptr;
    QLabel *title = nullptr;
    QTaveloLabel *action = nullptr;
};

/// Lays the window out as one column without margins or spacing and puts
/// the title strip at its top: with the lock when asked, with the title
/// label named titleName, and with the picture at the right named actionName
/// (18 x 18; none when null). The column is handed back for the rest of the form.
ModuleTitleStrip CreateModuleTitleStrip(QWidget *window, QVBoxLayout **column, const char *titleName, bool withLock,
                                        const char *actionName);
