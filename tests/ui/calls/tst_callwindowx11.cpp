// A call window under a real X server (and offscreen, where the X parts are
// skipped): the picture of a connected desk-phone call's window, a room
// call's window whose participant rows show whole, remote DTMF, whose
// digits from the PBX arrive as key presses in the focused field of another
// window, and the transfer dialog's Blind taking the first click while the
// list of suggestions is open. The PBX side is the PBX simulator speaking
// protocol 5.3.

#include "core/base/globals.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testmain.h"
#include "tests/ui/calls/callwindowrig.h"
#include "tests/ui/calls/callwindowx11_windowmanager.h"
#include "ui/chat/chatwindow.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/participantwidget.h"
#include "ui/calls/transferdialog.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/searchbox.h"
#include "ui/contacts/searchboxcompleter.h"
#include "ui/contacts/searchboxwidget.h"

// Qt
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTreeWidget>

#include <memory>

using testkit::SipPeer;


class TestCallWindowX11 final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectedCallWindowScreenshot();
    void recordingCallWindowScreenshot();
    void roomCallRowsShowWhole();
    void remoteDtmfTypesIntoTheFocusedField();
    void blindTakesTheFirstClickWhileSuggestionsShow();
    void ringingWindowIsOnTopOfTheOtherWindows();

private:
    /// A call from 5550100 answered at the desk phone; its window.
    CallWindow *ConnectedCall(QString *channel);

    testkit::PbxSimulator m_sim;
    std::unique_ptr<callwindowtest::Rig> m_rig;
    logintest::LoginFixture *m_fx = nullptr;
    DTMFRemoteInput *m_dtmf = nullptr;
};

void TestCallWindowX11::initTestCase()
{
    qRegisterMetaType<Call *>("Call*");
    qnpapi::init();
    QJsonObject company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany()).object();
    company.insert(QStringLiteral("protocol_version"), 5.3);
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/c.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(company).toJson());
    file.close();
    QVERIFY(m_sim.Start(path));
}

void TestCallWindowX11::init()
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    m_fx = m_rig->fx.get();
    m_dtmf = m_rig->dtmf.get();
    QVERIFY(m_rig->LogIn(m_sim));
}

void TestCallWindowX11::cleanup()
{
    callwindowtest::Rig::HangUpAll(m_sim);
    m_rig.reset();
}

void TestCallWindowX11::ringingWindowIsOnTopOfTheOtherWindows()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the stacking is the window manager's: needs the xcb platform");
    if (!callwindowtest::WindowManager::Runs())
        QSKIP("needs a window manager on the X server: tools/setup/with-openbox.sh");

    // The user works in her chat window, over the main window.
    MainWindow *mainWindow = m_fx->mainWindow.get();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow, testkit::kWaitMs));
    ChatWindow chat;
    chat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat, testkit::kWaitMs));
    chat.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&chat));
    QTRY_VERIFY(callwindowtest::WindowManager::StackPosition(&chat) >
                callwindowtest::WindowManager::StackPosition(mainWindow));
    // A call rings: its window opens on top of both.
    const QString channel = m_sim.IncomingCall(QStringLiteral("5550100"), {{"name", "Jane Roe"}}).value("uid").toString();
    QVERIFY(!channel.isEmpty());
    QTRY_VERIFY(m_rig->WindowOfChannel(channel));
    CallWindow *window = m_rig->WindowOfChannel(channel);
    QVERIFY(QTest::qWaitForWindowExposed(window, testkit::kWaitMs));
    QTRY_VERIFY2(callwindowtest::WindowManager::StackPosition(window) >
                     callwindowtest::WindowManager::StackPosition(&chat),
                 qPrintable(QStringLiteral("stacking: main %1, chat %2, call %3")
                                .arg(callwindowtest::WindowManager::StackPosition(mainWindow))
                                .arg(callwindowtest::WindowManager::StackPosition(&chat))
                                .arg(callwindowtest::WindowManager::StackPosition(window))));
    // The window manager keeps it in its layer above the others while it
    // rings, whichever window the user then goes to.
    QTRY_VERIFY(callwindowtest::WindowManager::HasState(window, "_NET_WM_STATE_ABOVE"));
    QVERIFY(!callwindowtest::WindowManager::HasState(&chat, "_NET_WM_STATE_ABOVE"));
    // The whole screen as the user sees it, for the record.
    QString dir = QString::fromLocal8Bit(qgetenv("TAVELO_SCREENSHOT_DIR"));
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        const QString shot = dir + QStringLiteral("/call_window_ringing_over_chat.png");
        if (QGuiApplication::primaryScreen()->grabWindow(0).save(shot, "PNG"))
            qInfo("screenshot: %s", qPrintable(shot));
    }
    // Answered, it no longer floats over her other windows.
    QVERIFY(m_sim.AnswerCall(channel));
    QTRY_VERIFY(!callwindowtest::WindowManager::HasState(window, "_NET_WM_STATE_ABOVE"));
    QVERIFY(window->isVisible());
}

