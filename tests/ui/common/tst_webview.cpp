// The page host as the program uses it, without the web engine linked: the
// web module is loaded when the first page is needed, a load asked for
// before is done then, and a module that cannot be loaded leaves a message
// in place of the page.

#include "core/base/globals.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/waits.h"
#include "ui/common/webenginegraphics.h"
#include "ui/common/webmodule.h"
#include "ui/common/webview.h"
#include "ui/mainwindow/updatedialog.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QVariant>
#include <QtTest>

// POSIX
#include <dlfcn.h>

#include <memory>

namespace {

constexpr int kPageWaitMs = 60000;

bool WebEngineLoaded()
{
    void *handle = dlopen("libQt5WebEngineCore.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

QString LogText()
{
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

/// A page that asks its channel for the object "Probe" and shows its name as the title.
QString ChannelPage()
{
    return QStringLiteral("<html><head><script src='qrc:///qtwebchannel/qwebchannel.js'></script><script>"
                          "new QWebChannel(qt.webChannelTransport, function (channel) {"
                          "  document.title = channel.objects.Probe.objectName; });"
                          "</script></head><body>probe</body></html>");
}

} // namespace

class TestWebView final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unusableModule_data();
    void unusableModule();
    void loadAskedBeforeShowIsDoneOnShow();
    void operationThatNeedsThePageMakesIt();
    void changeLogRunsNoScript();
    void dropOnAPageThatRefusesDropsNeverReachesIt();

private:
    QString m_modulePath;
    QTemporaryDir m_folder;
};

void TestWebView::initTestCase()
{
    m_modulePath = WebModule::instance().Path();
    QCOMPARE(QFileInfo(m_modulePath).fileName(), QStringLiteral("libtavelo_web.so"));
    QVERIFY2(QFile::exists(m_modulePath), qPrintable(m_modulePath));
    // The windows' library does not bring the web engine along.
    QVERIFY(!WebEngineLoaded());
    QVERIFY(m_folder.isValid());
}

void TestWebView::unusableModule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QString missing = m_folder.filePath(QStringLiteral("missing/libtavelo_web.so"));
    QTest::newRow("missing") << missing << QStringLiteral("could not be loaded");
    const QString text = m_folder.filePath(QStringLiteral("libtavelo_web.so"));
    QFile file(text);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a library\n");
    file.close();
    QTest::newRow("not a library") << text << QStringLiteral("could not be loaded");
    QTest::newRow("no entry point") << QFileInfo(m_modulePath).dir().filePath(QStringLiteral("libtavelo_ui.so"))
                                    << QStringLiteral("is not the web module");
}

void TestWebView::unusableModule()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    WebModule::instance().SetPath(path);
    const int logLinesBefore = LogText().count(QStringLiteral("Web pages: "));

