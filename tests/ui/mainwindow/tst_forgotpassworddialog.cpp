/*
 * Drives the password recovery dialog through its own buttons and fields, with a local HTTPS fake
 * as the login server and an in-memory resolver in place of DNS. Before each test, init() builds a
 * fresh fake, tells the settings to accept its CA and installs the resolver. A test queues
 * answers, makes a dialog, clicks Next and waits until the dialog is idle. It then compares the
 * dialog's stage and status label with what the fake and the resolver recorded. The fake takes its
 * answers from the queue in order, so they must be queued before the click that uses them.
 */
#include "core/base/settings.h"
#include "core/base/srvresolver.h"
#include "core/base/texthelpers.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/mainwindow/forgotpassworddialog.h"

// Qt
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

#include <memory>

namespace {

/// SRV answers from memory.
class FakeResolver final : public SrvResolver
{
public:
    QList<SrvTarget> Lookup(const QString &recordName, int) override
    {
        // Guards both containers during a lookup. The tests fill and read them without the lock,
        // so they do so before a click starts a lookup or after WaitIdle().
        QMutexLocker lock(&mutex);
        asked.append(recordName);
        // A name without a record yields an empty list, which is how loginServerNotFound() gets
        // its failed lookup.
        return records.value(recordName);
    }
    QMutex mutex;
    QMap<QString, QList<SrvTarget>> records;
    QStringList asked;
};

} // namespace

/// Password recovery: the e-mail checks, the request the login server gets,
/// how each answer is judged, the extension page, cancelling and the DNS
/// lookup of the login server.
class TestForgotPasswordDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answersAreJudgedByStatus_data();
    void answersAreJudgedByStatus();
    void extensionAskedOnConflictThenSentAlong();
    void emailChecksBeforeAnyTraffic_data();
    void emailChecksBeforeAnyTraffic();
    void cancelDuringRequestReturnsToThePage();
    void loginServerFoundByDns();
    void loginServerNotFound();

private:
    std::unique_ptr<ForgotPasswordDialog> Make(const QString &email, const QString &server);
    void WaitIdle(ForgotPasswordDialog *dialog);

    std::unique_ptr<testkit::HttpsFake> m_server;
    QList<testkit::HttpsFake::Response> m_answers;
    FakeResolver m_resolver;
};

void TestForgotPasswordDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_server = std::make_unique<testkit::HttpsFake>();
    QVERIFY(m_server->Start());
    m_answers.clear();
    // With the queue empty, each further request gets a plain 200, so tests that expect success
    // need not queue anything.
    m_server->handler = [this](const testkit::HttpsFake::Request &) {
        return m_answers.isEmpty() ? testkit::HttpsFake::Response{200, "{}"} : m_answers.takeFirst();
    };
    // Must come after ClearSettings(), which would otherwise wipe the entry again.
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::HttpsFake::CaFile());
    // The resolver is handed over as a plain pointer to a member of this object; cleanup() takes
    // it back out after each test.
    SrvResolver::setInstance(&m_resolver);
    m_resolver.records.clear();
    m_resolver.asked.clear();
}

void TestForgotPasswordDialog::cleanup()
{
    SrvResolver::setInstance(nullptr);
    m_server.reset();
}

// An empty server makes the dialog look one up by DNS; otherwise it goes straight to the request.
// The dialog is shown because isVisible() is false for any child of a hidden window. The caller
// owns it, so it is destroyed before cleanup() drops the fake.
std::unique_ptr<ForgotPasswordDialog> TestForgotPasswordDialog::Make(const QString &email, const QString &server)
{
    auto dialog = std::make_unique<ForgotPasswordDialog>(email, server);
    dialog->show();
    return dialog;
}

void TestForgotPasswordDialog::WaitIdle(ForgotPasswordDialog *dialog)
{
    // Stage 1 is the DNS lookup and stage 2 the request; the wait ends in any other stage. A
    // timeout after 10 seconds records a failure but returns only from this helper, so the calling
    // test carries on.
    QVERIFY(QTest::qWaitFor([dialog] { return dialog->stage() != 1 && dialog->stage() != 2; }, 10000));
}

// Stage 0 is the e-mail page, 3 the extension page and 4 the final page. An empty message means
// the status label must be hidden, and "*" accepts any text that isn't empty.
void TestForgotPasswordDialog::answersAreJudgedByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("message");
    QTest::newRow("200 sent") << 200 << 4 << QString();
    QTest::newRow("409 asks for the extension") << 409 << 3 << QString();
    QTest::newRow("404") << 404 << 0 << QStringLiteral("Invalid e-mail address.");
    QTest::newRow("501") << 501 << 0 << QStringLiteral("Not supported. Please contact your administrator.");
    QTest::newRow("503") << 503 << 0 << QStringLiteral("Service unavailable. Please contact your administrator.");
    QTest::newRow("500: the reply's error") << 500 << 0 << QStringLiteral("*");
    // A redirect is not followed; nothing was sent, so it is no success.
    QTest::newRow("302 is no success") << 302 << 0 << QStringLiteral("Unexpected answer from the server (HTTP 302).");
    QTest::newRow("204 is no success") << 204 << 0 << QStringLiteral("Unexpected answer from the server (HTTP 204).");
}

