// The wallboard page over a call centre that the PBX simulator plays: the
// script calls the view sends, what the page then shows (slides, boxes,
// values, threshold colours, titles), the grid and text size for each number
// of shown statistics, the slide steps and a picture of the page.
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/base/supervisorsettingsmanager.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testmain.h"
#include "tests/ui/supervisor/consolefixture.h"
#include "core/callcenter/queue.h"
#include "ui/supervisor/queuesview.h"
#include "ui/supervisor/supervisormainview.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/supervisor/wallboardview.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

using testkit::PbxSimulator;

namespace {

/// A name that holds every character the page scripts must escape.
const QString kOddName = QStringLiteral("Bob's `Q` ${x} \\ line\nbreak");

QString WriteCompany()
{
    return consoletest::WriteCompany(
        QJsonArray{QJsonObject{{"name", "Sales Queue"}, {"number", "600"}, {"members", QJsonArray{"Agent/7001"}}},
            QJsonObject{{"name", kOddName}, {"number", "601"}}},
        QJsonArray{QJsonObject{{"id", "Agent/7001"}, {"name", "Ana"}, {"number", "7001"}}},
        QStringLiteral("wallboard.json"));
}

/// The result of a page expression (waits for it).
QVariant Eval(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < testkit::kWaitMs)
        QTest::qWait(10);
    return result;
}

/// A page expression's text once it equals the expected one (or the last seen).
QString WaitFor(QWebEnginePage *page, const QString &script, const QString &expected)
{
    QString last;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < testkit::kWaitMs) {
        last = Eval(page, script).toString();
        if (last == expected)
            break;
        QTest::qWait(30);
    }
    return last;
}

/// The page's literal of a plain text, for expressions.
QString Js(const QString &text)
{
    return QStringLiteral("'") + JSEscapeString(text) + QStringLiteral("'");
}

} // namespace

class TestWallboard final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scriptsAndPageValues();
    void gridAndTextSize_data();
    void gridAndTextSize();
    void slideSteps();
    void pageOpenedLateShowsTheLatestValues();
    void screenshot();

private:
    bool LogIn() { return m_c.LogIn(); }
    QWebEnginePage *Page() const { return webtest::Page(g_pWallboardView->webView()); }

    consoletest::ConsoleFixture m_c;
    QString m_company;
};

void TestWallboard::initTestCase()
{
    m_company = WriteCompany();
    QVERIFY(!m_company.isEmpty());
}

void TestWallboard::init()
{
    QVERIFY(m_c.Start(m_company));
    m_c.window->resize(1200, 860);
    // The page is made when its tab is first shown in the open console.
    m_c.window->show();
    m_c.window->selectAlertsOrWallboardLbl("wallboard");
    QTRY_VERIFY_WITH_TIMEOUT(g_pWallboardView->IsPageLoaded(), 15000);
}

void TestWallboard::cleanup()
{
    m_c.Stop();
}

