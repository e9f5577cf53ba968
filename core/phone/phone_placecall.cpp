// Placing a call: the one way the program dials. The message boxes and the
// confirmation dialog are modal, so the event loop runs inside; calls and
// directory users are looked up again by their ids after each of them.

#include "core/phone/phone.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/callnotifier.h"
#include "core/phone/callprompts.h"
#include "core/phone/phoneutils.h"
#include "core/devices/polycom/polycomserver.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"

// Qt
#include <QTimer>

namespace {

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

/// An access code of the PBX configuration, or its default.
QString AccessCode(const char *field, const char *fallback)
{
    const QString code = g_pServer ? g_pServer->GetAccessCode(QLatin1String(field)) : QString();
    return code.isEmpty() ? QLatin1String(fallback) : code;
}

User *DirectoryUser(const QString &extension)
{
    return g_pServer && !extension.isEmpty() ? g_pServer->FindUser(extension) : nullptr;
}

/// A user's video support in lower case; "yes" without a record.
QString VideoSupportOf(const User *user)
{
    return user ? user->GetVideoSupport().toLower() : QStringLiteral("yes");
}

} // namespace

void Phone::SendCallbackRequest(int device, const QString &number)
{
    SendPbxRequest({{QStringLiteral("action"), QStringLiteral("call")},
                    {QStringLiteral("from_number"), CallbackNumberOf(device)},
                    {QStringLiteral("number"), number}});
}

