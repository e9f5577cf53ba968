#pragma once

// The engines of a softphone session for the softphone's tests: the phone,
// the contact store, the real softphone and the PBX session, built in the
// program's order, logging in to the PBX simulator as alice (extension 101)
// with the SIP server the test names. Header-only.

#include "core/contacts/contactmanager.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/waits.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

// std
#include <functional>
#include <memory>

namespace softphonetest {

inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = testkit::kWaitMs)
{
    return testkit::SipPeer::WaitFor(condition, timeoutMs);
}

/// The PBX simulator's company with alice's SIP secret replaced and, when
/// given, a third account "103" with that secret; written to a file.
inline QString Company(const QString &aliceSecret, const QString &carolSecret = QString())
{
    QJsonObject company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany()).object();
    QJsonArray accounts = company.value(QStringLiteral("accounts")).toArray();
    QJsonObject alice = accounts.at(0).toObject();
    alice.insert(QStringLiteral("secret"), aliceSecret);
    accounts.replace(0, alice);
    if (!carolSecret.isEmpty()) {
        accounts.append(QJsonObject{{QStringLiteral("email"), QStringLiteral("zoe@example.com")},
                                    {QStringLiteral("password"), QStringLiteral("zoe-pw")},
                                    {QStringLiteral("extension"), QStringLiteral("103")},
                                    {QStringLiteral("name"), QStringLiteral("Zoe")},
                                    {QStringLiteral("roles"), QJsonArray{6}},
                                    {QStringLiteral("secret"), carolSecret},
                                    {QStringLiteral("pin"), QStringLiteral("9999")},
                                    {QStringLiteral("tenant"), QString()}});
    }
    company.insert(QStringLiteral("accounts"), accounts);
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/c.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(company).toJson());
    return path;
}

struct Session final {
    Session()
    {
        g_LoginProfile = QStringLiteral("profiles/test");
        SetProfileSettingsValue(QStringLiteral("presence"), 5);
        SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
        phone = std::make_unique<Phone>(nullptr, nullptr);
        contacts = std::make_unique<ContactManager>();
        softphone = std::make_unique<Softphone>();
        server = std::make_unique<Server>();
    }

    ~Session()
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

    /// Logs in as alice with the SIP server at host, UDP and TLS ports; waits until the phone has started.
    bool LogIn(testkit::PbxSimulator &sim, const QString &sipHost, int udpPort, int tlsPort)
    {
        sim.ConfigureClient();
        sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                     {{QStringLiteral("sip_config"), QVariantMap{{QStringLiteral("server"), sipHost},
                                                                 {QStringLiteral("udp_port"), udpPort},
                                                                 {QStringLiteral("tcp_port"), udpPort},
                                                                 {QStringLiteral("tls_port"), tlsPort},
                                                                 {QStringLiteral("external"), 0}}}});
        QSignalSpy started(phone.get(), &Phone::phoneDevicesChanged);
        server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"),
                        QString());
        return WaitFor([&] { return !started.isEmpty(); }, 20000) &&
               server->GetUsername(false) == QLatin1String("101");
    }

    /// Logs in and waits until the softphone is registered.
    bool LogInAndRegister(testkit::PbxSimulator &sim, const QString &sipHost, int udpPort, int tlsPort)
    {
        QSignalSpy registered(softphone.get(), &Softphone::softphoneRegistered);
        return LogIn(sim, sipHost, udpPort, tlsPort) && WaitFor([&] { return !registered.isEmpty(); });
    }

    /// The account's status as the softphone reports it.
    std::pair<bool, QString> Status() const
    {
        bool registered = false;
        QString text;
        softphone->GetAccountRegistrationStatus(QStringLiteral("101"), registered, text);
        return {registered, text};
    }

    /// Waits until the registrar answered the account (registered or refused).
    bool WaitForRegistrationAnswer(int timeoutMs = testkit::kWaitMs)
    {
        return WaitFor(
            [this] {
                bool registered = false;
                QString status;
                softphone->FindAccountID(QStringLiteral("101"), &registered, &status);
                return registered || (!status.isEmpty() && status != QLatin1String("In Progress"));
            },
            timeoutMs);
    }

    std::unique_ptr<Phone> phone;
    std::unique_ptr<ContactManager> contacts;
    std::unique_ptr<Softphone> softphone;
    std::unique_ptr<Server> server;
};

} // namespace softphonetest