void TestWallboard::scriptsAndPageValues()
{
    SetSettingsValue("supervisor/queues/field_threshold_value_calls_waiting", 1);
    SetSettingsValue("supervisor/queues/field_threshold_color_calls_waiting", "#AA0000");
    m_c.settings->LoadSettings();
    QSignalSpy scripts(g_pWallboardView, &WallboardView::scriptRun);
    QVERIFY(LogIn());
    QTRY_VERIFY_WITH_TIMEOUT(!scripts.isEmpty(), 5000);
    QStringList sent;
    for (const QList<QVariant> &call : qAsConst(scripts))
        sent.append(call.at(0).toString());

    // The exact calls: visible boxes, the slides in name order with the odd name escaped.
    QVERIFY(sent.contains(
        "SetVisibleBoxes(new Array(`calls_offered`,`calls_answered`,`calls_unanswered`,`calls_waiting`,"
        "`agents_idle`,`agents_busy`,`agents_paused`,`awt`,`mwt`,`percent_calls_answered`,"
        "`percent_calls_unanswered`,`percent_service_level`));"));
    const QString escaped = QStringLiteral("Bob\\'s `Q` ${x} \\\\ line\\nbreak");
    QVERIFY2(sent.contains(QStringLiteral("CreateQueueTables(new Array('%1','Sales Queue'));").arg(escaped)),
             qPrintable(sent.filter("CreateQueueTables").join('\n')));
    QVERIFY(sent.contains("SetFieldValue('Sales Queue_percent_service_level', '100');"));
    QVERIFY(sent.contains("SetBoxColor(`Sales Queue`, `calls_waiting`, `#1588C9`, `#E6E6E6`, `#434343`, `#FFFFFF`);"));
    QVERIFY(sent.contains(
        QStringLiteral("SetBoxColor(`Bob\\'s \\`Q\\` \\${x} \\\\ line\\nbreak`, `awt`, `#1588C9`, `#E6E6E6`, "
                       "`#434343`, `#FFFFFF`);")));
    QVERIFY(sent.filter(QRegularExpression("^UpdateJSLabels\\(`Sales Queue`,`Total Calls`,`Answered`,")).size() >= 1);

    // The page: two slides, the first shown; the odd name's boxes are found.
    QWebEnginePage *page = Page();
    QCOMPARE(WaitFor(page, "String(gSlides.length)", "2"), QStringLiteral("2"));
    QCOMPARE(Eval(page, "document.getElementById('div0').className").toString(), QStringLiteral("divs"));
    QCOMPARE(Eval(page, "document.getElementById('div1').className").toString(), QStringLiteral("divsh"));
    QCOMPARE(Eval(page, QStringLiteral("document.getElementById(%1).textContent").arg(Js(kOddName + "_awt"))).toString(),
             QStringLiteral("0"));
    QCOMPARE(Eval(page, QStringLiteral("document.querySelector('#div0 .name').textContent")).toString(),
             kOddName.toUpper());
    QCOMPARE(Eval(page, "document.getElementById('Sales Queue_header_calls_waiting').textContent").toString(),
             QStringLiteral("Waiting"));
    QCOMPARE(Eval(page, "document.getElementById('Sales Queue_header_calls_offered').style.backgroundColor").toString(),
             QStringLiteral("rgb(21, 136, 201)"));

    // A waiting call crosses the threshold of 1 and colours the box; leaving restores it.
    const QString uid = m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550001"}})
                            .value("uid")
                            .toString();
    QCOMPARE(WaitFor(page, "document.getElementById('Sales Queue_calls_waiting').textContent", "1"), QStringLiteral("1"));
    QCOMPARE(WaitFor(page, "document.getElementById('Sales Queue_header_calls_waiting').style.backgroundColor",
                     "rgb(170, 0, 0)"),
             QStringLiteral("rgb(170, 0, 0)"));
    QCOMPARE(Eval(page, "document.getElementById('Sales Queue_content_calls_waiting').style.color").toString(),
             QStringLiteral("rgb(170, 0, 0)"));
    QCOMPARE(Eval(page, "document.getElementById('Sales Queue_calls_offered').textContent").toString(),
             QStringLiteral("1"));
    QVERIFY(m_c.sim.Control({{"cmd", "queue_call_leave"}, {"uid", uid}}).value("ok").toBool());
    QCOMPARE(WaitFor(page, "document.getElementById('Sales Queue_header_calls_waiting').style.backgroundColor",
                     "rgb(21, 136, 201)"),
             QStringLiteral("rgb(21, 136, 201)"));
    // Values are text, never markup.
    g_pWallboardView->setFieldValue("Sales Queue", "awt", 0, "<b>bold</b>");
    QCOMPARE(WaitFor(page, "document.getElementById('Sales Queue_awt').textContent", "<b>bold</b>"),
             QStringLiteral("<b>bold</b>"));
    QCOMPARE(Eval(page, "document.getElementById('Sales Queue_awt').children.length").toInt(), 0);
}