QString Phone::PlaceCall(QString number, int device, bool confirm, bool video, bool unused, bool fromBrowser)
{
    Q_UNUSED(unused)

    if (number.isEmpty())
        return number;

    // Recording pseudo-numbers act on the oldest call.
    const bool pauseRecording = number.startsWith(QLatin1String("pauserec"));
    if (pauseRecording || number.startsWith(QLatin1String("resumerec"))) {
        if (!m_callOrder.isEmpty())
            m_callOrder.first()->pauseRecording(pauseRecording);
        return number;
    }

    if (m_defaultDevice == -1) {
        if (MsgBoxInformation(tr("Phone is not configured. Press OK to configure it."),
                              QMessageBox::Ok | QMessageBox::Cancel, DisplayName()) == QMessageBox::Ok)
            emit phoneConfigurationRequested();
        return number;
    }

    // 4-6.
    if (device == -1)
        device = m_defaultDevice;
    if (m_notifier)
        m_notifier->ShowApplication();
    number.remove(QLatin1Char('#'));

    // Speed dial: "code&&&number".
    const QString speedDialKey = number + QStringLiteral("&&&");
    const QStringList speedDials =
        GetProfileSettingsValue(QStringLiteral("speed_dial_list"), QStringList()).toStringList();
    for (const QString &entry : speedDials) {
        if (!entry.startsWith(speedDialKey))
            continue;
        const QString target = QString(entry).remove(speedDialKey).trimmed();
        if (!target.isEmpty())
            number = target;
        break;
    }

    // A colleague who is busy or in do-not-disturb. The user is kept by
    // extension: the directory may be reloaded while the box is open.
    QString colleague;
    if (const User *user = DirectoryUser(number)) {
        colleague = user->GetExtension();
        if ((user->GetHint() != 0 || user->IsDND()) && user->IsExtensionOnline()) {
            const QString personName = user->GetName(false);
            const QString text =
                user->IsDND()
                    ? tr("%1's status is set to 'Do not Disturb'. You can still call this person, but your call "
                         "will be sent to voicemail.")
                          .arg(personName)
                    : tr("%1 is currently not available.").arg(personName);
            const int choice =
                MsgBoxChoice(text, {tr("Call on available"), tr("Call now anyway"), tr("Call Voicemail")});
            switch (choice) {
            case 0:
                if (User *again = DirectoryUser(colleague))
                    again->SetCallBack(User::CallbackWhenAvailable);
                return number;
            case 1:
                break;
            case 2:
                number = AccessCode("cmd_vm_transfer", "*125") + colleague;
                break;
            default:
                return number;
            }
        }
    }

    PhoneUtils::FormatNumber(number);

    if (video && !Softphone::VideoAvailable()) {
        MsgBoxError(tr("Video calls can't be made. SDL error: %1").arg(Softphone::m_SDLError), QMessageBox::Ok,
                    DisplayName());
        return number;
    }

    m_bCallerIDHiddenOnLastCall = callerIDBlockStatus() == 2;

    if (device >= 20) {
        SendCallbackRequest(device, number);
        return number;
    }

    // Video support of both sides.
    if (video) {
        const bool ownVideo = VideoSupportOf(g_pServer ? g_pServer->FindTaveloUser() : nullptr) ==
                              QLatin1String("yes");
        const bool remoteVideo = VideoSupportOf(DirectoryUser(colleague)) == QLatin1String("yes");
        QString text;
        if (!ownVideo && !remoteVideo)
            text = tr("It seems that your account and the remote party do not support video calls.");
        else if (!ownVideo)
            text = tr("It seems that your account does not support video calls.");
        else if (!remoteVideo)
            text = tr("It seems that remote party does not support video calls.");
        if (!text.isEmpty()) {
            switch (MsgBoxChoice(text, {tr("Audio Call"), tr("Place Video Call anyway")})) {
            case 0:
                video = false;
                break;
            case 1:
                break;
            default:
                return number;
            }
        }
    }

    // Caller ID and confirmation.
    QString callerID;
    const bool browserWithoutConfirmation =
        fromBrowser && GetSettingsValue(QStringLiteral("confirm_number_from_browser"), 1).toInt() == 0;
    if (confirm && !browserWithoutConfirmation) {
        // Without the dialog nothing that asked for a confirmation is dialled.
        CallPrompts::Confirmation confirmation;
        confirmation.number = number;
        if (m_prompts)
            confirmation = m_prompts->ConfirmNumber(number);
        number = confirmation.number;
        if (!confirmation.accepted || number.isEmpty())
            return number;
        device = confirmation.device;
        callerID = confirmation.callerID;
        // The dialog listed no device (-1): the dispatch below refuses it as an unknown device.
        if (device >= 20) {
            SendCallbackRequest(device, number);
            return number;
        }
    } else {
        callerID = m_prompts ? m_prompts->getCallerID() : QString();
        if (!callerID.isEmpty() && GetSettingsValue(QStringLiteral("onetime_callerid"), 0).toInt() == 1) {
            SetSettingsValue(QStringLiteral("onetime_callerid"), 0);
            SetSettingsValue(QStringLiteral("outbound_callerid"), QString());
            emit callerIDResetRequested();
        }
    }

    if (!callerID.isEmpty() && !number.startsWith(QLatin1Char('*')))
        number = QStringLiteral("%1*%2*%3").arg(AccessCode("cmd_cidlist", "*65"), callerID, number);

    // Dispatch by device.
    switch (device) {
    case 1: {
        const User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
        if (own && !own->IsExtensionOnline())
            MsgBoxInformation(tr("It seems that your phone is not registered. Call may fail."), QMessageBox::Ok,
                              DisplayName());
        if (m_bPolycomMode) {
            if (!m_polycomServer->IsConnected()) {
                MsgBoxError(tr("Application could not authorize on Polycom device."), QMessageBox::Ok, DisplayName());
                return number;
            }
            emit Polycom_Call(number);
        } else {
            SendPbxRequest({{QStringLiteral("action"), QStringLiteral("call")},
                            {QStringLiteral("device"), 1},
                            {QStringLiteral("number"), number},
                            {QStringLiteral("user_data"), QVariantMap{{QStringLiteral("number_dialed"), number}}}});
        }
        break;
    }
    case 0: {
        // The softphone holds every other call before its INVITE goes out.
        // When the dial then fails, the conversation that was going on is
        // taken off hold again, with the microphone as it was.
        QList<int> talking;
        const bool wasMuted = gSoftphone && gSoftphone->IsMuted();
        if (gSoftphone) {
            for (const SIPCall *leg : qAsConst(gSoftphone->m_callList)) {
                if (leg->IsAnswered() && !leg->IsOnHold())
                    talking.append(leg->GetCallID());
            }
        }
        const SIPCall *leg = gSoftphone ? gSoftphone->Call(g_pServer ? g_pServer->GetUsername(false) : QString(),
                                                           number, true, -1, video)
                                        : nullptr;
        if (!leg) {
            // The softphone's own message box ran the event loop: the legs
            // are looked up again by their pjsua ids.
            for (int sipCallId : qAsConst(talking)) {
                if (gSoftphone && gSoftphone->FindCall(sipCallId))
                    gSoftphone->Hold(sipCallId, false, false);
            }
            if (!talking.isEmpty() && wasMuted && gSoftphone && !gSoftphone->IsMuted())
                muteMicrophone(true, false);
            QTimer::singleShot(0, this, [this, number] { emit placeCallFailed(number); });
        }
        break;
    }
    default:
        MsgBoxError(tr("Unknown device."), QMessageBox::Ok, DisplayName());
        return number;
    }

    return number;
}
