#pragma once

#include "tests/kit/waits.h"

// The core objects a call-model test needs, built in the program's order
// without any window: the phone (optionally with a test desk-phone
// integration), the contact store, a softphone without SIP stack and the
// PBX session, which logs in to the PBX simulator as "alice" (extension
// 101). The PBX side of calls is either scripted by the test (the
// simulator keeps the call commands without acting on them) or played by
// the simulator itself. Header-only; included by the call-model tests.

#include "core/contacts/contactmanager.h"
#include "core/base/json.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/devices/polycom/polycomserver.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace callmodel {

using sessionfeed::Event;

/// Empty settings, the standard user's role, the dialling code "00".
inline void ResetSettings()
{
    testkit::TestEnvironment::ClearSettings();
    gEdition = EditionOffice;
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
}

/// A call channel as the PBX describes it: uid, number (whose channel), the
/// connected party, PBX state (1 ringing in, 2 ringing out, 3 talking) and more keys.
inline QVariantMap Channel(const QString &uid, const QString &number, const QString &connectedNum, int state,
                           const QVariantMap &more = {})
{
    QVariantMap map{{QStringLiteral("uid"), uid},
                    {QStringLiteral("number"), number},
                    {QStringLiteral("pbx_user"), 1},
                    {QStringLiteral("ctype"), 1},
                    {QStringLiteral("state"), state},
                    {QStringLiteral("time"), 1700000000},
                    {QStringLiteral("sip_call_id"), uid + QStringLiteral("@pbx")},
                    {QStringLiteral("cdr_uid"), QStringLiteral("cdr-") + uid},
                    {QStringLiteral("connectedNum"), connectedNum},
                    {QStringLiteral("connectedName"), QString()}};
    for (auto it = more.begin(); it != more.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

/// The actions as their numbers, for comparisons.
inline QList<int> ActionNumbers(const QList<Call::Action> &actions)
{
    QList<int> list;
    for (Call::Action action : actions)
        list << int(action);
    return list;
}

/// Who plays the PBX side of the user's calls.
enum class PbxCalls {
    /// The test pushes the call events; the simulator only records the call commands.
    ScriptedByTest,
    /// The simulator answers the call commands and sends the events a PBX sends.
    PlayedBySimulator,
};

struct Rig final {
    explicit Rig(PolycomServer *polycom = nullptr, PbxCalls pbxCalls = PbxCalls::ScriptedByTest)
        : pbxSide(pbxCalls)
    {
        g_LoginProfile = QStringLiteral("profiles/test");
        // The chat thread is not started: the login finishes with the configuration.
        SetProfileSettingsValue(QStringLiteral("presence"), 5);
        SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
        phone = std::make_unique<Phone>(nullptr, polycom);
        contacts = std::make_unique<ContactManager>();
        // Each test starts with an empty contact store.
        testkit::ClearContactRows();
        softphone = std::make_unique<testkit::FakeSoftphone>();
        server = std::make_unique<Server>();
    }

    ~Rig()
    {
        server.reset();
        g_pServer = nullptr;
        softphone.reset();
        gSoftphone = nullptr;
        contacts.reset();
        phone.reset();
        gPhone = nullptr;
        g_LoginProfile.clear();
    }

    /// Logs in as alice and waits until the phone has started.
    bool LogIn(testkit::PbxSimulator &sim)
    {
        if (sim.port() == 0 && !sim.Start())
            return false;
        sim.ConfigureClient();
        const int smsRequests = CountOf(sim, QStringLiteral("cmd_get_sms"));
        QSignalSpy started(phone.get(), &Phone::phoneDevicesChanged);
        server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"),
                        QString());
        QElapsedTimer timer;
        timer.start();
        while (started.isEmpty() && timer.elapsed() < 20000)
            QTest::qWait(20);
        // The last request of a login; later requests are the test's own.
        while (CountOf(sim, QStringLiteral("cmd_get_sms")) == smsRequests && timer.elapsed() < 20000)
            QTest::qWait(10);
        if (pbxSide == PbxCalls::PlayedBySimulator) {
            sim.SetSilent({});
            return !started.isEmpty() && server->GetUsername(false) == QLatin1String("101");
        }
        // The test plays the PBX side of calls itself, event by event from the
        // wire: the simulator keeps the call commands without acting on them.
        sim.SetSilent({QStringLiteral("call"), QStringLiteral("hangup"), QStringLiteral("transfer"),
                       QStringLiteral("atxfer"), QStringLiteral("atxfer_complete"), QStringLiteral("atxfer_cancel"),
                       QStringLiteral("cmd_play_dtmf"), QStringLiteral("park"), QStringLiteral("kick"),
                       QStringLiteral("mute"), QStringLiteral("switch_device"), QStringLiteral("cmd_record_start"),
                       QStringLiteral("cmd_record_stop"), QStringLiteral("cmd_record_pause"),
                       QStringLiteral("cmd_record_resume"), QStringLiteral("add_into_call"),
                       QStringLiteral("start_conf"), QStringLiteral("cancel_async_req"),
                       QStringLiteral("cmd_block_callerid")});
        return !started.isEmpty() && server->GetUsername(false) == QLatin1String("101");
    }

    static int CountOf(testkit::PbxSimulator &sim, const QString &action)
    {
        int count = 0;
        const QVariantList all = sim.ReceivedCommands();
        for (const QVariant &request : all)
            count += request.toMap().value(QStringLiteral("action")).toString() == action ? 1 : 0;
        return count;
    }

    /// Pushes an event through the simulator and waits until the session has processed it.
    bool Push(testkit::PbxSimulator &sim, const QVariantMap &event) { return sessionfeed::Push(sim, *server, event); }

    const PbxCalls pbxSide;
    std::unique_ptr<Phone> phone;
    std::unique_ptr<ContactManager> contacts;
    std::unique_ptr<testkit::FakeSoftphone> softphone;
    std::unique_ptr<Server> server;
};

/// The requests with this action that the simulator received from index `from` on.
inline QVariantList Received(testkit::PbxSimulator &sim, const QString &action, int from = 0)
{
    QVariantList found;
    const QVariantList all = sim.ReceivedCommands();
    for (int i = from; i < all.size(); ++i) {
        if (all.at(i).toMap().value(QStringLiteral("action")).toString() == action)
            found.append(all.at(i));
    }
    return found;
}

/// Waits until `count` requests with this action arrived after index `from`; returns them.
inline QVariantList WaitForReceived(testkit::PbxSimulator &sim, const QString &action, int from, int count = 1,
                                    int timeoutMs = testkit::kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    QVariantList found = Received(sim, action, from);
    while (found.size() < count && timer.elapsed() < timeoutMs) {
        QTest::qWait(20);
        found = Received(sim, action, from);
    }
    return found;
}

/// The request without the keys the session adds to every request.
inline QVariantMap Fields(QVariant request)
{
    QVariantMap map = request.toMap();
    map.remove(QStringLiteral("actionid"));
    return map;
}

} // namespace callmodel