void TestWallboard::gridAndTextSize_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("wide");
    QTest::addColumn<double>("factor");
    const QStringList all{"calls_offered", "calls_answered", "calls_unanswered", "calls_waiting", "agents_idle",
                          "agents_busy",   "agents_paused",  "awt",              "mwt",           "percent_calls_answered",
                          "percent_calls_unanswered",        "percent_service_level"};
    QTest::newRow("none") << QStringList() << 2 << 0 << 0 << 64.0;
    QTest::newRow("one") << QStringList(all.mid(0, 1)) << 2 << 1 << 1 << 450.0;
    QTest::newRow("two") << QStringList(all.mid(0, 2)) << 2 << 2 << 2 << 200.0;
    QTest::newRow("three") << QStringList(all.mid(0, 3)) << 2 << 3 << 3 << 110.0;
    QTest::newRow("three with a percentage") << QStringList{"calls_offered", "awt", "percent_service_level"} << 2 << 3
                                             << 3 << 70.0;
    QTest::newRow("five: three wide rows") << QStringList(all.mid(0, 5)) << 2 << 4 << 3 << 64.0;
    QTest::newRow("eight: two a row") << QStringList(all.mid(0, 8)) << 2 << 4 << 0 << 64.0;
    QTest::newRow("nine") << QStringList(all.mid(0, 9)) << 3 << 3 << 0 << 110.0;
    QTest::newRow("twelve") << all << 3 << 4 << 0 << 64.0;
}

void TestWallboard::gridAndTextSize()
{
    QFETCH(QStringList, keys);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, wide);
    QFETCH(double, factor);
    SetSettingsValue("supervisor/ShowAllWallboardFields", 0);
    for (const QString &key : m_c.settings->GetQueueFields())
        SetSettingsValue("supervisor/queues/wallboard_field_visible_" + key, keys.contains(key) ? 1 : 0);
    QVERIFY(LogIn());
    m_c.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_c.window.get()));
    QWebEnginePage *page = Page();
    const QString boxes = QStringLiteral("document.querySelectorAll('#div0 .box')");
    QCOMPARE(WaitFor(page, boxes + ".length + ''", QString::number(keys.size())), QString::number(keys.size()));
    // The boxes follow the catalogue's order.
    QStringList order;
    for (const QString &key : m_c.settings->GetQueueFields()) {
        if (keys.contains(key))
            order.append(key);
    }
    QCOMPARE(Eval(page, QStringLiteral("Array.prototype.map.call(%1, function (b) {"
                                       " return b.firstChild.id.split('_header_')[1]; }).join()")
                            .arg(boxes))
                 .toString(),
             order.join(','));
    const QString grid = QStringLiteral("getComputedStyle(document.querySelector('#div0 .grid'))");
    QCOMPARE(Eval(page, grid + ".gridTemplateColumns.split(' ').length").toInt(), columns);
    const QString rowText = Eval(page, grid + ".gridTemplateRows").toString();
    QCOMPARE(rowText == QLatin1String("none") ? 0 : rowText.split(' ').size(), rows);
    QCOMPARE(Eval(page, QStringLiteral("Array.prototype.filter.call(%1, function (b) {"
                                       " return b.style.gridColumn.indexOf('span') === 0; }).length")
                            .arg(boxes))
                 .toInt(),
             wide);

    // The base text size: height x factor / 687, the factor divided by 1.2 below 687 pixels.
    QVERIFY(m_c.fx->server->IsAsteriskStateLoaded());
    g_pWallboardView->resizeTimerTimeout();
    // The page may still be laid out to the window's final size: the text
    // size is compared with the height the page has at that moment.
    const auto textSizeFitsHeight = [&] {
        const double height = Eval(page, "document.documentElement.clientHeight").toDouble();
        const double expected = height * (height < 687 ? factor / 1.2 : factor) / 687;
        const double size = Eval(page, "parseFloat(getComputedStyle(document.body).fontSize)").toDouble();
        return height > 0 && qAbs(size - expected) < 0.05;
    };
    QTRY_VERIFY_WITH_TIMEOUT(textSizeFitsHeight(), 30000);
}

