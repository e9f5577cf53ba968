#pragma once

// Qt
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;

/// Asks the user to confirm a number before it is dialled (calls coming from
/// a browser or another application): the number can be edited, and the
/// device and the caller ID chosen.
class PhoneNumberConfirmationDialog final : public QDialog
{
    Q_OBJECT

public:
    PhoneNumberConfirmationDialog(const QString &number, QWidget *parent = nullptr);
    ~PhoneNumberConfirmationDialog() override;

    /// The number as edited.
    QString getNumber() const;
    /// The chosen phone device; 0 when the list has no device.
    int getAccount() const;
    /// The chosen caller ID; empty for the default caller ID.
    QString getCallerID() const;

private:
    QLineEdit *m_number = nullptr;
    QComboBox *m_devices = nullptr;
    QComboBox *m_callerIDs = nullptr;
};
