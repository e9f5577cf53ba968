#pragma once

#include "tests/kit/waits.h"

// The engines a CRM test needs, built in the program's order without any
// window: the diagnostic log (the CRM channel), the CRM client, then the
// call model of callmodelrig.h, whose PBX session logs in to the PBX
// simulator as "alice" (extension 101). The CRM service is a local HTTPS
// fake that knows alice's PBX account. Header-only.

#include "core/crm/crm.h"
#include "core/base/diagnosticlog.h"
#include "core/base/loginsecrets.h"
#include "core/base/settings.h"
#include "tests/core/phone/callmodelrig.h"
#include "tests/kit/crmservicefake.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/recordinglauncher.h"

// Qt
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace crmtest {

/// The PBX account of the simulator's "alice".
inline void KnowAlice(testkit::CrmServiceFake &service)
{
    service.pbxUser = QStringLiteral("101");
    service.pbxPassword = QStringLiteral("alice-pw");
}

/// The user's CRM settings for the service: switched on, its URL, the
/// account with the password in the keyring.
inline void ConfigureCrm(const testkit::CrmServiceFake &service)
{
    SetSettingsValue(QStringLiteral("crm_enabled"), 1);
    SetSettingsValue(QStringLiteral("crm_server"), service.Url());
    SetSettingsValue(QStringLiteral("crm_username"), service.user);
    StoreLoginSecret(QString(), QStringLiteral("crm_password"), service.password);
}

struct Rig final {
    /// Empty settings; with configure, the CRM settings for the service. The
    /// contact store counts as synchronised, so the log-in leaves it alone.
    explicit Rig(const testkit::CrmServiceFake &service, bool configure = true)
    {
        callmodel::ResetSettings();
        StoreLoginSecret(QString(), QStringLiteral("crm_password"), QString());
        SetSettingsValue(QStringLiteral("LastContactSync2"), 1);
        SetSettingsValue(QStringLiteral("ContactSyncInterrupted"), 0);
        SetSettingsValue(QStringLiteral("LastContactSyncTimestamp"), uint(QDateTime::currentSecsSinceEpoch()));
        if (configure)
            ConfigureCrm(service);
        log = std::make_unique<DiagnosticLog>();
        crm = std::make_unique<CRM>();
        calls = std::make_unique<callmodel::Rig>();
    }

    ~Rig()
    {
        calls.reset();
        crm.reset();
        log.reset();
    }

    /// Logs in to the PBX and waits until the CRM login has ended.
    bool LogIn(testkit::PbxSimulator &sim)
    {
        if (!calls->LogIn(sim))
            return false;
        return WaitForLogin();
    }

    /// Waits until no CRM login is in progress.
    bool WaitForLogin(int timeoutMs = testkit::kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (crm->GetState() == CRM::LoginInProgress && timer.elapsed() < timeoutMs)
            QTest::qWait(10);
        return crm->GetState() != CRM::LoginInProgress;
    }

    /// The call whose PBX leg has this uid, or null.
    Call *CallWithUid(const QString &astUid) const
    {
        for (Call *call : calls->phone->callList()) {
            if (call->getAstUid() == astUid)
                return call;
        }
        return nullptr;
    }

    /// The CRM channel of the diagnostic log, one text.
    QString Trace() const { return log->Entries(DiagnosticLog::ChannelCRM).join(QString()); }

    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<CRM> crm;
    std::unique_ptr<callmodel::Rig> calls;
};

/// The links handed to the desktop's opener so far, after a pause: a check
/// that no (further) link comes rests on that pause; one that must come is
/// waited for around it (QTRY_COMPARE).
inline QStringList OpenedLinks(const testkit::RecordingLauncher &launcher)
{
    QTest::qWait(150);
    QStringList links;
    for (const testkit::RecordingLauncher::Call &call : launcher.calls()) {
        if (call.kind == QLatin1String("execute") && call.program == QLatin1String("xdg-open"))
            links << call.arguments.value(0);
    }
    return links;
}

} // namespace crmtest
