#pragma once

// The settings a login of the demo user ("demo@tavelo.test", extension 100)
// reads, with the PBX simulator started on the demo company.

#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/ui/chat/chatfixture.h"

namespace logintest {

/// Starts the simulator and points the client at it; false when it did not start.
inline bool PrepareDemoLogin(testkit::PbxSimulator &sim, SecretStore *secrets)
{
    if (!sim.Start(chattest::DemoCompany()))
        return false;
    sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    QNClient::UpdateRequired = false;
    qnpapi::init();
    SecretStore::setInstance(secrets);
    return true;
}

} // namespace logintest
