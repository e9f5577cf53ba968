/*
 * Maps the integer ids the softphone uses to liblinphone's accounts and calls, and carries out
 * requests on them. AddAccount and AddCall fill m_accounts and m_calls, which the other methods
 * search. A request on a call looks up its id with CallOf and wakes the stack; its result says
 * only whether liblinphone took the request, while the outcome shows later in the states that
 * AccountInfo and GetCallInfo read. Digits take a longer path: SendDtmf queues them, SendNextDtmf
 * sends at most one per call and pass, and InfoKeyAnswered holds the next one back while a SIP
 * INFO is unanswered.
 */
#include "core/sip/sipstack_linphone.h"

#include "core/base/diagnosticlog.h"
#include "core/sip/sipstack_shared.h"
#include "core/sip/siptraffic.h"

// Qt
#include <QDateTime>

// liblinphone
#include <linphone/api/c-account-params.h>
#include <linphone/api/c-account.h>
#include <linphone/api/c-address.h>
#include <linphone/api/c-audio-device.h>
#include <linphone/api/c-auth-info.h>
#include <linphone/api/c-call-stats.h>
#include <linphone/core.h>
#include <linphone/factory.h>
#include <linphone/logging.h>
#include <linphone/lpconfig.h>

using namespace SipStackDetail;

int LinphoneSipStack::IdOfCall(LinphoneCall *call) const
{
    if (!call)
        return -1;
    const void *data = linphone_call_get_user_data(call);
    // AddCall stores the id plus one, so a null pointer means that no id was given yet. Id 0 is
    // stored as 1 and read back here as 0.
    if (!data)
        return -1;
    const int id = static_cast<int>(reinterpret_cast<quintptr>(data)) - 1;
    // The number alone is not enough: the table must still hold this very call under that id, so a
    // call whose entry is gone or replaced yields -1.
    return m_calls.value(id, nullptr) == call ? id : -1;
}

// Gives the call the next id and enters it in both directions: id to call in m_calls, call to id
// in its user data. Does not check for an earlier entry, so callers ask IdOfCall first, or one
// call would get two ids.
int LinphoneSipStack::AddCall(LinphoneCall *call)
{
    const int id = m_nextCallId++;
    // The table's entry holds a reference of its own, which keeps the pointer valid after
    // liblinphone drops the call. Whoever removes the entry has to release it.
    linphone_call_ref(call);
    linphone_call_set_user_data(call, reinterpret_cast<void *>(static_cast<quintptr>(id + 1)));
    m_calls.insert(id, call);
    return id;
}

// Searches by pointer, as accounts carry no id in their user data the way calls do.
int LinphoneSipStack::IdOfAccount(LinphoneAccount *account) const
{
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it) {
        if (it.value() == account)
            return it.key();
    }
    return -1;
}

