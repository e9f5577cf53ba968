#pragma once

// Qt
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// A supervisor's short message (information, warning or alert) to agents
/// and supervisors logged in with a desktop client, or to one agent.
class SendMessageDialog final : public QDialog
{
    Q_OBJECT

public:
    /// With an agent id the message goes to that agent only and the recipient list is hidden.
    SendMessageDialog(const QString &agentId = QString(), QWidget *parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~SendMessageDialog() override;

    QTreeWidget *recipients() const { return tree; }
    QComboBox *typeBox() const { return cboType; }
    QLineEdit *messageField() const { return txtMessage; }
    QPushButton *sendButton() const { return btnSend; }

public slots:
    void OnDestinationChanged(int index);
    void OnMessageTypeChanged(int index);
    void OnOK();
    void OnCancel();

private:
    QString m_recipient;
    QLabel *lblSelectUsers = nullptr;
    QTreeWidget *tree = nullptr;
    QComboBox *cboType = nullptr;
    QLineEdit *txtMessage = nullptr;
    QPushButton *btnSend = nullptr;
    QPushButton *btnClose = nullptr;
};