void TestForgotPasswordDialog::answersAreJudgedByStatus()
{
    QFETCH(int, status);
    QFETCH(int, stage);
    QFETCH(QString, message);
    m_answers = {{status, "{}"}};
    auto dialog = Make(QStringLiteral(" ann@example.com "), m_server->Url().mid(8));
    dialog->btnNext->click();
    // No event loop has run since the click, so the reply can't have been handled yet and the busy
    // state is still there to check.
    QCOMPARE(dialog->stage(), 2);
    QCOMPARE(dialog->lblStatus->text(), QStringLiteral("Sending request, please wait..."));
    QVERIFY(dialog->btnCancel->isVisible());
    WaitIdle(dialog.get());
    QCOMPARE(dialog->stage(), stage);
    if (message.isEmpty()) {
        // isHidden() tells the label's own state, whereas isVisible() would also be false if just
        // a parent were hidden.
        QVERIFY(dialog->lblStatus->isHidden());
    } else {
        QVERIFY(dialog->lblStatus->isVisible());
        QCOMPARE(dialog->lblStatus->styleSheet(), QStringLiteral("font-size: 11px; color: red;"));
        if (message == QLatin1String("*"))
            QVERIFY(!dialog->lblStatus->text().isEmpty());
        else
            QCOMPARE(dialog->lblStatus->text(), message);
    }
    if (stage == 4) {
        // Only Finish is left, without the header; it closes.
        QCOMPARE(dialog->stackedWidget->currentIndex(), 2);
        QVERIFY(dialog->btnNext->isVisible());
        QCOMPARE(dialog->btnNext->text(), QStringLiteral("Finish"));
        QVERIFY(!dialog->btnBack->isVisible());
        QVERIFY(!dialog->btnCancel->isVisible());
        QVERIFY(!dialog->widgetTop->isVisible());
        dialog->btnNext->click();
        QVERIFY(!dialog->isVisible());
    }

    // Holds for every row: a 302 must not lead to a second request, nor an error to a retry.
    QCOMPARE(m_server->requests.size(), 1);
    const testkit::HttpsFake::Request &request = m_server->requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/password-recovery/"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Name and version are written out here, so this line has to change along with the user agent
    // the dialog sends.
    QCOMPARE(request.headers.value("user-agent"),
             QStringLiteral("Vantory v5.3.7 (%1)").arg(GetOSVersionName()).toUtf8());
    QCOMPARE(request.body, QByteArray("email=ann@example.com"));
}

void TestForgotPasswordDialog::extensionAskedOnConflictThenSentAlong()
{
    m_answers = {{409, "{}"}, {200, "{}"}, {200, "{}"}};
    auto dialog = Make(QStringLiteral("ann@example.com"), m_server->Url().mid(8));
    dialog->btnNext->click();
    WaitIdle(dialog.get());
    QCOMPARE(dialog->stage(), 3);
    QCOMPARE(dialog->stackedWidget->currentIndex(), 1);
    QVERIFY(dialog->btnBack->isVisible());
    QVERIFY(dialog->btnNext->isVisible());

    // An empty extension is refused on the page itself, so the request count stays at 1.
    dialog->btnNext->click();
    QCOMPARE(dialog->lblStatus->text(), QStringLiteral("Extension is empty."));
    QCOMPARE(m_server->requests.size(), 1);

    dialog->txtExtension->setText(QStringLiteral(" 201 "));
    dialog->btnNext->click();
    WaitIdle(dialog.get());
    QCOMPARE(dialog->stage(), 4);
    QCOMPARE(m_server->requests.at(1).body, QByteArray("email=ann@example.com&ext=201"));

    // Going back from the extension page sends the e-mail alone again.
    auto again = Make(QStringLiteral("ann@example.com"), m_server->Url().mid(8));
    // Replaces the whole queue. The first dialog used two of its three answers, and the 200 left
    // over would otherwise reach this dialog before the 409.
    m_answers = {{409, "{}"}, {200, "{}"}};
    again->btnNext->click();
    WaitIdle(again.get());
    again->txtExtension->setText(QStringLiteral("201"));
    again->btnBack->click();
    QCOMPARE(again->stage(), 0);
    again->btnNext->click();
    WaitIdle(again.get());
    QCOMPARE(again->stage(), 4);
    // The typed 201 must not be sent along once the user has gone back to the e-mail page.
    QCOMPARE(m_server->requests.last().body, QByteArray("email=ann@example.com"));
}

