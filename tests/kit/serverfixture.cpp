/*
 * Builds a set of engines from a logged-out state and takes it down again, resetting the program's
 * global pointers so that none is left pointing at a destroyed engine. The fake windows and the
 * signal recorder attach to the server last and go first.
 */
#include "tests/kit/serverfixture.h"

#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/reportservice.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/signalrecorder.h"

// Qt
#include <QFile>

ServerFixture::ServerFixture()
{
    // Removed before the new DiagnosticLog exists, so logText() does not return what an earlier
    // fixture left behind.
    QFile::remove(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    SetLoggedIn(false);
    log = std::make_unique<DiagnosticLog>();
    crm = std::make_unique<CRM>();
    phone = std::make_unique<Phone>();
    contacts = std::make_unique<ContactManager>();
    // The softphone starts at login; tests never touch a real sound card.
    Softphone::UseSoundFiles = true;
    // Each test starts with an empty contact store.
    testkit::ClearContactRows();
    softphone = std::make_unique<Softphone>();
    server = std::make_unique<Server>();
    callCenter = std::make_unique<CallCenterManager>();
    report = std::make_unique<ReportService>();
    sms = std::make_unique<SMS>();
    windows = std::make_unique<testkit::FakeWindows>(server.get());
    announced = std::make_unique<testkit::SignalRecorder>(server.get());
}

ServerFixture::~ServerFixture()
{
    // Member destruction would follow the same order, but it runs after this body, and the globals
    // below are to be cleared once the engines are gone. The recorder keeps a raw pointer to the
    // server, so it goes before it.
    announced.reset();
    windows.reset();
    sms.reset();
    report.reset();
    callCenter.reset();
    server.reset();
    g_pServer = nullptr;
    softphone.reset();
    contacts.reset();
    phone.reset();
    crm.reset();
    log.reset();
    SetLoggedIn(false);
    g_CallCenterManager = nullptr;
    g_pSMS = nullptr;
    g_pCRM = nullptr;
    gPhone = nullptr;
    g_pContactManager = nullptr;
    gSoftphone = nullptr;
    g_pReportService = nullptr;
}

QString ServerFixture::logText() const
{
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    // A file that cannot be opened reads the same as an empty log.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}