// Builds the parameters first, then creates the account, enters its credentials and adds it to the
// core; the id is given last, so an attempt that fails uses up no id.
int LinphoneSipStack::AddAccount(const QString &identity, const QString &server, const QString &user,
                         const QString &password, int expires, int keepAlive, const QString &contactParameters)
{
    if (!m_core)
        return -1;
    LinphoneAccountParams *params = linphone_core_create_account_params(m_core);
    LinphoneAddress *identityAddress = linphone_core_interpret_url(m_core, Utf8(identity).constData());
    LinphoneAddress *serverAddress = linphone_core_interpret_url(m_core, Utf8(server).constData());
    // Either address may have failed to parse while the other did not, so each is released on its
    // own, and the parameters with them.
    if (!identityAddress || !serverAddress) {
        if (identityAddress)
            linphone_address_unref(identityAddress);
        if (serverAddress)
            linphone_address_unref(serverAddress);
        linphone_account_params_unref(params);
        return -1;
    }
    // The REGISTER's Request-URI is made from the identity (without its
    // user): it names the registrar's transport too. From and To never
    // carry a port or transport with this stack.
    if (linphone_address_get_transport(serverAddress) != LinphoneTransportUdp)
        linphone_address_set_transport(identityAddress, linphone_address_get_transport(serverAddress));
    linphone_account_params_set_identity_address(params, identityAddress);
    linphone_account_params_set_server_address(params, serverAddress);
    // A registrar reached by IP is checked against the IPs its certificate names.
    const QHostAddress registrarIp(Text(linphone_address_get_domain(serverAddress)));
    // A host name does not parse as an IP and leaves both fields untouched. The address is shared
    // by the whole process, hence the mutex; m_registrarIp notes that this stack set it.
    if (!registrarIp.isNull()) {
        QMutexLocker lock(&g_registrarIpMutex);
        g_registrarIp = registrarIp;
        m_registrarIp = true;
    }
    linphone_address_unref(identityAddress);
    linphone_address_unref(serverAddress);
    linphone_account_params_set_expires(params, expires);
    linphone_account_params_enable_register(params, TRUE);
    // The registrar is the proxy of every request, so calls follow the
    // account's transport (TLS too) and in-dialog requests the record-route.
    linphone_account_params_enable_outbound_proxy(params, TRUE);
    linphone_account_params_enable_publish(params, FALSE);
    if (!contactParameters.isEmpty()) {
        QString parameters = contactParameters;
        // The parameters are set without a leading separator: ";a=1;b=2" becomes "a=1;b=2". Just
        // one semicolon is taken off.
        if (parameters.startsWith(QLatin1Char(';')))
            parameters.remove(0, 1);
        linphone_account_params_set_contact_uri_parameters(params, Utf8(parameters).constData());
    }
    // The keep-alives are the stack's own, to the registrar only (sipstack_keepalive.cpp).
    linphone_core_enable_keep_alive(m_core, FALSE);

    LinphoneAccount *account = linphone_core_create_account(m_core, params);
    linphone_account_params_unref(params);
    if (!account)
        return -1;
    // The credentials name no realm or domain, so they are not tied to one the registrar would
    // have to announce. They are entered before the account is added, so they are there when its
    // first REGISTER is challenged.
    LinphoneAuthInfo *auth = linphone_factory_create_auth_info(linphone_factory_get(), Utf8(user).constData(),
                                                               nullptr, Utf8(password).constData(), nullptr,
                                                               nullptr, nullptr);
    linphone_core_add_auth_info(m_core, auth);
    linphone_auth_info_unref(auth);
    if (linphone_core_add_account(m_core, account) != 0) {
        linphone_account_unref(account);
        return -1;
    }
    // Dial ignores its account id and relies on this default, so with several accounts the one
    // added last carries the outgoing calls.
    linphone_core_set_default_account(m_core, account);
    // A deadline on m_clock, kRegisterStartMs from now; RefreshRegistration moves it in the same
    // way.
    m_registerStartUntilMs = m_clock.elapsed() + kRegisterStartMs;
    Wake();
    const int id = m_nextAccountId++;
    m_accounts.insert(id, account);
    BoundChannelLife();
    // keepAlive only decides whether the timer starts; the pace comes from the configuration. With
    // keepAlive 30 and keepAliveSeconds 15 it fires every 15000 ms. The lower bound of one second
    // keeps a zero or negative setting from making a timer that fires without pause. A timer
    // already running serves further accounts too.
    if (keepAlive > 0 && !m_config.tls && !m_keepAliveTimer.isActive())
        m_keepAliveTimer.start(qMax(1, m_config.keepAliveSeconds) * 1000);
    return id;
}

// True means that the account exists and a REGISTER was asked for. The registrar's answer comes
// later and is read with AccountInfo.
bool LinphoneSipStack::RefreshRegistration(int accountId)
{
    LinphoneAccount *account = m_accounts.value(accountId, nullptr);
    if (!account)
        return false;
    linphone_account_refresh_register(account);
    m_registerStartUntilMs = m_clock.elapsed() + kRegisterStartMs;
    Wake();
    return true;
}

