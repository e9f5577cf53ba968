#pragma once

// Qt
#include <QDialog>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QLabel;

/// A modal box that asks the user to pick one text from a list. The caller
/// runs it with exec() and reads GetSelectedItem() after an accepted result.
class SelectBoxDialog final : public QDialog
{
    Q_OBJECT

public:
    /// The items in the given order (the first preselected), the window title and the prompt.
    SelectBoxDialog(const QStringList &items, const QString &title, const QString &text, QWidget *parent = nullptr);
    ~SelectBoxDialog() override;

    /// The current text of the choice; empty for an empty list.
    QString GetSelectedItem() const;

private:
    QLabel *label = nullptr;
    QComboBox *comboBox = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
