#pragma once

// A session logged in to the PBX simulator as alice (extension 101) with the
// voicemail boxes and faxes of the test's own company, for the voicemail and
// fax window tests.

#include "core/base/globals.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace voicefax {

/// Starts the simulator with the built-in company plus the given top-level
/// keys ("voicemail", "faxes", "replies" ...) and logs the fixture's session in.
inline bool LogIn(testkit::PbxSimulator &sim, ServerFixture &fixture, const QJsonObject &extra)
{
    QJsonObject company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany()).object();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        company.insert(it.key(), it.value());
    const QString file = testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/c.json");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(company).toJson()) < 0)
        return false;
    out.close();
    return sim.Start(file) && sessionfeed::LogIn(sim, *fixture.server, *fixture.windows);
}

/// The requests of one action the simulator received, in order.
inline QVariantList Requests(testkit::PbxSimulator &sim, const QString &action)
{
    QVariantList found;
    for (const QVariant &request : sim.ReceivedCommands()) {
        if (request.toMap().value(QStringLiteral("action")).toString() == action)
            found.append(request);
    }
    return found;
}

/// The per-test state every voicemail and fax test starts from.
inline std::unique_ptr<ServerFixture> Prepare()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    QNClient::UpdateRequired = false;
    qnpapi::init();
    return std::make_unique<ServerFixture>();
}

inline void Finish(testkit::PbxSimulator &sim, std::unique_ptr<ServerFixture> &fixture)
{
    if (fixture && fixture->server)
        fixture->server->Disconnect();
    fixture.reset();
    sim.Kill();
    g_LoginProfile.clear();
}

} // namespace voicefax
