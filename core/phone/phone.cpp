// The phone's devices and default device, the start and stop of the phone
// side, the registration status text and the registry of calls.

#include "core/phone/phone.h"

#include "core/phone/call.h"
#include "core/phone/devcall.h"
#include "core/phone/phoneutils.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/devices/polycom/polycomserver.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"

// Qt
#include <QPointer>

Phone *gPhone = nullptr;

namespace {

// toInt() gives 0 for text that is not a number, so such a value reads as off for a flag and as
// the softphone for a device id.
int PhoneSettingInt(const char *key, int defaultValue)
{
    return PhoneUtils::GetPhoneSetting(QLatin1String(key), defaultValue).toInt();
}

/// A flag counts only when it is exactly 1.
bool PhoneFlag(const char *key, int defaultValue)
{
    return PhoneSettingInt(key, defaultValue) == 1;
}

// Device ids share one map: 0 is the softphone, 1 the desk phone or Polycom, and call-back numbers
// count up from here, so comparing with this value tells them apart.
constexpr int kFirstCallbackDevice = 20;

} // namespace

// Takes ownership of the server passed in, which the destructor deletes; with null it creates its
// own, so m_polycomServer is set from here on.
Phone::Phone(QObject *parent, PolycomServer *polycomServer)
    : QObject(parent)
    , m_polycomServer(polycomServer ? polycomServer : new PolycomServer)
{
    gPhone = this;
    qRegisterMetaType<Polycom::PolycomAction>("PolycomAction");
    // Queued connections may look an argument type up by the spelling used in the signal, so both
    // the short and the qualified name are registered.
    qRegisterMetaType<Polycom::PolycomAction>("Polycom::PolycomAction");

    connect(m_polycomServer, &PolycomServer::callsChanged, this, &Phone::polycomCallsChanged);
    connect(m_polycomServer, &PolycomServer::authenticationSucceded, this, &Phone::polycomAuthenticated);
    connect(m_polycomServer, &PolycomServer::connectionFailed, this, &Phone::polycomConnectionFailed);
    connect(m_polycomServer, &PolycomServer::connectionStarted, this, &Phone::polycomConnectionStarted);
    // Requests to the server leave as signals of this object; the four connections below are what
    // carries them to its slots.
    connect(this, &Phone::Polycom_Connect, m_polycomServer, &PolycomServer::Connect);
    connect(this, &Phone::Polycom_Call, m_polycomServer, &PolycomServer::Call);
    connect(this, &Phone::Polycom_ExecuteAction, m_polycomServer, &PolycomServer::ExecutePolycomAction);
    connect(this, &Phone::Polycom_SendDTMF, m_polycomServer, &PolycomServer::SendDTMF);
}

Phone::~Phone()
{
    // The copy keeps the pointers while the registry is emptied, so lookups made during the
    // deletions find no half-destroyed call.
    const QList<Call *> calls = m_callOrder;
    m_callMap.clear();
    m_callOrder.clear();
    qDeleteAll(calls);

    // Has to come before the isRunning() test, which decides whether the server object may be
    // deleted.
    StopPolycomThread();
    if (m_polycomServer->isRunning()) {
        // The thread did not end in time; destroying a running thread would
        // abort the process, so its object is left to the end of the process.
        disconnect(m_polycomServer, nullptr, this, nullptr);
        m_polycomServer = nullptr;
    } else {
        delete m_polycomServer;
    }
}

void Phone::Initialize()
{
    SetPhoneMode();
}

