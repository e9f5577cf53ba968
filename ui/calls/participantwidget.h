#pragma once

#include "core/qnproxy/astconf.h"

// Qt
#include <QPointer>
#include <QWidget>

class CallWindow;
class QLabel;
class QMenu;
class QMovie;
class QTaveloLabel;

/// One row of a call window's conference participant list: avatar, name,
/// speak time or invitation state, a status icon that un-mutes, cancels or
/// retries, the talking indicator and an options menu with Mute and Kick.
class ParticipantWidget final : public QWidget
{
    Q_OBJECT

public:
    ParticipantWidget(QWidget *parent, AstConf::Participant *participant, CallWindow *window);
    ~ParticipantWidget() override;

    void updateSpeakTime(unsigned seconds);
    void setTalking(bool talking, QString uid);
    bool isTalking() const;
    void mute(bool mute);

    const AstConf::Participant &participant() const { return m_participant; }
    QMenu *optionsMenu() const { return m_menu; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onImageClicked();
    void onOptionsClicked();
    void onMute();
    void onKick();

private:
    void ApplyTooltips();

    AstConf::Participant m_participant;
    QPointer<CallWindow> m_window;
    QMenu *m_menu = nullptr;
    QMovie *m_talkingMovie = nullptr;
    bool m_talking = false;
    QLabel *lblAvatar = nullptr;
    QLabel *lblName = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblTalking = nullptr;
    QTaveloLabel *statusImage = nullptr;
    QTaveloLabel *lblOptions = nullptr;
};
