#pragma once

// Qt
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

/// The modal choice of where and with which phone the participants of a
/// group chat are called together: an instant conference or one of the PBX's
/// static rooms (occupied ones marked), and a phone device.
class SelectConferenceDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SelectConferenceDialog(QWidget *parent = nullptr);
    ~SelectConferenceDialog() override;

    /// The chosen room's number; empty for "Instant conference".
    QString GetConfNumber() const;
    /// The chosen device id; 0 when the entry carries none.
    int getDeviceID() const;

public slots:
    void OnOK();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    QLabel *label = nullptr;
    QComboBox *cboConference = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *cboAccounts = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