// Applies the stored settings and can run again after they change: it starts or stops each phone,
// rebuilds the device list, picks and stores the default, then registers. Phones that were already
// initialized or connected are not registered a second time.
void Phone::SetPhoneMode()
{
    // Softphone.
    const bool softphoneOn = PhoneFlag("softphone_enabled", 1);
    bool registerSoftphone = false;
    if (softphoneOn) {
        // Must be read before Initialize(), as afterwards a fresh start could no longer be told
        // from a repeated run.
        const bool wasInitialized = gSoftphone && gSoftphone->IsInitialized();
        if (gSoftphone)
            gSoftphone->Initialize();
        registerSoftphone = !wasInitialized;
    } else if (gSoftphone) {
        gSoftphone->Uninitialize();
    }

    // Desk phone.
    const bool deskPhoneOn = PhoneFlag("deskphone_enabled", 1);
    bool connectPolycom = false;
    if (deskPhoneOn) {
        // Polycom mode needs both the flag and an address that is not blank; otherwise device 1 is
        // listed as a plain desk phone.
        m_bPolycomMode = PhoneFlag("polycom_enabled", 0) &&
                         !PhoneUtils::GetPhoneSetting(QStringLiteral("polycom_ip"), QString()).toString().trimmed().isEmpty();
        if (m_bPolycomMode) {
            // Remembered for RegisterPhoneAccounts(), which sends the connect request only after
            // the device list is complete.
            connectPolycom = !m_polycomServer->IsConnected();
            m_polycomServer->start(QThread::InheritPriority);
        } else {
            StopPolycomThread();
        }
    } else {
        m_bPolycomMode = false;
        StopPolycomThread();
    }

    m_devices.clear();
    if (softphoneOn)
        m_devices.insert(0, tr("Softphone"));
    if (m_bPolycomMode)
        m_devices.insert(1, tr("Polycom"));
    else if (deskPhoneOn)
        m_devices.insert(1, tr("Deskphone"));

    // The stored account is the first wish; a stored call-back number that is still among the
    // user's mobiles replaces it further down.
    int wanted = PhoneSettingInt("phone_default_account", -1);

    // Call-back devices from the own mobile numbers.
    m_callbackNumbers.clear();
    const QString storedCallback = PhoneUtils::GetPhoneSetting(QStringLiteral("phone_callback_number"), QString()).toString();
    if (const User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr) {
        int id = kFirstCallbackDevice;
        const QVariantList mobiles = own->GetMobileNumbers();
        for (const QVariant &entry : mobiles) {
            const QVariantMap map = entry.toMap();
            if (map.isEmpty())
                continue;
            // Each entry is a map whose first key is the number and whose value is its label;
            // further keys are ignored.
            const QString mobile = map.firstKey().trimmed();
            if (mobile.isEmpty())
                continue;
            // Passing both texts in one arg() call fills the places together, so a percent sign
            // inside the number or label is not taken for a placeholder.
            m_devices.insert(id, tr("%1 (%2)").arg(mobile, map.first().toString()));
            if (mobile == storedCallback)
                wanted = id;
            m_callbackNumbers.insert(mobile, id);
            // Advances only for accepted entries, so ids have no gaps: a blank entry followed by
            // 1001 and 1002 gives 20 and 21. As an id depends on the list order, the number is
            // what gets stored.
            ++id;
        }
    }

    // The default device and its settings.
    if (m_devices.isEmpty()) {
        // -1 stands for no device at all; UpdatePhoneRegistrationStatus() tests for it.
        m_defaultDevice = -1;
        PhoneUtils::SetPhoneSetting(QStringLiteral("phone_callback_number"), QString());
    } else {
        // Falls back from the wanted device to the desk phone, the softphone, then the first
        // call-back number: wanted 21 with devices 0 and 20 gives 0.
        if (m_devices.contains(wanted)) {
            m_defaultDevice = wanted;
        } else if (m_devices.contains(1)) {
            m_defaultDevice = 1;
        } else if (m_devices.contains(0)) {
            m_defaultDevice = 0;
        } else if (m_devices.contains(kFirstCallbackDevice)) {
            m_defaultDevice = kFirstCallbackDevice;
        } else {
            m_defaultDevice = m_devices.firstKey();
        }
        // Changes the label inside the map, so getDevices() returns it with the suffix; identify
        // devices by id, not by text.
        m_devices[m_defaultDevice] = tr("%1 (default)").arg(m_devices.value(m_defaultDevice));

        // Writes the choice back, including a fallback. A phone clears the call-back number, which
        // would otherwise win on the next run; a call-back choice leaves phone_default_account as
        // it was.
        if (m_defaultDevice == 0 || m_defaultDevice == 1) {
            PhoneUtils::SetPhoneSetting(QStringLiteral("phone_default_account"), m_defaultDevice);
            PhoneUtils::SetPhoneSetting(QStringLiteral("phone_callback_number"), QString());
        } else if (m_defaultDevice >= kFirstCallbackDevice) {
            PhoneUtils::SetPhoneSetting(QStringLiteral("phone_callback_number"), CallbackNumberOf(m_defaultDevice));
        }
    }

    // 9-10.
    RegisterPhoneAccounts(registerSoftphone, connectPolycom);
    emit phoneDevicesChanged();

    // The summary for the About dialog (fixed words).
    QString summary;
    bool callbackListed = false;
    // All call-back numbers share one word, marked as default when any of them is: devices 0, 1,
    // 20 and 21 with default 21 give "Softphone, Deskphone, Callback (default)".
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it) {
        const int id = it.key();
        QString word;
        bool isDefault = id == m_defaultDevice;
        if (id == 0) {
            word = QStringLiteral("Softphone");
        } else if (id == 1) {
            word = QStringLiteral("Deskphone");
        } else if (id >= kFirstCallbackDevice && !callbackListed) {
            callbackListed = true;
            word = QStringLiteral("Callback");
            isDefault = m_defaultDevice >= kFirstCallbackDevice;
        } else {
            continue;
        }
        summary += QStringLiteral(", ") + word;
        if (isDefault)
            summary += QStringLiteral(" (default)");
    }
    if (summary.startsWith(QLatin1String(", ")))
        summary.remove(0, 2);
    SetSettingsValue(QStringLiteral("last_session_phone_devices"), summary);
}

