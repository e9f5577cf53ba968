/*
 * Reacts to call signals by driving the installed notifier, the headset integration and the music
 * player, and keeps no call state of its own. Started, answered and finished calls arrive from
 * gPhone, the microphone warning from gSoftphone, through connections made in the constructor. A
 * missing notifier, headset or server only drops the reaction that needs it. User settings are
 * read when an event arrives, so a changed setting applies from the next event on.
 */
#include "core/phone/calleventhandler.h"

#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/phone/callnotifier.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"

// Qt
#include <QDateTime>

CallEventHandler *g_CallEventHandler = nullptr;

namespace {

constexpr int kNoticeMs = 10000;
/// How long after the user's own recording command a recording change is announced.
constexpr qint64 kRecordingNoticeWindowSeconds = 5;

// Callers differ in how they read the number: notification switches are on for anything but 0,
// while bringing the application forward needs exactly 1, so a stored 2 enables the first kind
// only.
int Setting(const char *key, int defaultValue)
{
    return GetSettingsValue(QLatin1String(key), defaultValue).toInt();
}

} // namespace

// Connects only to objects that already exist, so gPhone and gSoftphone must be set before this
// runs; a null one is skipped and not tried again later.
CallEventHandler::CallEventHandler(QObject *parent)
    : QObject(parent)
{
    g_CallEventHandler = this;
    if (gPhone) {
        connect(gPhone, &Phone::newCallStarted, this, &CallEventHandler::onCallStarted);
        connect(gPhone, &Phone::callAnswered, this, &CallEventHandler::onCallAnswered);
        connect(gPhone, &Phone::callFinished, this, &CallEventHandler::onCallFinished);
    }
    if (gSoftphone)
        connect(gSoftphone, &Softphone::noMicrophone, this, &CallEventHandler::onNoMicrophone);
}

void CallEventHandler::onNoMicrophone()
{
    if (TraySupportsMessages())
        m_notifier->ShowTrayIconMessage(tr("No microphone"),
                                        tr("No microphone was found: your calls send silence until one is connected."),
                                        QString(), kNoticeMs, CallNotifier::Warning);
}

CallEventHandler::~CallEventHandler()
{
    // The comparison keeps the pointer of a handler that was constructed after this one.
    if (g_CallEventHandler == this)
        g_CallEventHandler = nullptr;
}

// Includes the null test of m_notifier, so code behind a true result may use the pointer directly.
bool CallEventHandler::TraySupportsMessages() const
{
    return m_notifier && m_notifier->SupportsMessages();
}

void CallEventHandler::onCallStarted(Call *call)
{
    if (!call)
        return;

    // For every new call, incoming or outgoing.
    if (Setting("activate_app_on_inbound_call", 0) == 1 && m_notifier)
        m_notifier->ShowApplication();

    if (call->incoming) {
        const QString number = call->number;
        QString callerName = call->name;
        // A name that only repeats the number or says "unknown" counts as no name: number 101 with
        // name "101" gives the title "You have a call from:" and the text 101, while name "Sales"
        // becomes the title itself.
        if (callerName == number || callerName.contains(QLatin1String("unknown"), Qt::CaseInsensitive))
            callerName.clear();
        if (m_notifier)
            m_notifier->AlertApplication();
        if (Setting("notify_incoming_call", 1) != 0 && TraySupportsMessages()) {
            if (!callerName.isEmpty())
                m_notifier->ShowTrayIconMessage(callerName, tr("Calling from: %1").arg(number), number, kNoticeMs,
                                                CallNotifier::Information);
            else
                m_notifier->ShowTrayIconMessage(tr("You have a call from:"), number, number, kNoticeMs,
                                                CallNotifier::Information);
        }
        // Stands outside the notification test, so the headset is told of the call even when tray
        // messages are switched off.
        if (g_pSennheiser)
            g_pSennheiser->SendIncomingCall(call->sennheiserId, call->uid);
    } else {
        if (g_pSennheiser)
            g_pSennheiser->SendOutgoingCallStarted(call->sennheiserId, call->uid, call->name);
        if (m_notifier)
            m_notifier->SetLastCallInfo(call->number, call->name);
    }

    PhoneUtils::PauseMusicPlayer(true);
}

