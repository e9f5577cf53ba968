// The CRM tab of Preferences with the CRM client start-up builds, against a
// local CRM service: locked while logged out, the account saved (its
// password in the keyring only) and the CRM session updated with it, the
// change reported only when the account changed, and the call-log switches
// of the user's own choice.

#include "core/crm/crm.h"
#include "core/base/memorysecretstore.h"
#include "core/base/msgbox.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/core/crm/crmrig.h"
#include "tests/kit/crmservicefake.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "ui/preferences/crmtab.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include <memory>

using testkit::CrmServiceFake;

namespace {

template <typename T>
T *Child(const QWidget *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

const QString kPasswordKey = QStringLiteral("global/crm_password");

} // namespace

class TestCrmTab final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loggedOutTabIsLocked();
    void savedAccountStartsTheSession();
    void ownCallLogChoices();

private:
    testkit::PbxSimulator m_sim;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<CrmServiceFake> m_service;
    std::unique_ptr<crmtest::Rig> m_rig;
};

void TestCrmTab::initTestCase()
{
    QVERIFY(m_sim.Start());
}

void TestCrmTab::init()
{
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    m_service = std::make_unique<CrmServiceFake>();
    crmtest::KnowAlice(*m_service);
    QVERIFY(m_service->Start());
    m_rig = std::make_unique<crmtest::Rig>(*m_service, false);
}

void TestCrmTab::cleanup()
{
    SetLoggedIn(false);
    m_rig.reset();
    m_service.reset();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

void TestCrmTab::loggedOutTabIsLocked()
{
    SetLoggedIn(false);
    SetSettingsValue(QStringLiteral("crm_username"), QStringLiteral("before"));
    CrmTab tab;
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    auto *note = Child<QLabel>(&tab, "lblCRMNote");
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Please Login in order to change CRM settings."));
    QVERIFY(!Child<QWidget>(&tab, "widgetCrm")->isEnabled());
    QVERIFY(!Child<QCheckBox>(&tab, "chkEnableSugarCRM")->isEnabled());
    QVERIFY(!Child<QLineEdit>(&tab, "txtSugarCRMUsername")->isEnabled());

    // Whatever the fields hold, nothing is written and no session starts.
    Child<QCheckBox>(&tab, "chkEnableSugarCRM")->setChecked(true);
    Child<QLineEdit>(&tab, "txtSugarCRMUsername")->setText(m_service->user);
    Child<QLineEdit>(&tab, "txtSugarCRMPassword")->setText(m_service->password);
    Child<QLineEdit>(&tab, "txtSugarCRMServer")->setText(m_service->Url());
    QVERIFY(!tab.Save());
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_username")).toString(), QStringLiteral("before"));
    QVERIFY(!GetSettingsValue(QStringLiteral("crm_enabled")).isValid());
    QVERIFY(!GetSettingsValue(QStringLiteral("crm_server")).isValid());
    QVERIFY(m_secrets->Read(kPasswordKey).isEmpty());
    QTest::qWait(200);
    QVERIFY(m_service->requests().isEmpty());
    QCOMPARE(m_rig->crm->GetState(), CRM::Disabled);
}

void TestCrmTab::savedAccountStartsTheSession()
{
    QVERIFY(m_rig->LogIn(m_sim));
    SetLoggedIn(true);
    QCOMPARE(m_rig->crm->GetState(), CRM::Disabled);
    {
        CrmTab tab;
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(!Child<QLabel>(&tab, "lblCRMNote")->isVisible());
        auto *enabled = Child<QCheckBox>(&tab, "chkEnableSugarCRM");
        // Switched off, the account cannot be typed.
        QVERIFY(!Child<QGroupBox>(&tab, "gbCRMAuthentication")->isEnabled());
        enabled->setChecked(true);
        QVERIFY(Child<QGroupBox>(&tab, "gbCRMAuthentication")->isEnabled());
        QCOMPARE(Child<QLineEdit>(&tab, "txtSugarCRMPassword")->echoMode(), QLineEdit::Password);
        Child<QLineEdit>(&tab, "txtSugarCRMUsername")->setText(m_service->user);
        Child<QLineEdit>(&tab, "txtSugarCRMPassword")->setText(m_service->password);
        Child<QLineEdit>(&tab, "txtSugarCRMServer")->setText(m_service->Url());
        Child<QComboBox>(&tab, "cboOutboundPopup")->setCurrentIndex(2);
        QVERIFY(tab.Save());
    }
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_enabled")).toInt(), 1);
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_username")).toString(), m_service->user);
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_server")).toString(), m_service->Url());
    QCOMPARE(GetSettingsValue(QStringLiteral("outbound_url_popup")).toInt(), 2);
    // The password is in the keyring and nowhere in the settings file.
    QCOMPARE(m_secrets->Read(kPasswordKey), m_service->password);
    for (const QString &key : QSettings().allKeys())
        QVERIFY2(!key.endsWith(QLatin1String("crm_password")), qPrintable(key));
    // The session logs in to the service with the account just saved.
    QVERIFY(m_rig->WaitForLogin());
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    const QList<testkit::HttpsFake::Request> tokens = m_service->RequestsTo("/token");
    QCOMPARE(tokens.size(), 1);
    QCOMPARE(tokens.first().headers.value("authorization"),
             "Basic " + (m_service->user + QLatin1Char(':') + m_service->password).toUtf8().toBase64());

    // Opened again: the account shows as saved; OK without a change reports
    // none and keeps the session.
    {
        CrmTab tab;
        QVERIFY(Child<QCheckBox>(&tab, "chkEnableSugarCRM")->isChecked());
        QCOMPARE(Child<QLineEdit>(&tab, "txtSugarCRMUsername")->text(), m_service->user);
        QCOMPARE(Child<QLineEdit>(&tab, "txtSugarCRMPassword")->text(), m_service->password);
        QCOMPARE(Child<QComboBox>(&tab, "cboOutboundPopup")->currentIndex(), 2);
        QVERIFY(!tab.Save());
    }
    QTest::qWait(200);
    QCOMPARE(m_service->RequestsTo("/token").size(), 1);
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);

    // A new password is a change: saved, and the session logs in with it.
    m_service->password = QStringLiteral("crm-secret-2");
    {
        CrmTab tab;
        Child<QLineEdit>(&tab, "txtSugarCRMPassword")->setText(m_service->password);
        QVERIFY(tab.Save());
    }
    QCOMPARE(m_secrets->Read(kPasswordKey), QStringLiteral("crm-secret-2"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->RequestsTo("/token").size(), 2, 30000);
    QVERIFY(m_rig->WaitForLogin(30000));
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);

    // An emptied password leaves the keyring; switched off, the session ends.
    {
        CrmTab tab;
        Child<QLineEdit>(&tab, "txtSugarCRMPassword")->clear();
        Child<QCheckBox>(&tab, "chkEnableSugarCRM")->setChecked(false);
        QVERIFY(tab.Save());
    }
    QVERIFY(m_secrets->Read(kPasswordKey).isEmpty());
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_enabled")).toInt(), 0);
    QCOMPARE(m_rig->crm->GetState(), CRM::Disabled);
}

