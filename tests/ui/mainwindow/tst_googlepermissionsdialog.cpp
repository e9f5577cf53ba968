/*
 * Checks the Google permissions dialog and how ContactManager shows and closes it. Most tests go
 * through the store: showGooglePermissionsWindow() does not return until the dialog is gone, so
 * the test first arms WhenShown(), whose timer fires inside the modal loop, acts on the dialog and
 * ends it. Once the call returns, the test counts googlePermissionsDialogClosed, which has to come
 * exactly once however the dialog ended. The form test builds the dialog directly and needs no
 * loop.
 */
#include "core/contacts/contactmanager.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testmain.h"
#include "ui/mainwindow/googlepermissionsdialog.h"
#include "ui/mainwindow/googlepermissionswindows.h"

// Qt
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>

class TestGooglePermissionsDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formAndPlace();
    void browserButtonOpensTheConsentPageAndStays();
    void closingEmitsOneSignal_data();
    void closingEmitsOneSignal();
    void oneDialogAtATime();

private:
    /// Runs the body once the store's dialog is shown (in its modal loop).
    void WhenShown(std::function<void(GooglePermissionsDialog *)> body);
    /// The shown permissions dialog, or null.
    static GooglePermissionsDialog *Shown();

    std::unique_ptr<ContactManager> m_store;
    // The store is given the address of this object, so cleanup() destroys the store while it
    // still exists.
    GooglePermissionsWindows m_windows;
    const QUrl m_url{QStringLiteral("https://accounts.test/o/oauth2/v2/auth?state=s")};
};

void TestGooglePermissionsDialog::init()
{
    m_store = std::make_unique<ContactManager>();
    m_store->SetPermissionsPrompt(&m_windows);
}

void TestGooglePermissionsDialog::cleanup()
{
    m_store.reset();
    // Deferred deletions normally wait for the event loop, which does not run here. Sending them
    // by hand makes the check below see what is really left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Shown());
}

GooglePermissionsDialog *TestGooglePermissionsDialog::Shown()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<GooglePermissionsDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void TestGooglePermissionsDialog::WhenShown(std::function<void(GooglePermissionsDialog *)> body)
{
    // The store owns the timer, so if no dialog ever appears, cleanup() removes the timer with the
    // store and the body cannot run in a later test with dead references.
    auto *poll = new QTimer(m_store.get());
    connect(poll, &QTimer::timeout, poll, [poll, body] {
        if (GooglePermissionsDialog *dialog = Shown()) {
            poll->deleteLater();
            // Stopped before the body runs, because the body may process events and would
            // otherwise be started a second time.
            poll->stop();
            body(dialog);
        }
    });
    poll->start(10);
}

void TestGooglePermissionsDialog::formAndPlace()
{
    GooglePermissionsDialog dialog(m_url);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the whole screen, not on the area free of panels: on 1920 x 1080 the corner is at
    // (660, 340).
    QCOMPARE(dialog.geometry(), QRect((screen.width() - 600) / 2, (screen.height() - 400) / 2, 600, 400));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vantory"));
    auto *browser = dialog.findChild<QPushButton *>(QStringLiteral("btnContinueViaBrowser"));
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"));
    QVERIFY(browser && cancel);
    QCOMPARE(browser->size(), QSize(180, 40));
    QCOMPARE(cancel->size(), QSize(174, 38));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("lblGoogleSyncTitle")));
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("lblGoogleSyncDescription")));
}

void TestGooglePermissionsDialog::browserButtonOpensTheConsentPageAndStays()
{
    testkit::RecordingLauncher launcher;
    QSignalSpy closed(m_store.get(), &ContactManager::googlePermissionsDialogClosed);
    bool stayed = false;
    WhenShown([&](GooglePermissionsDialog *dialog) {
        auto *browser = dialog->findChild<QPushButton *>(QStringLiteral("btnContinueViaBrowser"));
        browser->click();
        // A second click has to open the page again, so the button must stay enabled after the
        // first.
        browser->click();
        stayed = dialog->isVisible() && closed.isEmpty();
        // Without this the modal loop would not end and the show call below would not return.
        m_store->closeGooglePermissionsDialog();
    });
    m_store->showGooglePermissionsWindow(m_url);
    QVERIFY(stayed);
    QCOMPARE(launcher.calls().size(), 2);
    for (const auto &call : launcher.calls()) {
        QCOMPARE(call.kind, QStringLiteral("url"));
        QCOMPARE(call.url, m_url);
    }
    QCOMPARE(closed.count(), 1);
}

void TestGooglePermissionsDialog::closingEmitsOneSignal_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("listener") << "listener";
    QTest::newRow("window closed") << "window";
}

void TestGooglePermissionsDialog::closingEmitsOneSignal()
{
    QFETCH(QString, how);
    QSignalSpy closed(m_store.get(), &ContactManager::googlePermissionsDialogClosed);
    WhenShown([&](GooglePermissionsDialog *dialog) {
        if (how == QLatin1String("cancel"))
            dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        else if (how == QLatin1String("listener"))
            QMetaObject::invokeMethod(m_store.get(), "closeGooglePermissionsDialog", Qt::QueuedConnection);
        else
            dialog->close();
    });
    m_store->showGooglePermissionsWindow(m_url);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!Shown());
    // Gives a late second signal time to arrive before the count is taken again.
    QTest::qWait(50);
    QCOMPARE(closed.count(), 1);
    // A close request with no dialog shown does nothing.
    m_store->closeGooglePermissionsDialog();
    QCOMPARE(closed.count(), 1);
}

void TestGooglePermissionsDialog::oneDialogAtATime()
{
    QSignalSpy closed(m_store.get(), &ContactManager::googlePermissionsDialogClosed);
    int dialogs = 0;
    WhenShown([&](GooglePermissionsDialog *) {
        // Asked for from within the first dialog's loop: the call has to come back without a
        // second window, or the count below would be 2.
        m_store->showGooglePermissionsWindow(QUrl(QStringLiteral("https://accounts.test/second")));
        for (QWidget *widget : QApplication::topLevelWidgets())
            dialogs += qobject_cast<GooglePermissionsDialog *>(widget) && widget->isVisible() ? 1 : 0;
        m_store->closeGooglePermissionsDialog();
    });
    m_store->showGooglePermissionsWindow(m_url);
    QCOMPARE(dialogs, 1);
    QCOMPARE(closed.count(), 1);
}

TAVELO_TEST_MAIN(TestGooglePermissionsDialog)
#include "tst_googlepermissionsdialog.moc"
