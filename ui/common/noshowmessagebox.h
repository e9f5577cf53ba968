#pragma once

// Qt
#include <QDialog>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

/// A modal message box with a check box for not showing the message again;
/// the answer is remembered per message id in the global setting
/// "donotshowmessage_<id>".
class NoShowMessageBox final : public QDialog
{
    Q_OBJECT

public:
    /// Icon kinds of Show; any other value keeps the alert picture.
    enum Icon : int { Information = 0, Warning = 1, Critical = 2, Question = 3 };

    ~NoShowMessageBox() override;

    /// Shows the message modally unless the user asked not to see it again;
    /// true when it was shown. A non-empty checkBoxText replaces the check box's text.
    static bool Show(const QString &message, const QString &id, const QString &title, int icon,
                     const QString &checkBoxText);
    /// The settings key of a message id: "donotshowmessage_" + id.
    static QString SettingsKey(const QString &id);

private:
    explicit NoShowMessageBox(QWidget *parent = nullptr);

    QLabel *lblIcon = nullptr;
    QLabel *lblMessage = nullptr;
    QCheckBox *checkBox = nullptr;
    QPushButton *btnOK = nullptr;
    QHBoxLayout *buttonRow = nullptr;
};