void TestWallboard::slideSteps()
{
    QVERIFY(LogIn());
    m_c.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_c.window.get()));
    QWebEnginePage *page = Page();
    QCOMPARE(WaitFor(page, "String(gSlides.length)", "2"), QStringLiteral("2"));
    const QString shown = QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.divs'),"
                                         " function (d) { return d.id; }).join()");
    // The slide show's step: the next queue slides in, the first again after the last.
    g_pWallboardView->OnSlideShowTimer();
    QCOMPARE(WaitFor(page, shown + " + '@' + currentDiv + '@' + document.getElementById('div1').style.left", "div1@1@0px"),
             QStringLiteral("div1@1@0px"));
    g_pWallboardView->OnSlideShowTimer();
    QCOMPARE(WaitFor(page, shown + " + '@' + currentDiv", "div0@0"), QStringLiteral("div0@0"));
    // The left arrow steps back at once, from the first to the last.
    Eval(page, "document.querySelector('#div0 .navLeft').click()");
    QCOMPARE(WaitFor(page, shown + " + '@' + currentDiv", "div1@1"), QStringLiteral("div1@1"));

    // A rebuild starts again at the first queue; with one queue it slides in again.
    SetProfileSettingsValue("supervisor/queues/show_all_wallboard_queues", false);
    SetProfileSettingsValue("supervisor/queues/visible_wallboard_queues", QStringList{"Sales Queue"});
    m_c.settings->LoadSettings();
    g_pWallboardView->updateQueues();
    QCOMPARE(WaitFor(page, "gSlides.length + '@' + currentDiv", "1@0"), QStringLiteral("1@0"));
    g_pWallboardView->OnSlideShowTimer();
    QCOMPARE(WaitFor(page, shown + " + '@' + document.getElementById('div0').style.left", "div0@0px"),
             QStringLiteral("div0@0px"));
    // No queue on the wallboard: no slide, and a step does nothing.
    SetProfileSettingsValue("supervisor/queues/visible_wallboard_queues", QStringList());
    m_c.settings->LoadSettings();
    g_pWallboardView->updateQueues();
    QCOMPARE(WaitFor(page, "String(gSlides.length)", "0"), QStringLiteral("0"));
    g_pWallboardView->OnSlideShowTimer();
    QCOMPARE(WaitFor(page, "document.querySelectorAll('.divs, .divsh').length + '@' + currentDiv", "0@0"),
             QStringLiteral("0@0"));

    // The slide-show timer: the stored step, at least one second.
    SetSettingsValue("supervisor/slideshow_timeout", 3);
    g_pWallboardView->StartSlideshowTimer(true);
    QCOMPARE(g_pWallboardView->slideshowTimer()->interval(), 3000);
    SetSettingsValue("supervisor/slideshow_timeout", 0);
    g_pWallboardView->StartSlideshowTimer(true);
    QCOMPARE(g_pWallboardView->slideshowTimer()->interval(), 1000);
    g_pWallboardView->StartSlideshowTimer(false);
    QVERIFY(!g_pWallboardView->slideshowTimer()->isActive());
}

