#pragma once

// Qt
#include <QDialog>

class QComboBox;
class QPushButton;

/// The options offered after a voicemail message has played to its end.
class VMActionDialog final : public QDialog
{
    Q_OBJECT

public:
    /// list: "new" or "old", the list of the message played.
    VMActionDialog(QWidget *parent, const QString &list);

    /// The index of the chosen option (0 close, 1 play again, 2 delete, 3 move, 4 save, 5 call back).
    int GetSelectedOption() const;

    QComboBox *comboBox = nullptr;
    QPushButton *btnOk = nullptr;
};