QList<int> LinphoneSipStack::Accounts() const
{
    QList<int> ids = m_accounts.keys();
    // Ids grow with each account, so sorting lists the accounts in the order they were added.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Translates liblinphone's registration state into a SIP status code and text. Each output pointer
// may be null when the caller does not want that value; for an unknown account none of them is
// written.
bool LinphoneSipStack::AccountInfo(int accountId, QString *uri, int *statusCode, QString *statusText) const
{
    LinphoneAccount *account = m_accounts.value(accountId, nullptr);
    if (!account)
        return false;
    const LinphoneAccountParams *params = linphone_account_get_params(account);
    if (uri) {
        const LinphoneAddress *identity = linphone_account_params_get_identity_address(params);
        char *text = identity ? linphone_address_as_string_uri_only(identity) : nullptr;
        *uri = Text(text);
        // The address text was allocated for the caller and has to be freed here; without an
        // identity it is null, which is harmless to free.
        bctbx_free(text);
    }
    int code = 0;
    QString phrase;
    switch (linphone_account_get_state(account)) {
    case LinphoneRegistrationOk:
        code = 200;
        phrase = QStringLiteral("OK");
        break;
    case LinphoneRegistrationFailed:
    case LinphoneRegistrationCleared: {
        const LinphoneErrorInfo *info = linphone_account_get_error_info(account);
        code = info ? linphone_error_info_get_protocol_code(info) : 0;
        phrase = info ? Text(linphone_error_info_get_phrase(info)) : QString();
        // The code must not stay 0 here, as 0 tells the caller that the registration is still
        // under way. A failure without a SIP code becomes 408 but keeps the stack's own phrase if
        // there is one.
        if (code <= 0) {
            // No final answer from the registrar (time-out, connection failed).
            code = 408;
            if (phrase.isEmpty())
                phrase = QStringLiteral("Request Timeout");
        }
        break;
    }
    default:
        code = 0;
        phrase = QStringLiteral("In Progress");
        break;
    }
    if (statusCode)
        *statusCode = code;
    if (statusText)
        *statusText = phrase;
    return true;
}

// Wraps Dial so that each failure is logged in one place, whether or not the caller passed an
// error pointer. Dial writes through its pointer unchecked, hence the local one. On success the
// caller's error is overwritten too, with code 0 and no text.
int LinphoneSipStack::MakeCall(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers,
                       bool video, DialError *error)
{
    DialError failure;
    const int id = Dial(accountId, uri, headers, video, &failure);
    if (error)
        *error = failure;
    if (id < 0)
        LogSIP(QStringLiteral("The call to %1 could not be started: %2 (%3)").arg(uri, failure.text).arg(failure.code));
    return id;
}

// The checks run from the cheapest to the call itself, and the first that fails decides the error
// code. Up to the address check there is nothing to release.
int LinphoneSipStack::Dial(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers, bool video,
                   DialError *error)
{
    // The call goes out through the default account, the one account the softphone adds.
    Q_UNUSED(accountId)
    if (!m_core) {
        *error = {DialNotRunning, QStringLiteral("The SIP stack is not running")};
        return -1;
    }
    // The core's count covers every call it has, held and ringing ones included. With a limit of 4
    // and 4 calls present, the fifth is refused before any INVITE is made.
    if (linphone_core_get_calls_nb(m_core) >= linphone_core_get_max_calls(m_core)) {
        *error = {DialTooManyCalls, QStringLiteral("Too many calls")};
        return -1;
    }
    if (!SoundDevicesPresent()) {
        *error = {DialSoundDeviceMissing, QStringLiteral("The sound device is gone")};
        return -1;
    }
    LinphoneAddress *address = linphone_core_interpret_url(m_core, Utf8(uri).constData());
    if (!address) {
        *error = {DialInvalidAddress, QStringLiteral("Invalid address")};
        return -1;
    }
    LinphoneCallParams *params = linphone_core_create_call_params(m_core, nullptr);
    linphone_call_params_enable_video(params, video ? TRUE : FALSE);
    for (const auto &header : headers)
        linphone_call_params_add_custom_header(params, Utf8(header.first).constData(),
                                               Utf8(header.second).constData());
    LinphoneCall *call = linphone_core_invite_address_with_params(m_core, address, params);
    // Parameters and address are released before the result is looked at, so the failing path
    // below has nothing left to free.
    linphone_call_params_unref(params);
    linphone_address_unref(address);
    if (!call) {
        *error = {linphone_core_is_network_reachable(m_core) ? DialRefused : DialNetworkUnreachable,
                  linphone_core_is_network_reachable(m_core) ? QStringLiteral("The SIP stack refused the call")
                                                             : QStringLiteral("No network")};
        return -1;
    }
    // The call's signalling goes at once, then at the short pace.
    Wake();
    // liblinphone reports a new call's first states while the invite function is still running, so
    // the call may have its id already. It is added only if it has none.
    int id = IdOfCall(call);
    if (id < 0)
        id = AddCall(call);
    return id;
}

bool LinphoneSipStack::SoundDevicesPresent()
{
    // Audio from files needs no device; otherwise the devices chosen last
    // must still be there (a headset pulled out leaves the stack without
    // one). The stack's list is read again while no call uses a device.
    if (m_config.soundFiles || (m_chosenCapture.isEmpty() && m_chosenPlayback.isEmpty()))
        return true;
    // Reading the list again is what makes an unplugged device disappear from it, or a replugged
    // one return.
    if (linphone_core_get_calls_nb(m_core) == 0)
        linphone_core_reload_sound_devices(m_core);
    // A side with no chosen device counts as present from the start. With capture "Headset" and no
    // playback chosen, only a listed device of that name that can capture is needed; one that can
    // only play does not count.
    bool capture = m_chosenCapture.isEmpty();
    bool playback = m_chosenPlayback.isEmpty();
    const QList<AudioDevice> devices = AudioDevices();
    for (const AudioDevice &device : devices) {
        capture = capture || (device.capture && device.name == m_chosenCapture);
        playback = playback || (device.playback && device.name == m_chosenPlayback);
    }
    return capture && playback;
}

// Splits by code: 180 only reports ringing and leaves the call open, any 2xx accepts, and
// everything else declines, other 1xx codes such as 183 included.
bool LinphoneSipStack::Answer(int callId, int code, bool video)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return false;
    if (code == 180) {
        linphone_call_notify_ringing(call);
        return true;
    }
    if (code >= 200 && code < 300) {
        // The parameters start from the call itself, so the answer fits what the far end offered;
        // only the video choice is set on top. Even with video true, the outcome still depends on
        // the offer.
        LinphoneCallParams *params = linphone_core_create_call_params(m_core, call);
        linphone_call_params_enable_video(params, video ? TRUE : FALSE);
        const LinphoneStatus status = linphone_call_accept_with_params(call, params);
        linphone_call_params_unref(params);
        return status == 0;
    }
    // The refusal goes out with the code asked for (486 busy, 603 declined,
    // 404 not found, 480 unavailable ...); a code the stack has no reason for is "busy".
    LinphoneReason reason = linphone_error_code_to_reason(code);
    if (reason == LinphoneReasonNone || reason == LinphoneReasonUnknown)
        reason = LinphoneReasonBusy;
    return linphone_call_decline(call, reason) == 0;
}