CallWindow *TestCallWindowX11::ConnectedCall(QString *channel)
{
    *channel = m_sim.IncomingCall(QStringLiteral("5550100"), {{"name", "Jane Roe"}}).value("uid").toString();
    if (channel->isEmpty() || !m_sim.AnswerCall(*channel))
        return nullptr;
    CallWindow *window = nullptr;
    SipPeer::WaitFor([&] {
        for (Call *call : m_fx->phone->callList()) {
            if (call->getAstUid() == *channel && call->state == OnCall)
                window = m_fx->moduleWindows->getCallWindow(call->uid);
        }
        return window != nullptr;
    });
    return window;
}

void TestCallWindowX11::connectedCallWindowScreenshot()
{
    QString channel;
    CallWindow *window = ConnectedCall(&channel);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(window->findChild<QLabel *>(QStringLiteral("lblStatus"))->text().startsWith(QLatin1String("On Call")));
    // Laid out at its width and drawn.
    QTRY_COMPARE(window->width(), 292);
    QVERIFY(testkit::WaitDrawn(window));

    const QString shot = testkit::SaveScreenshot(
        window, QStringLiteral("call_window_connected_") + QGuiApplication::platformName());
    QVERIFY(!shot.isEmpty());
    const QImage image(shot);
    QVERIFY(!image.isNull());
    QCOMPARE(image.width(), 292);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY(colours.size() > 2);
    // The header bar carries the call window's blue.
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(0x15, 0x88, 0xC9));
    qInfo("screenshot: %s", qPrintable(shot));
}

void TestCallWindowX11::recordingCallWindowScreenshot()
{
    // The connected call of the screenshot above, which the PBX reports recorded.
    connectedCallWindowScreenshot();
    CallWindow *window = nullptr;
    QString channel;
    for (Call *call : m_fx->phone->callList()) {
        if (call->state == OnCall) {
            channel = call->getAstUid();
            window = m_fx->moduleWindows->getCallWindow(call->uid);
        }
    }
    QVERIFY(window);
    m_sim.PushEvent({{"event", "event_call_record_status"}, {"uid", channel}, {"state", 1}});
    QTRY_VERIFY(window->findChild<QLabel *>(QStringLiteral("lblPauseRec"))->isVisible());

    // The recording mark, the stop and the pause controls are drawn.
    const auto *status = window->findChild<QLabel *>(QStringLiteral("lblRecStatus"));
    const auto *stop = window->findChild<QLabel *>(QStringLiteral("lblStartRec"));
    const auto *pause = window->findChild<QLabel *>(QStringLiteral("lblPauseRec"));
    QVERIFY(status && stop && pause);
    QTRY_COMPARE(status->toolTip(), QStringLiteral("Call is being recorded"));
    for (const QLabel *control : {status, stop, pause}) {
        QVERIFY2(control->isVisible() && !control->pixmap(Qt::ReturnByValue).isNull(), qPrintable(control->objectName()));
    }
    const QString shot = testkit::SaveScreenshot(
        window, QStringLiteral("call_window_recording_") + QGuiApplication::platformName());
    QVERIFY(!shot.isEmpty());
    const QImage image(shot);
    // The recording mark is red where it shows.
    const QPoint mark = status->mapTo(window, status->rect().center());
    const QColor red = image.pixelColor(mark);
    QVERIFY2(red.red() > 150 && red.red() - red.green() > 80 && red.red() - red.blue() > 80, qPrintable(red.name()));
    qInfo("screenshot: %s", qPrintable(shot));
}