// The flags say which phones were newly started by SetPhoneMode(). The status text is rebuilt in
// every case, even when nothing is registered.
void Phone::RegisterPhoneAccounts(bool registerSoftphone, bool connectPolycom)
{
    if (connectPolycom && m_bPolycomMode) {
        const QString user = g_pServer ? g_pServer->GetTenantCode() + g_pServer->GetUsername(false) : QString();
        emit Polycom_Connect(PhoneUtils::GetPhoneSetting(QStringLiteral("polycom_ip"), QString()).toString(), user,
                             g_pServer ? g_pServer->GetSecret() : QString());
    }
    if (registerSoftphone && gSoftphone && gSoftphone->IsInitialized()) {
        // A softphone that still holds an account registers it again instead of adding a second
        // one.
        if (gSoftphone->GetAccountsCount() <= 0)
            gSoftphone->AddAccount(g_pServer ? g_pServer->GetUsername(true) : QString(),
                                   g_pServer ? g_pServer->GetSecret() : QString());
        else
            gSoftphone->RegisterAccounts();
    }
    UpdatePhoneRegistrationStatus(QString());
}

void Phone::Uninitialize()
{
    m_bPolycomMode = false;
    StopPolycomThread();
    if (gSoftphone)
        gSoftphone->Uninitialize();
    // A copy of the keys is needed because destroyCall() removes entries from the map during the
    // loop.
    const QStringList uids = m_callMap.keys();
    for (const QString &uid : uids)
        destroyCall(uid);
}

// Builds one line per phone. The overall flag becomes true only through the user's online
// extension, and later parts can only lower it: extension 101 online with a softphone refused for
// "timeout" gives "Extension 101: online", "Softphone: offline (timeout)" and not registered.
void Phone::UpdatePhoneRegistrationStatus(const QString &reason)
{
    const QString extension = g_pServer ? g_pServer->GetUsername(false) : QString();
    QString text;
    bool ok = false;

    const User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    if (!own) {
        text = tr("Extension %1: unknown status").arg(extension) + QLatin1Char('\n');
    } else if (own->IsExtensionOnline()) {
        text = tr("Extension %1: online").arg(extension) + QLatin1Char('\n');
        ok = true;
    } else {
        text = tr("Extension %1: offline").arg(extension) + QLatin1Char('\n');
    }

    if (m_devices.contains(0)) {
        if (!gSoftphone || !gSoftphone->IsInitialized()) {
            text += tr("Softphone: initialization failed") + QLatin1Char('\n');
            ok = false;
        } else {
            bool registered = false;
            QString status;
            gSoftphone->GetAccountRegistrationStatus(extension, registered, status);
            if (registered) {
                text += (gSoftphone->m_bUseTLS ? tr("Softphone: online (encrypted connection)") : tr("Softphone: online")) +
                        QLatin1Char('\n');
            } else {
                text += tr("Softphone: offline (%1)").arg(status) + QLatin1Char('\n');
                ok = false;
            }
        }
    }

    if (m_bPolycomMode) {
        switch (m_polycomServer->GetConnectionState()) {
        case PolycomServer::Connected:
            text += tr("Polycom: connected (model: %1)").arg(m_polycomModel);
            break;
        case PolycomServer::Connecting:
            text += tr("Polycom: authorization in progress");
            ok = false;
            break;
        case PolycomServer::Disconnected:
            // The reason is used in the disconnected state only; an empty one gives the text
            // without brackets.
            text += reason.isEmpty() ? tr("Polycom: not authorized") : tr("Polycom: not authorized (%1)").arg(reason);
            ok = false;
            break;
        default:
            break;
        }
        text += QLatin1Char('\n');
    }

    if (!m_callbackNumbers.isEmpty())
        text += tr("Phones: %1").arg(m_callbackNumbers.keys().join(QStringLiteral(", "))) + QLatin1Char('\n');

    // Replaces everything collected so far, since the status of an extension means little without
    // a device.
    if (m_defaultDevice == -1) {
        text = tr("Phone not configured.");
        ok = false;
    }

    // 6-7.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Both fields are set before the signal, so a receiver that reads them gets the new state.
    m_bRegistered = ok;
    m_registrationStatus = text;
    emit registrationStatusChanged();
}

