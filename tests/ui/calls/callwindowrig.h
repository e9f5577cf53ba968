#pragma once

// The program's objects for call-window tests: the login fixture's engines
// and windows, the remote-DTMF banner and the phone window installed as the
// phone's prompts, logged in as alice (extension 101) to the PBX simulator,
// which plays the PBX side of the calls. Header-only.

#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/phonedialog.h"
#include "ui/common/modulewindowmanager.h"

// Qt
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

// std
#include <functional>
#include <memory>

namespace callwindowtest {

/// The grid of a call window as the user sees it: each button's text and
/// whether it can be pressed ("-" disabled), the video button only while
/// shown, and the switch-device control.
inline QString Buttons(const CallWindow *window)
{
    if (!window)
        return QStringLiteral("<no window>");
    QStringList parts;
    for (const char *name : {"BtnVideo", "BtnAnswer", "BtnHangup", "BtnTransfer", "BtnHold", "BtnVoicemail",
                             "BtnPark"}) {
        const auto *button = window->findChild<QPushButton *>(QLatin1String(name));
        if (button->isHidden())
            continue;
        parts << button->text() + (button->isEnabled() ? QString() : QStringLiteral("-"));
    }
    const auto *device = window->findChild<QWidget *>(QStringLiteral("BtnSwitchDevice"));
    parts << QStringLiteral("switch") + (device->isEnabled() ? QString() : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

/// The requests with this action the simulator received from position `from` on.
inline QVariantList Requests(testkit::PbxSimulator &sim, const QString &action, int from = 0)
{
    QVariantList found;
    const QVariantList all = sim.ReceivedCommands();
    for (int i = from; i < all.size(); ++i) {
        if (all.at(i).toMap().value(QStringLiteral("action")).toString() == action)
            found << all.at(i);
    }
    return found;
}

struct Rig final {
    Rig()
    {
        testkit::TestEnvironment::ClearSettings();
        PhoneUtils::internationalDialingCode = QStringLiteral("00");
        g_LoginProfile = QStringLiteral("profiles/test");
        // The chat thread is not started: the login finishes with the configuration.
        SetProfileSettingsValue(QStringLiteral("presence"), 5);
        SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
        fx = std::make_unique<logintest::LoginFixture>();
        dtmf = std::make_unique<DTMFRemoteInput>();
        dtmf->ConnectSignals();
        // As start-up: dialling asks the phone window for its caller ID and confirmations.
        fx->phone->SetCallPrompts(g_pPhoneDialog);
    }

    ~Rig()
    {
        dtmf.reset();
        fx.reset();
    }

    /// Logs in as alice; waits until the phone has started and `ready` holds.
    bool LogIn(testkit::PbxSimulator &sim, const std::function<bool()> &ready = {})
    {
        sim.ConfigureClient();
        QSignalSpy started(fx->phone.get(), &Phone::phoneDevicesChanged);
        fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"),
                            QStringLiteral("alice-pw"), QString());
        return testkit::SipPeer::WaitFor([&] { return !started.isEmpty() && (!ready || ready()); }, 20000) &&
               fx->server->GetUsername(false) == QLatin1String("101");
    }

    /// The window of the call whose PBX channel this is, or null.
    CallWindow *WindowOfChannel(const QString &channel) const
    {
        for (Call *call : fx->phone->callList()) {
            if (call->getAstUid() == channel)
                return fx->moduleWindows->getCallWindow(call->uid);
        }
        return nullptr;
    }

    /// The simulator's channels outlive the session: every test ends them.
    static void HangUpAll(testkit::PbxSimulator &sim)
    {
        const QVariantList channels = sim.Calls().value(QStringLiteral("calls")).toList();
        for (const QVariant &channel : channels)
            sim.HangUpCall(channel.toMap().value(QStringLiteral("uid")).toString());
    }

    std::unique_ptr<logintest::LoginFixture> fx;
    std::unique_ptr<DTMFRemoteInput> dtmf;
};

} // namespace callwindowtest
