/*
 * Gives the fuzz targets one lasting application object per process, either with a logged-in
 * session behind it or bare. The first call to Session() runs Build(), and Feed() and
 * ResetDirectory() go through Session(), so either of them may also be the first call.
 * ApplicationFolder() creates a core application instead; since Qt allows a single application
 * object, a target uses one route or the other. A session target resets the directory, feeds its
 * lines and then calls Settle(), while a timer started by Build() answers the modal boxes those
 * lines open.
 */
#include "fuzz/fuzzsession.h"

#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

// std
#include <cstdlib>

namespace fuzzsession {

namespace {

// Fills the caller's keys, taken by value, with the three fields every reply here carries. The
// insertions come last, so they replace a "type", "action" or "success" the caller passed.
QVariantMap Reply(const QString &action, QVariantMap keys = {})
{
    keys.insert(QStringLiteral("type"), QStringLiteral("response"));
    keys.insert(QStringLiteral("action"), action);
    keys.insert(QStringLiteral("success"), 1);
    return keys;
}

// The mobile number is the key of the inner map and "Mobile" its value, so the list holds one
// number-to-label pair.
QVariantMap UserEntry(const QString &extension, const QString &name, const QString &department,
                      const QString &mobile)
{
    return {{QStringLiteral("extension"), extension},
            {QStringLiteral("name"), name},
            {QStringLiteral("department"), department},
            {QStringLiteral("protocol"), QStringLiteral("SIP")},
            {QStringLiteral("show_in_app"), 1},
            {QStringLiteral("suspend"), 0},
            {QStringLiteral("mobile_phones"), QVariantList{QVariantMap{{mobile, QStringLiteral("Mobile")}}}}};
}

// The departments used here are the two that ResetDirectory() announces just before it feeds this
// list. The entries mix international and local mobile numbers and include a name with letters
// outside ASCII.
QVariantList TestDirectory()
{
    return {UserEntry(QStringLiteral("101"), QStringLiteral("Alice Example"), QStringLiteral("Sales"),
                      QStringLiteral("+385911111111")),
            UserEntry(QStringLiteral("102"), QStringLiteral("Bob Builder"), QStringLiteral("Sales"),
                      QStringLiteral("+385912222222")),
            UserEntry(QStringLiteral("103"), QString::fromUtf8("Zoë Åkesson"), QStringLiteral("Support"),
                      QStringLiteral("+385913333333")),
            UserEntry(QStringLiteral("104"), QStringLiteral("Busy Agent"), QStringLiteral("Support"),
                      QStringLiteral("0914444444")),
            UserEntry(QStringLiteral("105"), QStringLiteral("Ringing Desk"), QStringLiteral("Support"),
                      QStringLiteral("0915555555"))};
}

/// Answers every modal box or dialog as soon as it is shown.
void AnswerModalWidgets()
{
    // Handles one widget per call; with nested boxes, the one underneath becomes active and is
    // answered on a later tick.
    QWidget *widget = QApplication::activeModalWidget();
    if (!widget)
        return;
    // A QMessageBox is also a QDialog, so it has to be tested first to be answered through a
    // button.
    if (auto *box = qobject_cast<QMessageBox *>(widget)) {
        QAbstractButton *button = box->escapeButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        // A box without any button falls through to reject() below.
        if (button) {
            button->click();
            return;
        }
    }
    if (auto *dialog = qobject_cast<QDialog *>(widget))
        dialog->reject();
    else
        widget->close();
}

void DropMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only a fatal message is printed, and the abort makes it count as a crash of the current
    // input.
    if (type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

/// The test environment without the test supervisor: the supervisor forks,
/// and here the fork would come inside libFuzzer's first input, leaving the
/// fuzzing to a child that has lost libFuzzer's per-input timer while the
/// parent, still counting that first input, reports it as a time-out.
void PrepareForFuzzing()
{
    ::setenv("TAVELO_TEST_NO_SUPERVISOR", "1", 1);
    testkit::TestEnvironment::Prepare();
}

// The order matters: environment before application, application before the fixture, and the port
// setting before Connect(), which takes no port argument.
ServerFixture *Build()
{
    PrepareForFuzzing();
    // Qt's own warnings (a write to the closed socket, ...) would only slow the fuzzer down.
    qInstallMessageHandler(DropMessages);
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the process ends
    testkit::TestEnvironment::AfterApplication();

    auto *fixture = new ServerFixture;
    Server &server = *fixture->server;
    server.SetTreatLinkAsConnected(true);
    // A closed port on loopback: the login attempt fails at once and leaves
    // the session thinking its extension is "101".
    QTcpServer closed;
    // Port 0 lets the system pick a free one; the number must be read before close(), after which
    // the server no longer reports it.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    SetSettingsValue(QStringLiteral("qnproxy_port"), port);
    server.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("101"), QStringLiteral("pw"), QString());

    auto *answerer = new QTimer(qApp);
    QObject::connect(answerer, &QTimer::timeout, &AnswerModalWidgets);
    // A zero interval fires on each pass of the event loop, including the nested loop of a modal
    // exec(), so a box is answered while the dispatch that opened it is still waiting.
    answerer->start(0);
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    return fixture;
}

} // namespace

Server &Session()
{
    static ServerFixture *fixture = Build();
    return *fixture->server;
}

void Feed(const QByteArray &line)
{
    Session().DispatchLine(QString::fromUtf8(line));
}

void ResetDirectory()
{
    Server &server = Session();
    server.FreeResources();
    server.GetQuarnexConfiguration(true);
    const QString action = QStringLiteral("multiple_requests");
    // The opening and closing replies share this action id, with the departments and extensions
    // fed between them.
    const QVariantMap id{{QStringLiteral("actionid"), QStringLiteral("tavelo_reload")}};
    QVariantMap begin = Reply(action, id);
    begin.insert(QStringLiteral("state"), QStringLiteral("begin"));
    Feed(json_serialize(begin));
    Feed(json_serialize(Reply(QStringLiteral("cmd_departments"),
                              {{QStringLiteral("departments"),
                                QVariantList{QStringLiteral("Sales"), QStringLiteral("Support")}}})));
    Feed(json_serialize(Reply(QStringLiteral("extensions"), {{QStringLiteral("extensions"), TestDirectory()}})));
    // The closing reply has no "state" key, because that was added to begin and not to id.
    Feed(json_serialize(Reply(action, id)));
}

void Settle()
{
    QApplication::processEvents();
    // Outside a running event loop, processEvents() leaves deferred deletes queued, so they are
    // sent explicitly, here for all objects.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString ApplicationFolder()
{
    static const QString folder = [] {
        PrepareForFuzzing();
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives until the process ends
        testkit::TestEnvironment::AfterApplication();
        static QTemporaryDir dir;
        return dir.path();
    }();
    return folder;
}

} // namespace fuzzsession