// True means that the termination was started. The call keeps its entry in m_calls at this point,
// so the id must not be taken as gone on return.
bool LinphoneSipStack::Hangup(int callId)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    return call && linphone_call_terminate(call) == 0;
}

// True means that the hold was requested, not that the far end has agreed; the change is reported
// by mediaStateChanged. Resume works the same way.
bool LinphoneSipStack::Hold(int callId)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    return call && linphone_call_pause(call) == 0;
}

bool LinphoneSipStack::Resume(int callId)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    return call && linphone_call_resume(call) == 0;
}

bool LinphoneSipStack::Transfer(int callId, const QString &uri)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return false;
    LinphoneAddress *address = linphone_core_interpret_url(m_core, Utf8(uri).constData());
    // An address that does not parse ends the attempt before any REFER is sent, so the call goes
    // on as it was.
    if (!address)
        return false;
    const LinphoneStatus status = linphone_call_transfer_to(call, address);
    linphone_address_unref(address);
    return status == 0;
}

// The order of the ids matters: the far end of callId receives the REFER and is told to take the
// place of this side in otherCallId.
bool LinphoneSipStack::TransferToCall(int callId, int otherCallId)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    LinphoneCall *other = CallOf(otherCallId);
    return call && other && linphone_call_transfer_to_another(call, other) == 0;
}