// The map is ordered by id, so the loop can stop at the first call-back device: 0, 1, 20 and 21
// give 0 and 1.
QMap<int, QString> Phone::getDevices(bool phonesOnly) const
{
    if (!phonesOnly)
        return m_devices;
    QMap<int, QString> phones;
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd() && it.key() < kFirstCallbackDevice; ++it)
        phones.insert(it.key(), it.value());
    return phones;
}

bool Phone::IsPhoneDND() const
{
    const User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    return own && own->IsPhoneDND();
}

bool Phone::IsOurAccount(const QString &extension) const
{
    // The empty test keeps a blank extension from matching a blank user name.
    return g_pServer && !extension.isEmpty() && extension == g_pServer->GetUsername(false);
}

void Phone::muteMicrophone(bool mute, bool fromHeadset)
{
    if (gSoftphone)
        gSoftphone->Mute(mute, fromHeadset);
    // Iterates over a copy of the list, so the loop stays valid if an update changes the registry.
    const QList<Call *> calls = m_callMap.values();
    for (Call *call : calls)
        call->update();
}

bool Phone::HasUnansweredCalls() const
{
    for (const Call *call : m_callMap) {
        if (call->state == RingIn)
            return true;
    }
    return false;
}

// Existing calls are refreshed first, which lets one of them take the leg, for example the
// softphone side of a call already known from the PBX. Only a leg whose callUid is still empty
// afterwards gets a new Call.
void Phone::newDevCall(DevCall *leg)
{
    if (!leg)
        return;
    const QList<Call *> calls = m_callMap.values();
    if (leg->type == DevCall::SipLeg) {
        for (Call *call : calls)
            call->updateSipDevice();
    } else if (leg->type == DevCall::AstLeg) {
        for (Call *call : calls)
            call->updateAstDevice();
    }
    if (!leg->callUid.isEmpty())
        return;

    auto *call = new Call(leg);
    // Registered before init() and the signals, so that code reacting to them can already find the
    // call by its uid.
    m_callMap.insert(call->uid, call);
    m_callOrder.append(call);
    call->init();
    emit callAdded(call->uid);
    emit newCallStarted(call);
}

// A leg that belongs to no registered call is ignored.
void Phone::updateDevCall(DevCall *leg)
{
    if (!leg)
        return;
    if (Call *call = m_callMap.value(leg->callUid, nullptr))
        call->update();
}

void Phone::updateSipCall(int sipCallId)
{
    if (gSoftphone)
        updateDevCall(gSoftphone->FindCall(sipCallId));
}

// The leg is detached first, because the test that follows decides from the remaining legs whether
// the call ends.
void Phone::removeDevCall(DevCall *leg)
{
    if (!leg)
        return;
    Call *call = m_callMap.value(leg->callUid, nullptr);
    if (!call)
        return;
    call->removeDevCall(leg);
    if (!call->HasPbxOrSoftphoneLeg())
        destroyCall(call->uid);
}

// Announces the end while the call is still registered and alive, then removes and deletes it.
// Receivers of callFinished must not keep the pointer. An unknown uid skips all this, but
// callsTerminated is still emitted if the registry is empty.
void Phone::destroyCall(const QString &uid)
{
    auto it = m_callMap.find(uid);
    if (it != m_callMap.end()) {
        // Becomes null by itself if a receiver deletes the call, which the test after the signals
        // depends on.
        QPointer<Call> call = it.value();
        call->callFinished();
        emit callRemoved(uid);
        emit callFinished(call);
        // A receiver may have ended the call already.
        if (call) {
            // Removes by key and not through the iterator, which receivers may have invalidated by
            // changing the map.
            m_callMap.remove(uid);
            m_callOrder.removeAll(call.data());
            // Has to stay the last step of this branch: removeDevCall() passes the call's own uid
            // by reference, so uid may not be read after the deletion.
            delete call.data();
        }
    }
    if (m_callMap.isEmpty())
        emit callsTerminated();
}

// Searches in order of creation, so the oldest call wins if several report the same id.
Call *Phone::getCallBySIPUid(int sipCallId) const
{
    for (Call *call : m_callOrder) {
        if (call->getSIPUid() == sipCallId)
            return call;
    }
    return nullptr;
}

// Works only as a slot of a Call's signal: sender() is null on a direct call, and nothing is
// emitted then.
void Phone::onCallUpdated()
{
    if (auto *call = qobject_cast<Call *>(sender()))
        emit callUpdated(call);
}

void Phone::SendPbxRequest(QVariantMap request)
{
    if (g_pServer)
        g_pServer->SendCommand(request);
}
