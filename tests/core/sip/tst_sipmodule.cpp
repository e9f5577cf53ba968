// The SIP stack's module: the engines load liblinphone only with it, at run
// time. A module that cannot be loaded leaves the program running with its
// softphone off (the user is told when they call); the real one is loaded in
// the background once the first window has been painted, and the softphone
// then starts on it. The cases run in this order in one process: a module
// once loaded stays loaded.

#include "core/sip/sipmodule.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

/// Whether the SIP library is mapped into this process.
bool SipLibraryLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("liblinphone");
}

} // namespace

class TestSipModule final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moduleNextToTheEngines();
    void unusableModule_data();
    void unusableModule();
    void loadsInTheBackground();

private:
    QString m_modulePath;
};

void TestSipModule::initTestCase()
{
    Softphone::UseSoundFiles = true;
    m_modulePath = SipModule::instance().Path();
}

void TestSipModule::moduleNextToTheEngines()
{
    // The engines' library does not bring the SIP library along.
    QVERIFY(!SipLibraryLoaded());
    QVERIFY(!SipModule::instance().IsLoaded());
    QCOMPARE(QFileInfo(m_modulePath).fileName(), QStringLiteral("libtavelo_sipstack.so"));
    QVERIFY2(QFile::exists(m_modulePath), qPrintable(m_modulePath));
    QVERIFY(QFile::exists(QFileInfo(m_modulePath).dir().filePath(QStringLiteral("libtavelo_core.so"))));
}

void TestSipModule::unusableModule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("sipmodule"));
    const QString text = folder + QStringLiteral("/libtavelo_sipstack.so");
    QFile file(text);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a library\n");
    QTest::newRow("missing") << folder + QStringLiteral("/none/libtavelo_sipstack.so") << "could not be loaded";
    QTest::newRow("not a library") << text << "could not be loaded";
    // A library, but another one: it has no factory.
    QTest::newRow("no entry point") << QFileInfo(m_modulePath).dir().filePath(QStringLiteral("libtavelo_core.so"))
                                    << "is not the SIP module";
}

void TestSipModule::unusableModule()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    SipModule::instance().SetPath(path);
    QString error;
    QVERIFY(!SipStack::Create(&error));
    QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
    QVERIFY(SipStack::LibraryVersion().isEmpty());
    QVERIFY(!SipModule::instance().IsLoaded());

    // The softphone stays off, and a call says so; nothing else breaks.
    {
        Softphone softphone;
        softphone.Initialize();
        QVERIFY(!softphone.IsInitialized());
        QVERIFY(!softphone.Stack());
        QCOMPARE(softphone.GetAccountsCount(), 0);
        softphone.Mute(true, false);
        QVERIFY(!softphone.IsMuted());
        testkit::MessageBoxDriver driver;
        driver.pressAlways(QStringLiteral("OK"));
        QVERIFY(!softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false));
        QCOMPARE(driver.texts(), QStringList{"Softphone could not be initialized. You cannot place calls."});
        softphone.Uninitialize();
    }
    QVERIFY(!SipLibraryLoaded());
}

void TestSipModule::loadsInTheBackground()
{
    SipModule::instance().SetPath(m_modulePath);
    QVERIFY(!SipLibraryLoaded());
    SipModule::instance().PrepareInBackground();
    QTRY_VERIFY_WITH_TIMEOUT(SipModule::instance().IsLoaded(), 60000);
    QVERIFY(SipLibraryLoaded());
    QVERIFY(!SipStack::LibraryVersion().isEmpty());

    // Loaded once for the run: another file changes nothing now.
    SipModule::instance().SetPath(QStringLiteral("/nonexistent/libtavelo_sipstack.so"));
    QString error;
    std::unique_ptr<SipStack> stack = SipStack::Create(&error);
    QVERIFY2(stack, qPrintable(error));
    SipStack::Config config;
    config.dataFolder = testkit::TestEnvironment::NewFolder(QStringLiteral("sipmodule-stack"));
    config.soundFiles = true;
    config.logLevel = 0;
    QVERIFY2(stack->Start(config, &error), qPrintable(error));
    QVERIFY(stack->IsRunning());
    QVERIFY(stack->LocalPort() > 0);
    stack->Stop();
    QVERIFY(!stack->IsRunning());
    stack.reset();

    // The softphone starts on it.
    Softphone softphone;
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    QVERIFY(softphone.Stack() && softphone.Stack()->IsRunning());
    softphone.Uninitialize();
    QVERIFY(!softphone.IsInitialized());
}

TAVELO_TEST_MAIN(TestSipModule)
#include "tst_sipmodule.moc"