bool LinphoneSipStack::SendDtmf(int callId, const QString &digits)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    if (!call || digits.isEmpty())
        return false;
    // Appending keeps the order of separate requests: "12" followed by "3" while the 2 still waits
    // leaves "23" in the queue. The running timer then takes care of them, and sending here as
    // well would cut the pause short.
    m_pendingDtmf[callId] += digits;
    // The first digit goes at once unless earlier ones are still being sent.
    if (!m_dtmfTimer.isActive())
        SendNextDtmf();
    return true;
}

// True when the call's next key may go: none is outstanding, or the last one was answered, finally
// refused or given up. False while it is waited for or has just been sent again. An answer is
// recognised by counting: if two INFO answers were known for the SIP Call-ID before sending, a
// count of three means this key has its answer.
bool LinphoneSipStack::InfoKeyAnswered(int callId, LinphoneCall *call)
{
    auto key = m_infoKeys.find(callId);
    if (key == m_infoKeys.end())
        return true;
    const LinphoneCallLog *log = linphone_call_get_call_log(call);
    const SipTraffic::InfoAnswers answers =
        SipTraffic::instance().InfoAnswersOf(log ? Text(linphone_call_log_get_call_id(log)) : QString());
    const qint64 waited = QDateTime::currentMSecsSinceEpoch() - key->sentAtMs;
    // The time is taken from the wall clock. If that is set back, the wait turns negative and the
    // key is given up at once, instead of blocking the queue until the clock has caught up.
    if (answers.count == key->answersBefore) {
        // Not answered yet: the next key waits, so that the keys keep their order.
        if (waited >= 0 && waited < kInfoAnswerWaitMs)
            return false;
        LogSIP(QStringLiteral("The digit %1 on call %2 got no answer.").arg(QChar::fromLatin1(key->digit)).arg(callId));
        m_infoKeys.erase(key);
        return true;
    }
    // The first sending counts as try 1, so with kMaxInfoTries at 4 a key is repeated three times
    // at most. A 491 to the fourth try falls through, is logged as a refusal and lets the next key
    // go.
    if (answers.lastStatus == 491 && key->tries < kMaxInfoTries) {
        ++key->tries;
        // The count moves up to include the 491 just read; otherwise the next pass would take that
        // old answer for the reply to the repeated key.
        key->answersBefore = answers.count;
        key->sentAtMs = QDateTime::currentMSecsSinceEpoch();
        LogSIP(QStringLiteral("The digit %1 on call %2 was answered 491: sent again.")
                   .arg(QChar::fromLatin1(key->digit))
                   .arg(callId));
        // If the repeat cannot be sent, no answer will come, so the entry goes. The result is
        // still false, and the next pass finds nothing outstanding and moves on.
        if (linphone_call_send_dtmf(call, key->digit) != 0)
            m_infoKeys.erase(key);
        return false;
    }
    if (answers.lastStatus >= 300)
        LogSIP(QStringLiteral("The digit %1 on call %2 was refused: %3.")
                   .arg(QChar::fromLatin1(key->digit))
                   .arg(callId)
                   .arg(answers.lastStatus));
    m_infoKeys.erase(key);
    return true;
}

