#pragma once

// Qt
#include <QDialog>
#include <QString>

class Agent;
class QLabel;
class QPushButton;

/// The card of one call-centre agent with the supervisor's actions on it:
/// listen in, log out, pause or un-pause, transfer the current call, chat.
/// It keeps only the agent's id; every action looks the agent up again.
class AgentDialog final : public QDialog
{
    Q_OBJECT

public:
    AgentDialog(Agent *agent, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~AgentDialog() override;

    QString agentId() const { return m_agentId; }

public slots:
    void OnTransferClicked();
    void OnListenClicked();
    void OnLogOutClicked();
    void onChatClicked();
    void onPauseClicked();

private:
    void Fill(Agent *agent);
    Agent *Find() const;

    QString m_agentId;
    QLabel *lblAvatar = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblNumber = nullptr;
    QLabel *lblType = nullptr;
    QLabel *lblQueues = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnListen = nullptr;
    QPushButton *btnLogOut = nullptr;
    QPushButton *btnTransfer = nullptr;
    QPushButton *btnChat = nullptr;
    QPushButton *btnPause = nullptr;
    QPushButton *btnClose = nullptr;
};
