#pragma once

#include "core/qnproxy/qnpapi.h"

// Qt
#include <QObject>
#include <QString>

class AstConf;
class Call;
class CallNotifier;

/// Turns call events into the desktop's reactions that belong to no single
/// window: bringing the application forward, notifications of incoming,
/// finished and parked calls, recording changes and colleagues joining a
/// conference, the Sennheiser headset's call notices, the phone window's
/// redial entry and pausing the music player. The notifications go through
/// the installed CallNotifier (the main window).
class CallEventHandler final : public QObject
{
    Q_OBJECT

public:
    /// Sets g_CallEventHandler and follows the phone's call signals.
    explicit CallEventHandler(QObject *parent = nullptr);
    ~CallEventHandler() override;

    /// The main window's side (not owned; null: no notifications).
    void SetNotifier(CallNotifier *notifier) { m_notifier = notifier; }

public slots:
    void onCallStarted(Call *call);
    void onCallAnswered(Call *call);
    void onCallFinished(Call *call);
    /// Someone joined a conference room (notified when "notify_new_join_conf" is on).
    void onConferenceJoined(AstConf *conf, QString num, QString name);
    /// A call the user parked landed in the slot.
    void onCallParked(QString slot);
    /// A call's recording state changed; announced only shortly after the user's own recording command.
    void onCallRecordStateChange(qnpapi::RecordingState state);
    /// The softphone found no microphone: its calls send silence.
    void onNoMicrophone();

private:
    bool TraySupportsMessages() const;

    CallNotifier *m_notifier = nullptr;
};

extern CallEventHandler *g_CallEventHandler;