void CallEventHandler::onCallAnswered(Call *call)
{
    if (call && g_pSennheiser) {
        // An outgoing call is reported whenever it is answered; an incoming one only when it was
        // not answered from the headset, which would otherwise be told of its own action.
        if (!call->incoming)
            g_pSennheiser->SendOutgoingCallAccepted(call->sennheiserId);
        else if (!call->answeredFromHeadset)
            g_pSennheiser->SendIncomingCallAnswered(call->sennheiserId);
    }
    // Passes a mute that was set before the call on to the headset; this does not depend on the
    // call pointer.
    if (gSoftphone && gSoftphone->IsMuted() && g_pSennheiser)
        g_pSennheiser->SendMuteUnmute(true);
}

// Relies on Phone::destroyCall emitting the signal before it removes the call. With two calls, the
// first to finish sees a registry size of 2 and the music stays paused; the last sees 1 and the
// player resumes.
void CallEventHandler::onCallFinished(Call *call)
{
    if (!call)
        return;

    // Only the pointer is tested here, because ShowPopupNotification itself is limited to desktops
    // that support tray messages.
    if (Setting("notify_call_finished", 1) != 0 && m_notifier) {
        if (const User *user = g_pServer ? g_pServer->FindUser(call->number) : nullptr)
            m_notifier->ShowPopupNotification(tr("Call finished"), user->GetName(false), user->GetExtension());
        else
            m_notifier->ShowPopupNotification(tr("Call finished"), call->number, QString());
    }

    // The finishing call is still in the registry.
    if (gPhone && gPhone->m_callMap.size() == 1)
        PhoneUtils::PauseMusicPlayer(false);
}

void CallEventHandler::onConferenceJoined(AstConf *conf, QString num, QString name)
{
    if (!conf || !m_notifier)
        return;
    // Off unless the setting is stored as non-zero; dynamic conferences and the user's own
    // extension are not announced.
    if (Setting("notify_new_join_conf", 0) == 0 || conf->dynamic || (gPhone && gPhone->IsOurAccount(num)))
        return;

    const QString shown = name.isEmpty() || name.contains(QLatin1String("unknown")) ? num : name;
    // The lookup uses the number, not the displayed name, because only a directory user has an
    // extension whose avatar can be shown.
    const User *user = g_pServer ? g_pServer->FindUser(num) : nullptr;
    m_notifier->ShowTrayIconMessage(shown, tr("has joined the conference: %1").arg(conf->name),
                                    user ? user->GetExtension() : QString(), kNoticeMs, CallNotifier::Information);
}

void CallEventHandler::onCallParked(QString slot)
{
    if (!TraySupportsMessages())
        return;
    m_notifier->ShowTrayIconMessage(tr("Call parked"), tr("Ext: %1").arg(slot), QString(), kNoticeMs,
                                    CallNotifier::Information);
}

void CallEventHandler::onCallRecordStateChange(qnpapi::RecordingState state)
{
    // Whole seconds are compared and the limit is inclusive: after a command at 1000, a change at
    // 1005 is announced and one at 1006 is dropped.
    const qint64 sinceCommand = QDateTime::currentSecsSinceEpoch() - qint64(Call::CallRecordingUserActionTimestamp);
    if (sinceCommand > kRecordingNoticeWindowSeconds || !m_notifier)
        return;
    QString title;
    if (state == qnpapi::RecordingPaused)
        title = tr("Call recording paused");
    else if (state == qnpapi::Recording)
        title = tr("Call is being recorded");
    else
        title = tr("Call recording stopped");
    m_notifier->ShowTrayIconMessage(title, QString::fromLatin1(tavelo::kDisplayName), QString(), kNoticeMs,
                                    CallNotifier::Information);
}