void TestCallWindowX11::roomCallRowsShowWhole()
{
    // The user's desk phone joins the Board Room at once, the colleague and
    // the outside number when they answer.
    m_fx->phone->startConf({QStringLiteral("102"), QStringLiteral("5550199")}, QStringLiteral("800"), 1);
    for (const QString &number : {QStringLiteral("102"), QStringLiteral("5550199")}) {
        QString channel;
        QVERIFY(SipPeer::WaitFor([&] { return !(channel = m_sim.ChannelOf(number)).isEmpty(); }));
        QVERIFY(m_sim.AnswerCall(channel));
    }
    CallWindow *window = nullptr;
    QListWidget *list = nullptr;
    QVERIFY(SipPeer::WaitFor([&] {
        for (Call *call : m_fx->phone->callList()) {
            if (call->isConference && call->getConfParticipants().size() == 3)
                window = m_fx->moduleWindows->getCallWindow(call->uid);
        }
        list = window ? window->findChild<QListWidget *>(QStringLiteral("listParticipants")) : nullptr;
        return list && list->count() == 3;
    }));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(list->isVisible());

    // Each row is as tall as its contents ask, inside the list's visible
    // part, and its name and status lines have the height of their text;
    // the list ends above the buttons.
    const auto rowFault = [&]() -> QString {
        const QRect visible = list->viewport()->rect();
        for (int i = 0; i < list->count(); ++i) {
            auto *row = qobject_cast<ParticipantWidget *>(list->itemWidget(list->item(i)));
            if (!row)
                return QStringLiteral("row %1 has no participant widget").arg(i);
            const QString name = row->findChild<QLabel *>(QStringLiteral("lblName"))->text();
            if (row->height() < row->sizeHint().height())
                return QStringLiteral("%1: row %2 high, its contents ask %3")
                    .arg(name)
                    .arg(row->height())
                    .arg(row->sizeHint().height());
            if (!visible.contains(row->geometry()))
                return QStringLiteral("%1: row outside the list's visible part").arg(name);
            for (const char *line : {"lblName", "lblStatus"}) {
                const auto *label = row->findChild<QLabel *>(QLatin1String(line));
                if (label->height() < label->sizeHint().height())
                    return QStringLiteral("%1: %2 %3 high, its text asks %4")
                        .arg(name, QLatin1String(line))
                        .arg(label->height())
                        .arg(label->sizeHint().height());
            }
        }
        const QWidget *buttons = window->findChild<QWidget *>(QStringLiteral("widgetButtons"));
        if (list->mapTo(window, QPoint(0, list->height())).y() > buttons->mapTo(window, QPoint()).y())
            return QStringLiteral("the list reaches into the buttons");
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(rowFault(), QString(), 30000);
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->itemWidget(list->item(i))->findChild<QLabel *>(QStringLiteral("lblName"))->text();
    names.sort();
    QCOMPARE(names, (QStringList{"5550199", "Alice Example", "Bob Example"}));

    const QString shot =
        testkit::SaveScreenshot(window, QStringLiteral("call_window_room_") + QGuiApplication::platformName());
    QVERIFY(!shot.isEmpty());
    qInfo("screenshot: %s", qPrintable(shot));
}

void TestCallWindowX11::remoteDtmfTypesIntoTheFocusedField()
{
    QString first;
    CallWindow *firstWindow = ConnectedCall(&first);
    QVERIFY(firstWindow);
    QString second;
    CallWindow *secondWindow = ConnectedCall(&second);
    QVERIFY(secondWindow);

    // On in the first window, then in the second: the first window's toggle goes off.
    QTest::mouseClick(firstWindow->findChild<QTaveloLabel *>(QStringLiteral("lblActivateDTMF")), Qt::LeftButton);
    QVERIFY(firstWindow->IsRemoteDTMFEnabled());
    QCOMPARE(m_dtmf->GetCallId(), first);
    QVERIFY(m_dtmf->isVisible());
    QTest::mouseClick(secondWindow->findChild<QTaveloLabel *>(QStringLiteral("lblActivateDTMF")), Qt::LeftButton);
    QVERIFY(!firstWindow->IsRemoteDTMFEnabled());
    QVERIFY(secondWindow->IsRemoteDTMFEnabled());
    QCOMPARE(m_dtmf->GetCallId(), second);
    // The caller's name is shown as text inside the banner's markup.
    QVERIFY(m_dtmf->MessageText().contains(QLatin1String("<b>Jane Roe</b>")));

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QLineEdit field;
        field.show();
        field.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        field.setFocus();
        // Digits of the other call are not typed; "*" types nothing.
        m_sim.PushEvent({{"event", "event_call_remote_dtmf"}, {"uid", first}, {"digit", "9"}});
        for (const char *digit : {"4", "*", "2"})
            m_sim.PushEvent({{"event", "event_call_remote_dtmf"}, {"uid", second}, {"digit", digit}});
        QTRY_COMPARE(field.text(), QStringLiteral("42"));
        QTest::qWait(200);
        QCOMPARE(field.text(), QStringLiteral("42"));
    }

    // STOP turns it off everywhere; the digits are no longer typed.
    m_dtmf->findChild<QPushButton *>(QStringLiteral("btnRemoteInput"))->click();
    QVERIFY(m_dtmf->GetCallId().isEmpty());
    QVERIFY(!m_dtmf->isVisible());
    QVERIFY(!secondWindow->IsRemoteDTMFEnabled());

    // On again, then the call ends: the banner goes with it.
    QTest::mouseClick(secondWindow->findChild<QTaveloLabel *>(QStringLiteral("lblActivateDTMF")), Qt::LeftButton);
    QCOMPARE(m_dtmf->GetCallId(), second);
    QPointer<CallWindow> guarded(secondWindow);
    m_sim.HangUpCall(second);
    QTRY_VERIFY(guarded.isNull());
    QVERIFY(m_dtmf->GetCallId().isEmpty());
    QVERIFY(!m_dtmf->isVisible());
}