    // Two pages of the run: the module is tried once.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new WebView(&window);
    auto *second = new WebView(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    QSignalSpy firstLoaded(first, &WebView::loadFinished);
    QSignalSpy secondLoaded(second, &WebView::loadFinished);
    first->setHtml(QStringLiteral("<html><body>one</body></html>"));
    second->loadUrl(QStringLiteral("qrc:/web/none.html"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kPageWaitMs));

    // Each load asked for ends unsuccessfully, with the reason in place of the page.
    QVERIFY(firstLoaded.count() == 1 || firstLoaded.wait(kPageWaitMs));
    QVERIFY(secondLoaded.count() == 1 || secondLoaded.wait(kPageWaitMs));
    QCOMPARE(firstLoaded.first().first().toBool(), false);
    QCOMPARE(secondLoaded.first().first().toBool(), false);
    for (WebView *view : {first, second}) {
        QVERIFY(!view->HasEngine());
        QVERIFY(view->FailureLabel());
        QTRY_VERIFY(view->FailureLabel()->isVisible());
        const QString shown = view->FailureLabel()->text();
        QVERIFY2(shown.startsWith(QStringLiteral("The page cannot be shown: ")), qPrintable(shown));
        QVERIFY2(shown.contains(path) && shown.contains(reason), qPrintable(shown));
    }
    QVERIFY(!WebModule::instance().IsLoaded());
    // A script asked of a page that cannot be shown gets no result.
    bool answered = false;
    QVariant result = QStringLiteral("unset");
    first->runJavaScript(QStringLiteral("1 + 1"), [&](const QVariant &value) {
        answered = true;
        result = value;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, kPageWaitMs);
    QVERIFY(!result.isValid());
    // The reason is in the log, once for the run.
    const QString log = LogText();
    QCOMPARE(log.count(QStringLiteral("Web pages: ")), logLinesBefore + 1);
    QVERIFY2(log.contains(path), qPrintable(log.right(600)));
    QVERIFY(!WebEngineLoaded());
}

void TestWebView::loadAskedBeforeShowIsDoneOnShow()
{
    WebModule::instance().SetPath(m_modulePath);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new WebView(&window);
    layout->addWidget(view);
    window.resize(320, 240);
    QObject probe;
    probe.setObjectName(QStringLiteral("probe"));
    QSignalSpy loaded(view, &WebView::loadFinished);
    view->setHtml(QStringLiteral("<html><body>first</body></html>"));
    const QString page = m_folder.filePath(QStringLiteral("channel.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ChannelPage().toUtf8());
    file.close();
    view->LoadWithObject(QUrl::fromLocalFile(page).toString(), QStringLiteral("Probe"), &probe);

    // Asked for, not done: no engine until the page is shown.
    QCoreApplication::processEvents();
    QVERIFY(!view->HasEngine());
    QVERIFY(!WebModule::instance().IsLoaded());
    QVERIFY(!WebEngineLoaded());
    QVERIFY(loaded.isEmpty());
    QCOMPARE(view->url(), QUrl::fromLocalFile(page));

    window.show();
    QVERIFY(loaded.wait(kPageWaitMs));
    QVERIFY(loaded.first().first().toBool());
    QVERIFY(view->HasEngine());
    QVERIFY(WebModule::instance().IsLoaded());
    QVERIFY(WebEngineLoaded());
    QVERIFY(!view->FailureLabel());
    // The last load asked for, with the object registered before it.
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("probe"), kPageWaitMs);
    QCOMPARE(loaded.count(), 1);
    // The host's page is its engine's view, which takes its focus.
    QVERIFY(view->EngineWidget());
    QCOMPARE(view->focusProxy(), view->EngineWidget());
    QCOMPARE(view->EngineWidget()->parentWidget(), view);
}

void TestWebView::operationThatNeedsThePageMakesIt()
{
    WebModule::instance().SetPath(m_modulePath);
    WebView view;
    QSignalSpy loaded(&view, &WebView::loadFinished);
    view.setHtml(QStringLiteral("<html><body><p id='p'>remembered</p></body></html>"));
    QVERIFY(!view.HasEngine());
    // A script, the host never shown: the engine is made, the page asked
    // for before is loaded first, and the script runs.
    QString text;
    const auto ask = [&] {
        view.runJavaScript(QStringLiteral("document.getElementById('p') ? document.getElementById('p').textContent : ''"),
                           [&](const QVariant &value) { text = value.toString(); });
    };
    ask();
    QVERIFY(view.HasEngine());
    QVERIFY(loaded.count() == 1 || loaded.wait(kPageWaitMs));
    QVERIFY(loaded.first().first().toBool());
    ask();
    QTRY_COMPARE_WITH_TIMEOUT(text, QStringLiteral("remembered"), kPageWaitMs);
    QVERIFY(!view.isVisible());
}

void TestWebView::changeLogRunsNoScript()
{
    WebModule::instance().SetPath(m_modulePath);
    // The release service's change log, with a script in it.
    const QString changeLog = QStringLiteral("<p>Fixes</p><script>document.title = 'ran';</script>");

    // A page whose scripts run shows what the script does...
    WebView scripted;
    scripted.resize(320, 240);
    QSignalSpy scriptedLoaded(&scripted, &WebView::loadFinished);
    scripted.setHtml(UpdateDialog::ChangeLogPage(changeLog, QString()));
    scripted.show();
    QVERIFY(scriptedLoaded.count() == 1 || scriptedLoaded.wait(kPageWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(scripted.title(), QStringLiteral("ran"), kPageWaitMs);

    // ...the update window's does not run it: scripts are off from the
    // engine's first page on (the view was told before its engine was made).
    UpdateDialog dialog(nullptr, QStringLiteral("9.9.9"), changeLog, QString(), QString(), 0, QString());
    QVERIFY(!dialog.changeLogView->HasEngine());
    QSignalSpy loaded(dialog.changeLogView, &WebView::loadFinished);
    dialog.show();
    QVERIFY(loaded.count() == 1 || loaded.wait(kPageWaitMs));
    QVERIFY(loaded.first().first().toBool());
    // The title the script would have set comes before the page's end.
    QVERIFY2(dialog.changeLogView->title() != QLatin1String("ran"), qPrintable(dialog.changeLogView->title()));
    dialog.reject();
}

void TestWebView::dropOnAPageThatRefusesDropsNeverReachesIt()
{
    WebModule::instance().SetPath(m_modulePath);
    const QString dropped = m_folder.filePath(QStringLiteral("dropped.html"));
    QFile file(dropped);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body>dropped</body></html>");
    file.close();

    // Two pages side by side, each telling in its title what it was handed:
    // one that refuses drops, as the chat window's side panel does (set on
    // the host before its engine is made), and one that takes them, as a
    // conversation does.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *refusing = new WebView(&window);
    auto *taking = new WebView(&window);
    refusing->setAcceptDrops(false);
    taking->setAcceptDrops(true);
    layout->addWidget(refusing);
    layout->addWidget(taking);
    window.resize(640, 240);
    QSignalSpy refusingLoaded(refusing, &WebView::loadFinished);
    QSignalSpy takingLoaded(taking, &WebView::loadFinished);
    const QString page = QStringLiteral(
        "<html><head><title>page</title><script>"
        "document.addEventListener('dragenter', function () { document.title = 'dragged over'; });"
        "document.addEventListener('dragover', function () { document.title = 'dragged over'; });"
        "</script></head><body style='height: 200px'>page</body></html>");
    refusing->setHtml(page, QUrl(QStringLiteral("qrc:/web/page.html")));
    taking->setHtml(page, QUrl(QStringLiteral("qrc:/web/page.html")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kPageWaitMs));
    QVERIFY(refusingLoaded.count() == 1 || refusingLoaded.wait(kPageWaitMs));
    QVERIFY(takingLoaded.count() == 1 || takingLoaded.wait(kPageWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(refusing->title(), QStringLiteral("page"), kPageWaitMs);
    QSignalSpy refusingMoved(refusing, &WebView::urlChanged);

    // A file dragged in from the desktop and dropped, through the window as
    // the display server hands it over (to the widget under the pointer that
    // takes drops); whether the window took the drop.
    const auto dropFile = [&window, &dropped](WebView *view) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped)});
        QWindow *handle = window.windowHandle();
        const QPoint at = view->mapTo(&window, view->rect().center());
        const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
        QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &enter);
        QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &drop);
        return enter.isAccepted() || drop.isAccepted();
    };
    QVERIFY(!dropFile(refusing));
    QVERIFY(dropFile(taking));
    // The page that takes drops sees the file come; by then the other had as
    // long to see it, and it never did: nothing dropped reaches that page,
    // so nothing dropped can take it elsewhere.
    QTRY_COMPARE_WITH_TIMEOUT(taking->title(), QStringLiteral("dragged over"), kPageWaitMs);
    QCOMPARE(refusing->title(), QStringLiteral("page"));
    QCOMPARE(refusing->url(), QUrl(QStringLiteral("qrc:/web/page.html")));
    QCOMPARE(refusingMoved.count(), 0);
}

// As the program starts: the graphics deferred before the application object.
int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    WebEngineGraphics::Defer();
    QApplication app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    int result = 0;
    {
        TestWebView tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&tc, argc, argv);
    }
    return testkit::TestEnvironment::Finish(result);
}

#include "tst_webview.moc"