void TestWallboard::pageOpenedLateShowsTheLatestValues()
{
    // A console whose wallboard tab the supervisor has not opened yet.
    m_c.Stop();
    QVERIFY(m_c.Start(m_company));
    m_c.window->resize(1200, 860);
    m_c.window->show();
    QVERIFY(LogIn());
    QVERIFY(!g_pWallboardView->IsPageLoaded());
    // Calls come and go meanwhile, each a round of updates of every box.
    constexpr int kCalls = 40;
    QStringList uids;
    for (int i = 0; i < kCalls; ++i)
        uids << m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"},
                                 {"callerid", QString("09155501%1").arg(i, 2, 10, QChar('0'))}})
                    .value("uid")
                    .toString();
    for (int i = 0; i < kCalls - 3; ++i)
        QVERIFY(m_c.sim.Control({{"cmd", "queue_call_leave"}, {"uid", uids.at(i)}}).value("ok").toBool());
    const Queue *sales = m_c.Manager()->FindQueue("Sales Queue");
    QVERIFY(sales);
    QTRY_COMPARE_WITH_TIMEOUT(QueuesView::FieldValue(sales, "calls_waiting"), 3, 10000);
    QVERIFY(!g_pWallboardView->IsPageLoaded());
    // What waits is each box's latest colour and value, the titles and the options.
    const int boxes = m_c.settings->GetQueueFields().size();
    QVERIFY2(g_pWallboardView->pendingScripts() <= 2 * (2 * boxes + 1) + 4,
             qPrintable(QString::number(g_pWallboardView->pendingScripts())));

    m_c.window->selectAlertsOrWallboardLbl("wallboard");
    QTRY_VERIFY_WITH_TIMEOUT(g_pWallboardView->IsPageLoaded(), 15000);
    QWebEnginePage *page = Page();
    QCOMPARE(WaitFor(page, "String(gSlides.length)", "2"), QStringLiteral("2"));
    QCOMPARE(WaitFor(page, "document.getElementById('Sales Queue_calls_waiting').textContent", "3"),
             QStringLiteral("3"));
    QCOMPARE(Eval(page, "document.getElementById('Sales Queue_calls_offered').textContent").toString(),
             QString::number(QueuesView::FieldValue(sales, "calls_offered")));
    QCOMPARE(Eval(page, "document.getElementById('Sales Queue_header_calls_waiting').textContent").toString(),
             QStringLiteral("Waiting"));
}

void TestWallboard::screenshot()
{
    QVERIFY(LogIn());
    m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550001"}, {"waited", 12}});
    m_c.sim.Control({{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "0915550002"}});
    m_c.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_c.window.get()));
    // The odd name is shown first; the picture shows the sales queue.
    g_pWallboardView->OnSlideShowTimer();
    QWebEnginePage *page = Page();
    QCOMPARE(WaitFor(page, "document.getElementById('Sales Queue_calls_waiting').textContent + '@' + currentDiv", "2@1"),
             QStringLiteral("2@1"));
    // The values' text size follows the page's height (twelve boxes: factor 64), once the page has sized them.
    double size = 0;
    QTRY_VERIFY2(([&] {
                     const double height = Eval(page, "document.documentElement.clientHeight").toDouble();
                     size = Eval(page, "parseFloat(getComputedStyle(document.getElementById('Sales Queue_calls_waiting')).fontSize)").toDouble();
                     return qAbs(size - height * (height < 687 ? 64 / 1.2 : 64) / 687) < 0.05;
                 }()),
                 qPrintable(QString::number(size)));
    // The boxes' blue headers are in the picture, once the page has drawn them.
    auto blueIn = [](const QImage &image) {
        int blue = 0;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4)
                blue += image.pixelColor(x, y) == QColor("#1588C9") ? 1 : 0;
        }
        return blue;
    };
    QTRY_VERIFY(blueIn(m_c.window->grab().toImage()) > 100);
    const QString path =
        testkit::SaveScreenshot(m_c.window.get(), QStringLiteral("supervisor-wallboard-") + QGuiApplication::platformName());
    QVERIFY(!path.isEmpty());
    const QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY2(blueIn(image) > 100, qPrintable(QString::number(blueIn(image))));
}

TAVELO_TEST_MAIN(TestWallboard)

#include "tst_wallboard.moc"
