#pragma once

// A supervisor against the PBX simulator: the engines without windows, the
// supervisor preferences and the supervisor console with its views, and a
// company file built from the test company with the call centre of a test.

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"
#include "ui/supervisor/supervisorwindow.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// std
#include <memory>

namespace consoletest {

/// The test company with these queues and agents, written to a file of its own.
inline QString WriteCompany(const QJsonArray &queues, const QJsonArray &agents, const QString &fileName)
{
    QJsonObject company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany()).object();
    QJsonObject directory = company.value("directory").toObject();
    directory.insert("queues", queues);
    directory.insert("agents", agents);
    company.insert("directory", directory);
    const QString path = testkit::TestEnvironment::NewFolder("company") + "/" + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(company).toJson());
    return path;
}

struct ConsoleFixture final {
    /// Fresh settings, the supervisor role, the simulator with the company, the engines and the console.
    bool Start(const QString &company)
    {
        testkit::TestEnvironment::ClearSettings();
        SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
        gEdition = EditionSupervisor;
        if (!sim.Start(company))
            return false;
        fx = std::make_unique<ServerFixture>();
        g_LoginProfile = QStringLiteral("profiles/test");
        SetProfileSettingsValue(QStringLiteral("presence"), 5);
        settings = std::make_unique<SupervisorSettingsManager>();
        settings->LoadSettings();
        window = std::make_unique<SupervisorWindow>();
        window->ConnectSignals();
        return true;
    }

    void Stop()
    {
        window.reset();
        fx.reset();
        settings.reset();
        sim.Kill();
        gEdition = EditionOffice;
    }

    /// Logs in as alice (101) and waits for the statistics.
    bool LogIn()
    {
        if (!sessionfeed::LogIn(sim, *fx->server, *fx->windows))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!Manager()->statsLoaded && timer.elapsed() < testkit::kWaitMs)
            QTest::qWait(20);
        return Manager()->statsLoaded;
    }

    /// The commands of this action the simulator received so far.
    QVariantList Commands(const QString &action)
    {
        QVariantList found;
        for (const QVariant &command : sim.ReceivedCommands()) {
            if (command.toMap().value("action").toString() == action)
                found.append(command);
        }
        return found;
    }

    CallCenterManager *Manager() const { return fx->callCenter.get(); }

    testkit::PbxSimulator sim;
    std::unique_ptr<ServerFixture> fx;
    std::unique_ptr<SupervisorSettingsManager> settings;
    std::unique_ptr<SupervisorWindow> window;
};

} // namespace consoletest