void LinphoneSipStack::SendNextDtmf()
{
    // The last key of a call sent as SIP INFO: sent again when refused with
    // 491; a call that went keeps none. Calls with keys still queued are read below.
    const QList<int> sent = m_infoKeys.keys();
    // Works on a copy of the ids, because both branches can remove entries from m_infoKeys during
    // the loop.
    for (const int id : sent) {
        LinphoneCall *call = CallOf(id);
        if (!call)
            m_infoKeys.remove(id);
        else if (!m_pendingDtmf.contains(id))
            InfoKeyAnswered(id, call);
    }
    // Each call sends at most one key per pass, independently of the others. For "12" the first
    // pass sends 1 and leaves "2", the next sends 2 and drops the entry; with SIP INFO the loop
    // above then watches over that last key.
    for (auto it = m_pendingDtmf.begin(); it != m_pendingDtmf.end();) {
        LinphoneCall *call = CallOf(it.key());
        if (!call || it.value().isEmpty()) {
            it = m_pendingDtmf.erase(it);
            continue;
        }
        // The queue stays as it is while the previous key is unanswered; only this call waits, the
        // others still get their turn.
        if (m_config.dtmfInfo && !InfoKeyAnswered(it.key(), call)) {
            ++it;
            continue;
        }
        const char digit = it.value().at(0).toLatin1();
        // The digit leaves the queue before it is sent, so one that cannot be sent is logged and
        // skipped rather than holding up those behind it.
        it.value().remove(0, 1);
        if (m_config.dtmfInfo) {
            const LinphoneCallLog *log = linphone_call_get_call_log(call);
            InfoKey key;
            key.digit = digit;
            // The count has to be taken before the key is sent. Taken afterwards, it could already
            // include this key's answer, and the key would seem unanswered until the time-out.
            key.answersBefore =
                SipTraffic::instance().InfoAnswersOf(log ? Text(linphone_call_log_get_call_id(log)) : QString()).count;
            key.sentAtMs = QDateTime::currentMSecsSinceEpoch();
            key.tries = 1;
            m_infoKeys.insert(it.key(), key);
        }
        if (linphone_call_send_dtmf(call, digit) != 0) {
            LogSIP(QStringLiteral("The digit %1 could not be sent on call %2.").arg(QChar::fromLatin1(digit)).arg(it.key()));
            // Without this, the next key would wait kInfoAnswerWaitMs for the answer to a key that
            // never went out. With RFC 2833 there is no entry and nothing happens.
            m_infoKeys.remove(it.key());
        }
        if (it.value().isEmpty())
            it = m_pendingDtmf.erase(it);
        else
            ++it;
    }
    // The pause lets the far end hear each key: an RFC 2833 event lasts
    // about 100 ms, and a key sent while one sounds replaces it.
    m_dtmfTimer.start();
}

bool LinphoneSipStack::SetVideoSend(int callId, bool send)
{
    Wake();
    LinphoneCall *call = CallOf(callId);
    if (!call || !m_core)
        return false;
    const LinphoneCallParams *current = linphone_call_get_current_params(call);
    // Only the direction of video already running is changed here; a call without it is refused,
    // not upgraded.
    if (!current || !linphone_call_params_video_enabled(current))
        return false;
    LinphoneCallParams *params = linphone_core_create_call_params(m_core, call);
    linphone_call_params_enable_video(params, TRUE);
    // Stopping the camera leaves incoming video on: the direction becomes receive only, not
    // inactive.
    linphone_call_params_set_video_direction(params, send ? LinphoneMediaDirectionSendRecv
                                                          : LinphoneMediaDirectionRecvOnly);
    const LinphoneStatus status = linphone_call_update(call, params);
    linphone_call_params_unref(params);
    return status == 0;
}

// Uses the conference that already runs, if there is one, so calling it again brings further calls
// into it. At least two ids are needed even then.
bool LinphoneSipStack::Conference(const QList<int> &callIds)
{
    Wake();
    if (!m_core || callIds.size() < 2)
        return false;
    LinphoneConference *conference = linphone_core_get_conference(m_core);
    LinphoneConference *created = nullptr;
    if (!conference) {
        LinphoneConferenceParams *params = linphone_core_create_conference_params(m_core);
        // Audio only, and with this side as a participant, so the local user hears and speaks in
        // the conference.
        linphone_conference_params_enable_video(params, FALSE);
        linphone_conference_params_enable_local_participant(params, TRUE);
        created = linphone_core_create_conference_with_params(m_core, params);
        linphone_conference_params_unref(params);
        if (!created)
            return false;
        conference = created;
    }
    // One call that cannot join does not stop the rest, and those that joined stay in. False
    // therefore means that at least one is missing, not that there is no conference.
    bool ok = true;
    for (int id : callIds) {
        LinphoneCall *call = CallOf(id);
        // liblinphone answers 0 or 1 on success.
        if (!call || linphone_conference_add_participant(conference, call) < 0)
            ok = false;
    }
    // The core keeps the conference; ours was the creator's reference.
    if (created)
        linphone_conference_unref(created);
    return ok;
}

