#pragma once

// Qt
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The supervisor's transfer of a call shown in one of the console's lists:
/// to a queue, an extension of the directory or an external number. Sends
/// "cmd_native_transfer" for a queue call, else "transfer".
class TransferCallDialog final : public QDialog
{
    Q_OBJECT

public:
    /// Which list the call comes from.
    enum CallViewType { AgentCall = 0, QueueCall = 1, InboundCall = 2, OutboundCall = 3 };

    TransferCallDialog(const QString &callId, int viewType, QWidget *parent = nullptr);
    ~TransferCallDialog() override;

    void accept() override;

    QComboBox *destinationType() const { return cboDestinationType; }
    QComboBox *destinationNumber() const { return cboDestinationNumber; }
    QLineEdit *externalNumber() const { return txtExternalNumber; }
    QPushButton *okButton() const { return btnOK; }
    QPushButton *cancelButton() const { return btnCancel; }

public slots:
    /// Shows and fills the destination controls (0 queue, 1 extension, 2 external number).
    void LoadDestinations(int type);

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QString m_callId;
    int m_viewType = AgentCall;
    QLabel *label = nullptr;
    QComboBox *cboDestinationType = nullptr;
    QLabel *lblDestinationNumber = nullptr;
    QComboBox *cboDestinationNumber = nullptr;
    QLabel *lblExternalNumber = nullptr;
    QLineEdit *txtExternalNumber = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
