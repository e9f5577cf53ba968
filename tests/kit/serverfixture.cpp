#include "tests/kit/serverfixture.h"

#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/globals.h"
#include "core/phone/phone.h"
#include "core/reportservice.h"
#include "core/qnproxy/server.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "ui/avatarmanager.h"
#include "ui/channelsmoduledialog.h"
#include "ui/conferencemoduledialog.h"
#include "ui/contactsview.h"
#include "ui/debuginfodialog.h"
#include "ui/mainwindow.h"
#include "ui/mucmoduledialog.h"
#include "ui/parkingdialog.h"
#include "ui/personaldialer.h"
#include "ui/phonedialog.h"

// Qt
#include <QFile>

ServerFixture::ServerFixture()
{
    QFile::remove(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    debugInfo = std::make_unique<DebugInfoDialog>();
    avatars = std::make_unique<AvatarManager>();
    mainWindow = std::make_unique<MainWindow>();
    // Shown, so that the login page's labels count as visible.
    mainWindow->show();
    crm = std::make_unique<CRM>();
    phone = std::make_unique<Phone>();
    contacts = std::make_unique<ContactManager>();
    softphone = std::make_unique<Softphone>();
    server = std::make_unique<Server>();
    callCenter = std::make_unique<CallCenterManager>();
    report = std::make_unique<ReportService>();
    sms = std::make_unique<SMS>();
    phoneDialog = new PhoneDialog(mainWindow.get());
    channels = new ChannelsModuleDialog(mainWindow.get());
    muc = new MUCModuleDialog(mainWindow.get());
    conference = new ConferenceModuleDialog(mainWindow.get());
    parking = new ParkingDialog(mainWindow.get());
    personalDialer = new PersonalDialer(mainWindow.get());
}

ServerFixture::~ServerFixture()
{
    sms.reset();
    report.reset();
    callCenter.reset();
    server.reset();
    g_pServer = nullptr;
    softphone.reset();
    contacts.reset();
    phone.reset();
    crm.reset();
    mainWindow.reset();
    avatars.reset();
    debugInfo.reset();
    g_pMainWindow = nullptr;
    g_pContactsView = nullptr;
    g_CallCenterManager = nullptr;
    g_pSMS = nullptr;
    g_pCRM = nullptr;
    gPhone = nullptr;
    g_pContactManager = nullptr;
    gSoftphone = nullptr;
    g_pReportService = nullptr;
    g_pAvatarManager = nullptr;
}

QString ServerFixture::logText() const
{
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}
