#pragma once

// Helpers of the session tests that feed PBX lines into a Server without a
// connection, or log it in against the PBX simulator.

#include "core/base/json.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/pbxsimulator.h"

// Qt
#include <QElapsedTimer>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

namespace sessionfeed {

/// A reply line of the PBX for an action.
inline QVariantMap Reply(const QString &action, const QVariantMap &extra = {})
{
    QVariantMap map = extra;
    map.insert(QStringLiteral("type"), QStringLiteral("response"));
    map.insert(QStringLiteral("action"), action);
    if (!map.contains(QStringLiteral("success")))
        map.insert(QStringLiteral("success"), 1);
    return map;
}

/// An event line of the PBX.
inline QVariantMap Event(const QString &name, const QVariantMap &extra = {})
{
    QVariantMap map = extra;
    map.insert(QStringLiteral("type"), QStringLiteral("event"));
    map.insert(QStringLiteral("event"), name);
    return map;
}

/// Hands one line to the session's line dispatch.
inline void Feed(Server &server, const QVariantMap &line)
{
    server.DispatchLine(QString::fromUtf8(json_serialize(line)));
}

/// One directory entry of the "extensions" reply; mobiles are {number: label} maps.
inline QVariantMap UserEntry(const QString &extension, const QString &name, const QVariantList &mobiles = {},
                             const QString &department = QStringLiteral("Sales"))
{
    return QVariantMap{{QStringLiteral("extension"), extension},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("department"), department},
                       {QStringLiteral("protocol"), QStringLiteral("SIP")},
                       {QStringLiteral("show_in_app"), 1},
                       {QStringLiteral("suspend"), 0},
                       {QStringLiteral("mobile_phones"), mobiles}};
}

/// A first configuration load without a connection: the request, the
/// collection of the given sub-replies and the final reply. With the stored
/// presence offline the chat thread is not started and the login finishes at once.
inline void LoadConfiguration(Server &server, const QList<QVariantMap> &replies)
{
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    server.SetTreatLinkAsConnected(true);
    server.GetQuarnexConfiguration(false);
    const QString init = QStringLiteral("init");
    Feed(server, Reply(init, {{QStringLiteral("actionid"), QStringLiteral("tavelo_init")},
                              {QStringLiteral("state"), QStringLiteral("begin")}}));
    for (const QVariantMap &reply : replies)
        Feed(server, reply);
    Feed(server, Reply(init, {{QStringLiteral("actionid"), QStringLiteral("tavelo_init")}}));
}

/// Starts the simulator when needed, points the client at it, logs in and
/// waits for the contacts page and the answer to the caller-ID request that
/// follows every login (so that it does not land in the test's own step).
inline bool LogIn(testkit::PbxSimulator &sim, Server &server, testkit::FakeWindows &window,
                  const QString &email = QStringLiteral("alice@example.com"),
                  const QString &password = QStringLiteral("alice-pw"), const QString &sipProxy = QString())
{
    if (sim.port() == 0 && !sim.Start())
        return false;
    sim.ConfigureClient();
    window.SetLoginInProgress(true);
    QSignalSpy callerIds(&server, &Server::callerIdNumbersChanged);
    server.Connect(QStringLiteral("127.0.0.1"), email, password, sipProxy);
    QElapsedTimer timer;
    timer.start();
    while (!window.IsLoggedIn() && timer.elapsed() < 20000)
        QTest::qWait(20);
    if (!window.IsLoggedIn())
        return false;
    return callerIds.count() > 0 || callerIds.wait(5000);
}

/// Pushes an event through the simulator and waits until the session processed it.
inline bool Push(testkit::PbxSimulator &sim, Server &server, const QVariantMap &event)
{
    const int before = server.ProcessedEventCount();
    sim.PushEvent(event);
    QElapsedTimer timer;
    timer.start();
    while (server.ProcessedEventCount() == before && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(5);
    return server.ProcessedEventCount() > before;
}

} // namespace sessionfeed