void TestCrmTab::ownCallLogChoices()
{
    QVERIFY(m_rig->LogIn(m_sim));
    SetLoggedIn(true);
    crmtest::ConfigureCrm(*m_service);
    SetSettingsValue(QStringLiteral("crm_server_log_options"), 1);
    CrmTab tab;
    auto *server = Child<QCheckBox>(&tab, "chkCRMServerLogOptions");
    const QStringList names{"chkCRMLogInboundCalls", "chkCRMLogOutboundCalls", "chkCRMLogAnsweredCalls",
                            "chkCRMLogUnansweredCalls", "chkCRMUploadRecordings"};
    // The server's choice: the switches show it and cannot be changed.
    QVERIFY(server->isChecked());
    for (const QString &name : names)
        QVERIFY2(!Child<QCheckBox>(&tab, qPrintable(name))->isEnabled(), qPrintable(name));
    // The user's own choice: editable, saved and in force in the CRM client.
    server->setChecked(false);
    for (const QString &name : names)
        QVERIFY2(Child<QCheckBox>(&tab, qPrintable(name))->isEnabled(), qPrintable(name));
    const QList<bool> wanted{false, true, false, true, true};
    for (int i = 0; i < names.size(); ++i)
        Child<QCheckBox>(&tab, qPrintable(names.at(i)))->setChecked(wanted.at(i));
    tab.Save();
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_server_log_options")).toInt(), 0);
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_log_inbound")).toInt(), 0);
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_log_recordings")).toInt(), 1);
    const CRM &crm = *m_rig->crm;
    QCOMPARE((QList<bool>{crm.LogsInbound(), crm.LogsOutbound(), crm.LogsAnswered(), crm.LogsUnanswered(),
                          crm.UploadsRecordings()}),
             wanted);
    QVERIFY(m_rig->WaitForLogin());
}

TAVELO_TEST_MAIN(TestCrmTab)
#include "tst_crmtab.moc"