QList<int> LinphoneSipStack::Calls() const
{
    QList<int> ids = m_calls.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

quintptr LinphoneSipStack::CallVideoWindow(int callId) const
{
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return 0;
    return reinterpret_cast<quintptr>(linphone_call_get_native_video_window_id(call));
}

// Collects a snapshot from the tables kept here, the call's liblinphone objects and the observed
// SIP traffic. An unknown id gives a default CallInfo, whose invite state 0 looks like a call not
// yet begun; HasCall tells the two apart.
SipStack::CallInfo LinphoneSipStack::GetCallInfo(int callId) const
{
    CallInfo info;
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return info;
    LinphoneCallLog *log = linphone_call_get_call_log(call);
    info.sipCallId = log ? Text(linphone_call_log_get_call_id(log)) : QString();
    const LinphoneAddress *remote = linphone_call_get_remote_address(call);
    if (remote) {
        char *uri = linphone_address_as_string_uri_only(remote);
        info.remoteUri = Text(uri);
        bctbx_free(uri);
        info.remoteName = Text(linphone_address_get_display_name(remote));
    }
    info.incoming = linphone_call_get_dir(call) == LinphoneCallIncoming;
    // The far end of an outgoing call is named by its answers, when they name it.
    if (info.remoteName.isEmpty() && !info.incoming)
        info.remoteName = SipTraffic::instance().AnsweredName(info.sipCallId);
    // The recorded state is preferred, so the caller sees the one last noted for the call;
    // liblinphone's present state only fills in while nothing is recorded.
    info.inviteState = m_lastInviteState.value(callId, InviteState(linphone_call_get_state(call)));
    info.mediaState = m_lastMediaState.value(callId, 0);
    info.followsTransfer = m_referred.contains(callId);
    info.lastStatusCode = m_lastCode.value(callId, 0);
    const LinphoneErrorInfo *error = linphone_call_get_error_info(call);
    // Code and text have different sources: the code is the one recorded in m_lastCode, the text
    // comes from the call's error info. One may be set while the other is empty.
    info.lastStatusText = error ? Text(linphone_error_info_get_phrase(error)) : QString();
    // The remote parameters say what the far end offers, the current ones below what was
    // negotiated. So remoteVideo can be true while videoDirection is 0, for example when the call
    // was answered without video.
    const LinphoneCallParams *remoteParams = linphone_call_get_remote_params(call);
    info.remoteVideo = remoteParams && linphone_call_params_video_enabled(remoteParams);
    const LinphoneCallParams *current = linphone_call_get_current_params(call);
    info.encrypted = current && linphone_call_params_get_media_encryption(current) != LinphoneMediaEncryptionNone;
    if (current && linphone_call_params_video_enabled(current)) {
        // The direction is seen from this side: send only means the camera's video goes out and
        // nothing comes in. Both ways gives 1 | 2 = 3.
        switch (linphone_call_params_get_video_direction(current)) {
        case LinphoneMediaDirectionSendOnly:
            info.videoDirection = VideoSend;
            break;
        case LinphoneMediaDirectionRecvOnly:
            info.videoDirection = VideoReceive;
            break;
        case LinphoneMediaDirectionSendRecv:
            info.videoDirection = VideoSend | VideoReceive;
            break;
        default:
            info.videoDirection = VideoNone;
            break;
        }
    }
    // The statistics come with a reference that is released below, and the RTP counters belong to
    // them, so the numbers are copied out first. Without statistics the counters stay 0.
    if (LinphoneCallStats *stats = linphone_call_get_video_stats(call)) {
        if (const rtp_stats_t *rtp = linphone_call_stats_get_rtp_stats(stats)) {
            info.videoPacketsSent = rtp->packet_sent;
            info.videoPacketsReceived = rtp->packet_recv;
        }
        linphone_call_stats_unref(stats);
    }
    if (LinphoneCallStats *stats = linphone_call_get_audio_stats(call)) {
        if (const rtp_stats_t *rtp = linphone_call_stats_get_rtp_stats(stats)) {
            info.audioPacketsSent = rtp->packet_sent;
            info.audioPacketsReceived = rtp->packet_recv;
        }
        linphone_call_stats_unref(stats);
    }
    return info;
}

// An empty result does not say why: the call may be unknown, have no remote parameters, or lack
// the header.
QString LinphoneSipStack::RemoteHeader(int callId, const QString &name) const
{
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return QString();
    const LinphoneCallParams *params = linphone_call_get_remote_params(call);
    if (!params)
        return QString();
    return Text(linphone_call_params_get_custom_header(params, Utf8(name).constData()));
}

