#pragma once

// The engines of a softphone session for the softphone's tests: the phone,
// the contact store, the real softphone and the PBX session, built in the
// program's order, logging in to the PBX simulator as alice (extension 101)
// with the SIP server the test names. Header-only.

#include "core/contacts/contactmanager.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/rawregistrar.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/waits.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QByteArray>
#include <QFile>
#include <QHostAddress>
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

/// An OPTIONS from the sender's address and port to the softphone's port (its n-th; each its own transaction).
inline QByteArray Options(const QHostAddress &from, int fromPort, int toPort, int n)
{
    return QStringLiteral("OPTIONS sip:101@127.0.0.1:%3 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP %1:%2;branch=z9hG4bKprobe%4\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: <sip:probe@%1:%2>;tag=p%4\r\n"
                          "To: <sip:101@127.0.0.1:%3>\r\n"
                          "Call-ID: probe-%4-%2@%1\r\n"
                          "CSeq: 1 OPTIONS\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(from.toString())
        .arg(fromPort)
        .arg(toPort)
        .arg(n)
        .toLatin1();
}

/// What a softphone test program does once before its tests: the PBX
/// session's protocol set up, sound from files, the PBX simulator started.
inline bool StartProgram(testkit::PbxSimulator &sim)
{
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    return sim.Start();
}

struct Session;
/// A session for one test, on cleared settings (international dialling code "00").
inline std::unique_ptr<Session> NewSession();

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

    /// Starts the bare registrar over UDP, logs in with it as the SIP server
    /// (UDP and TLS port alike) and waits until the softphone is registered:
    /// the softphone's SIP port then, 0 when a step failed.
    int RegisterAt(testkit::PbxSimulator &sim, RawRegistrar &registrar)
    {
        if (!registrar.StartUdp() ||
            !LogInAndRegister(sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()))
            return 0;
        return softphone->Stack() ? softphone->Stack()->LocalPort() : 0;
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

inline std::unique_ptr<Session> NewSession()
{
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    return std::make_unique<Session>();
}

} // namespace softphonetest
