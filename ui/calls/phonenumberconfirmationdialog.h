#pragma once

// Qt
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/// Asks the user to confirm a number before it is dialled (calls coming from
/// a browser or another application): the number can be edited, the device
/// and the caller ID chosen, and the confirmation switched off.
class PhoneNumberConfirmationDialog final : public QDialog
{
    Q_OBJECT

public:
    PhoneNumberConfirmationDialog(const QString &number, QWidget *parent = nullptr);
    ~PhoneNumberConfirmationDialog() override;

    /// Shows another number in place of the one shown.
    void setNumber(const QString &number);
    /// The number as edited, trimmed.
    QString getNumber() const;
    /// The chosen phone device; -1 when the list holds no device ("No devices").
    int getAccount() const;
    /// The chosen caller ID; empty for the default caller ID.
    QString getCallerID() const;

public slots:
    void on_btnOk_clicked();

private:
    void loadDevicesAndCallerIDs();

    QLineEdit *callNumber = nullptr;
    QComboBox *cboAccounts = nullptr;
    QComboBox *cboCallerID = nullptr;
    QCheckBox *chkConfirmNumber = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