void TestCallWindowX11::blindTakesTheFirstClickWhileSuggestionsShow()
{
    QString channel;
    CallWindow *window = ConnectedCall(&channel);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const int transfers = callwindowtest::Requests(m_sim, QStringLiteral("transfer")).size();
    bool listShown = false;
    testkit::OnNextModal<TransferDialog>([&](TransferDialog *dialog) {
        // Whatever fails here, the dialog does not stay open.
        const auto closeIfOpen = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A colleague's extension typed: the list suggests the colleague.
        auto *field = dialog->findChild<SearchBoxWidget *>(QStringLiteral("sbUser"));
        QTest::keyClicks(field->lineEdit(), QStringLiteral("102"));
        const QTreeWidget *list = field->completer()->popup();
        QTRY_VERIFY(list->isVisible());
        listShown = true;
        // One click on Blind beside the list, through the window system as the
        // user's click comes.
        auto *blind = dialog->findChild<QPushButton *>(QStringLiteral("BtnBlind"));
        const QPoint spot(blind->width() / 2, blind->height() - 3);
        QVERIFY(!list->frameGeometry().contains(blind->mapToGlobal(spot)));
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, blind->mapTo(dialog, spot));
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    });
    window->transfer();
    QVERIFY(listShown);
    // That one click closed the list and transferred the call to the number typed.
    QTRY_COMPARE(callwindowtest::Requests(m_sim, QStringLiteral("transfer")).size(), transfers + 1);
    const QVariantMap request = callwindowtest::Requests(m_sim, QStringLiteral("transfer")).last().toMap();
    QCOMPARE(request.value(QStringLiteral("number")).toString(), QStringLiteral("102"));
}

TAVELO_TEST_MAIN(TestCallWindowX11)
#include "tst_callwindowx11.moc"
