#pragma once

// Qt
#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;

/// Lets the user choose the working role among those the PBX granted the
/// account in the last login of the main session; stores it in "edition" and
/// offers to restart, since the running role is decided at start-up.
class EditionDialog final : public QDialog
{
    Q_OBJECT

public:
    EditionDialog(bool firstRun, QWidget *parent = nullptr);
    ~EditionDialog() override;

public slots:
    /// Stores the chosen role and, when it is not the running one, offers
    /// the restart; refused under the shared configuration.
    void OnOK();

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QLabel *label = nullptr;
    QComboBox *cboEdition = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