// An empty message marks an address that must be accepted and sent; the others must be refused
// with that text.
void TestForgotPasswordDialog::emailChecksBeforeAnyTraffic_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("E-mail is empty.");
    QTest::newRow("no at sign") << QStringLiteral("ann.example.com") << QStringLiteral("Invalid e-mail address.");
    QTest::newRow("host without a dot") << QStringLiteral("ann@pbx") << QStringLiteral("Invalid e-mail address.");
    QTest::newRow("a dot before the at sign is enough") << QStringLiteral("ann.lee@pbx") << QString();
    QTest::newRow("a plus sign arrives as such") << QStringLiteral("ann+desk@example.com") << QString();
}

void TestForgotPasswordDialog::emailChecksBeforeAnyTraffic()
{
    QFETCH(QString, email);
    QFETCH(QString, message);
    auto dialog = Make(email, m_server->Url().mid(8));
    dialog->btnNext->click();
    if (message.isEmpty()) {
        WaitIdle(dialog.get());
        QCOMPARE(dialog->stage(), 4);
        QCOMPARE(m_server->requests.size(), 1);
        // Read as a form decoder does ("+" is a blank).
        QByteArray value = m_server->requests.first().body.mid(int(qstrlen("email=")));
        // The order matters: "+" becomes a blank before the percent codes are decoded. A body with
        // "ann%2Bdesk" gives back "ann+desk", while an unescaped "ann+desk" would turn into "ann
        // desk" and fail the comparison.
        value.replace('+', ' ');
        QCOMPARE(QUrl::fromPercentEncoding(value), email);
        return;
    }
    QCOMPARE(dialog->stage(), 0);
    QCOMPARE(dialog->lblStatus->text(), message);
    // Lets the event loop run, so that a request started late would still be noticed.
    QTest::qWait(50);
    QVERIFY(m_server->requests.isEmpty());
    QVERIFY(m_resolver.asked.isEmpty());
}

void TestForgotPasswordDialog::cancelDuringRequestReturnsToThePage()
{
    m_answers = {{409, "{}"}, {0, {}}};
    auto dialog = Make(QStringLiteral("ann@example.com"), m_server->Url().mid(8));
    dialog->btnNext->click();
    WaitIdle(dialog.get());
    dialog->txtExtension->setText(QStringLiteral("201"));
    dialog->btnNext->click();
    // Waits for the request to arrive, so Cancel hits one under way. WaitIdle() wouldn't do here,
    // as it waits for the request to end.
    QTRY_COMPARE(m_server->requests.size(), 2);
    dialog->btnCancel->click();
    // Cancel goes back to the page the request was sent from, here the extension page, not to the
    // e-mail page.
    QCOMPARE(dialog->stage(), 3);
    QVERIFY(dialog->lblStatus->isHidden());
    // Gives the aborted request time to report back; that must neither change the stage nor show
    // an error.
    QTest::qWait(100);
    QCOMPARE(dialog->stage(), 3);
    QVERIFY(dialog->lblStatus->isHidden());
}

void TestForgotPasswordDialog::loginServerFoundByDns()
{
    // The lookup's host carries the fake's port, so the request reaches it.
    m_resolver.records.insert(QStringLiteral("_qnproxy._tcp.example.com"),
                              {{m_server->Url().mid(8), 10005}, {QStringLiteral("a-other.example.com"), 5060}});
    auto dialog = Make(QStringLiteral("ann@example.com"), QString());
    dialog->btnNext->click();
    QCOMPARE(dialog->stage(), 1);
    QCOMPARE(dialog->lblStatus->text(), QStringLiteral("Looking up DNS, please wait..."));
    WaitIdle(dialog.get());
    QCOMPARE(dialog->stage(), 4);
    // The first of the two targets is taken, and its text is used as it stands: the record's port
    // 10005 is not appended.
    QCOMPARE(dialog->server(), m_server->Url().mid(8));
    QCOMPARE(m_resolver.asked, QStringList{"_qnproxy._tcp.example.com"});
    QCOMPARE(m_server->requests.size(), 1);
}

void TestForgotPasswordDialog::loginServerNotFound()
{
    // init() emptied the records, so the lookup finds nothing and the dialog returns to the e-mail
    // page without a request.
    auto dialog = Make(QStringLiteral("ann@example.com"), QString());
    dialog->btnNext->click();
    WaitIdle(dialog.get());
    QCOMPARE(dialog->stage(), 0);
    QCOMPARE(dialog->lblStatus->text(), QStringLiteral("Login server could not be resolved."));
    QVERIFY(m_server->requests.isEmpty());
    // Each new attempt looks again.
    dialog->btnNext->click();
    WaitIdle(dialog.get());
    // One lookup per click, so a failed result is not kept for the next attempt.
    QCOMPARE(m_resolver.asked.size(), 2);
}

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included below
// it.
TAVELO_TEST_MAIN(TestForgotPasswordDialog)
#include "tst_forgotpassworddialog.moc"
