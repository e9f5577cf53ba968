#pragma once

// The program's long-lived objects for login tests, built in the start-up
// order (the main window before the phone, the module-window manager and the
// PBX session) and destroyed in reverse; a resolver fake for login-server
// lookups; helpers that reach the login form's widgets by their names.

#include "app/windowwiring.h"
#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/dnsthread.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/sessionprompts.h"
#include "core/base/reportservice.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "core/base/srvresolver.h"
#include "core/base/updater.h"
#include "tests/kit/contactstore.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/contacts/avatarmanager.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/debuginfodialog.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/sessiondialogs.h"

// Qt
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

// std
#include <algorithm>
#include <memory>

namespace logintest {

/// SRV records served from memory. In hang mode a lookup blocks, ignoring
/// its time-out, until Release(): the login must give up on its own.
class FakeSrvResolver final : public SrvResolver
{
public:
    QList<SrvTarget> Lookup(const QString &recordName, int timeoutMs) override
    {
        Q_UNUSED(timeoutMs)
        QMutexLocker lock(&m_mutex);
        m_asked.append(recordName);
        if (auto *thread = qobject_cast<DNSThread *>(QThread::currentThread()))
            m_threads.append(thread);
        while (m_hang)
            m_released.wait(&m_mutex);
        return m_records.value(recordName);
    }

    void SetRecords(const QString &recordName, const QList<SrvTarget> &targets)
    {
        QMutexLocker lock(&m_mutex);
        m_records.insert(recordName, targets);
    }
    void Hang()
    {
        QMutexLocker lock(&m_mutex);
        m_hang = true;
    }
    void Release()
    {
        QMutexLocker lock(&m_mutex);
        m_hang = false;
        m_released.wakeAll();
    }
    QStringList Asked()
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }
    /// Whether every lookup thread that asked has ended and is gone (one its
    /// owner gave up deletes itself once its lookup has returned).
    bool LookupThreadsGone()
    {
        QMutexLocker lock(&m_mutex);
        return std::all_of(m_threads.cbegin(), m_threads.cend(), [](const QPointer<QThread> &thread) { return thread.isNull(); });
    }
    void Reset()
    {
        Release();
        QMutexLocker lock(&m_mutex);
        m_records.clear();
        m_asked.clear();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_released;
    QMap<QString, QList<SrvTarget>> m_records;
    QStringList m_asked;
    QList<QPointer<QThread>> m_threads;
    bool m_hang = false;
};

struct LoginFixture final {
    LoginFixture()
    {
        QFile::remove(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
        debugInfo = std::make_unique<DebugInfoDialog>();
        avatars = std::make_unique<AvatarManager>();
        mainWindow = std::make_unique<MainWindow>();
        crm = std::make_unique<CRM>();
        phone = std::make_unique<Phone>();
        contacts = std::make_unique<ContactManager>();
        // Each test starts with an empty contact store.
        testkit::ClearContactRows();
        // The manager makes the module windows (children of the main window).
        moduleWindows = std::make_unique<ModuleWindowManager>(mainWindow.get());
        softphone = std::make_unique<Softphone>();
        server = std::make_unique<Server>();
        callCenter = std::make_unique<CallCenterManager>();
        report = std::make_unique<ReportService>();
        updater = std::make_unique<Updater>();
        sms = std::make_unique<SMS>();
        // As start-up: the windows follow the engines, and answer the session's questions.
        startup::ConnectWindows();
        SessionPrompts::Install(&sessionDialogs);
    }

    ~LoginFixture()
    {
        SessionPrompts::Install(nullptr);
        sms.reset();
        updater.reset();
        report.reset();
        callCenter.reset();
        server.reset();
        g_pServer = nullptr;
        softphone.reset();
        moduleWindows.reset();
        contacts.reset();
        phone.reset();
        crm.reset();
        mainWindow.reset();
        avatars.reset();
        debugInfo.reset();
        ForgetProgramGlobals();
    }

    /// Some of the program's objects keep their global pointers when they go;
    /// the next set of objects sets them again.
    static void ForgetProgramGlobals()
    {
        g_pMainWindow = nullptr;
        g_pLoginView = nullptr;
        g_pContactsView = nullptr;
        g_CallCenterManager = nullptr;
        g_pSMS = nullptr;
        g_pCRM = nullptr;
        gPhone = nullptr;
        g_pContactManager = nullptr;
        gModuleWindowManager = nullptr;
        gSoftphone = nullptr;
        g_pServer = nullptr;
        g_pReportService = nullptr;
        g_pAvatarManager = nullptr;
        gUpdater = nullptr;
        g_LoginProfile.clear();
    }

    LoginView *login() const { return mainWindow->loginView(); }

    template <typename T>
    T *field(const char *name) const
    {
        return login()->findChild<T *>(QString::fromLatin1(name));
    }

    /// Types the e-mail and password into the login form (emptied first) and
    /// presses Login; false when the form lacks its fields.
    bool TypeAndLogIn(const QString &email, const QString &password) const
    {
        auto *emailField = field<QLineEdit>("txtEmail");
        auto *passwordField = field<QLineEdit>("txtPassword");
        auto *button = field<QPushButton>("btnLogin");
        if (!emailField || !passwordField || !button)
            return false;
        emailField->clear();
        passwordField->clear();
        QTest::keyClicks(emailField, email);
        QTest::keyClicks(passwordField, password);
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    /// The text of "tavelo.log" in the data folder.
    QString logText() const
    {
        QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    SessionDialogs sessionDialogs;
    std::unique_ptr<DebugInfoDialog> debugInfo;
    std::unique_ptr<AvatarManager> avatars;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<CRM> crm;
    std::unique_ptr<Phone> phone;
    std::unique_ptr<ContactManager> contacts;
    std::unique_ptr<ModuleWindowManager> moduleWindows;
    std::unique_ptr<Softphone> softphone;
    std::unique_ptr<Server> server;
    std::unique_ptr<CallCenterManager> callCenter;
    std::unique_ptr<ReportService> report;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<SMS> sms;
};

} // namespace logintest
