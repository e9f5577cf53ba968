// The Preferences window's Video page: the resolution and the surveillance
// camera in any state, and, with the softphone running, the video codecs and
// their rates and the camera, listed from the SIP stack and applied to it.

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/preferences/pagetesthelpers.h"
#include "ui/calls/videodialog.h"
#include "ui/preferences/codeclist.h"
#include "ui/preferences/videopage.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <memory>

using pagetest::Child;
using pagetest::Items;
using pagetest::Stored;
using pagetest::TabNames;

namespace {

// Spelled as the stack lists it: cameraChosenAtOnce() checks that Cameras() contains this exact
// text before looking it up in the combo box, where findText() gives -1 for a text that is
// missing.
const QString kStaticCamera = QStringLiteral("StaticImage: Static picture");

} // namespace

// A case usually builds a VideoPage, drives its child widgets by object name, calls Save() and
// reads the settings back through Stored(). The settings and Softphone's static flags outlive a
// case, so init() and cleanup() reset them around it. Cases that need the SIP stack call
// StartSoftphone() before they build the page; the others run with no softphone.
class TestVideoPage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withoutSoftphone();
    void resolution_data();
    void resolution();
    void surveillanceAddress_data();
    void surveillanceAddress();
    void codecRows_data();
    void codecRows();
    void ratesAndDefaults();
    void codecsListedAndApplied();
    void cameraChosenAtOnce();
    void absentCameraIsKept_data();
    void absentCameraIsKept();
    void preview();

private:
    void StartSoftphone();

    // Empty unless the case called StartSoftphone(); cleanup() destroys it before the next case or
    // data row begins.
    std::unique_ptr<Softphone> m_softphone;
};

void TestVideoPage::initTestCase()
{
    // Set once, before a case constructs the first Softphone.
    Softphone::UseSoundFiles = true;
}

// Qt Test runs this before each data row too, so the "high" row of resolution() does not see what
// the "low" row saved.
void TestVideoPage::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetLoggedIn(false);
    // SDL's state is the one each case sets (it is not opened for real here).
    Softphone::m_bSDLTried = true;
}

// Runs after a failed case as well. A failed QCOMPARE returns from the case at once, so resetting
// state at the end of the case itself would be skipped.
void TestVideoPage::cleanup()
{
    // The softphone is destroyed before the global is cleared, so its destructor runs with
    // gSoftphone as the case left it, and the next case does not find a pointer to a dead object.
    m_softphone.reset();
    gSoftphone = nullptr;
    SetLoggedIn(false);
    Softphone::m_bSDLInitialized = false;
}

// A failed QVERIFY returns from this helper but not from the caller: the case is marked failed,
// yet goes on with the user still logged out.
void TestVideoPage::StartSoftphone()
{
    m_softphone = std::make_unique<Softphone>();
    m_softphone->Initialize();
    QVERIFY(m_softphone->IsInitialized());
    SetLoggedIn(true);
}

void TestVideoPage::withoutSoftphone()
{
    // Logged in with the softphone stopped, or logged out: no codec and camera tabs.
    for (bool loggedIn : {false, true}) {
        // The settings are not cleared between the passes: the second one meets the resolution 1
        // and the empty address that the first one saved.
        SetLoggedIn(loggedIn);
        // Codecs and camera get values beforehand to show that Save() leaves them alone when their
        // tabs are absent.
        SetSettingsValue(QStringLiteral("video_codecs"), QStringList{"VP8/90000/1"});
        SetSettingsValue(QStringLiteral("camera_device"), QStringLiteral("USB camera"));
        VideoPage page;
        QCOMPARE(TabNames(page.tabs()), (QStringList{"tab", "tab_4"}));
        QCOMPARE(page.tabs()->currentIndex(), 0);
        QVERIFY(!page.codecs());
        page.Save();
        QCOMPARE(Stored("video_resolution").toInt(), 1);
        QCOMPARE(Stored("video_codecs").toStringList(), QStringList{"VP8/90000/1"});
        QCOMPARE(Stored("camera_device").toString(), QStringLiteral("USB camera"));
        // An invalid variant means that the key was not written. Comparing toInt() with 0 could
        // not tell a missing key from a stored 0.
        QVERIFY(!Stored("default_video_settings").isValid());
        QCOMPARE(Stored("videophone_camera_url").toString(), QString());
        QCOMPARE(Stored("videophone_camera_always_on_top").toInt(), 0);
    }
}

void TestVideoPage::resolution_data()
{
    // A QVariant rather than an int, so that the "default" row can stand for nothing stored:
    // QVariant() is invalid, and resolution() then leaves the key out.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("written");
    QTest::newRow("default") << QVariant() << "radioButtonStandardResolution" << 1;
    QTest::newRow("low") << QVariant(0) << "radioButtonLowResolution" << 0;
    QTest::newRow("high") << QVariant(2) << "radioButtonHighResolution" << 2;
    // A stored 7 matches no button: the page falls back to the standard one, and Save() replaces
    // the 7 with 1.
    QTest::newRow("unknown") << QVariant(7) << "radioButtonStandardResolution" << 1;
}

void TestVideoPage::resolution()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, checked);
    QFETCH(int, written);
    if (stored.isValid())
        SetSettingsValue(QStringLiteral("video_resolution"), stored);
    VideoPage page;
    // The temporary from toLatin1() lives until the end of the full expression, so constData()
    // stays valid during the Child() call.
    QVERIFY(Child<QRadioButton>(&page, checked.toLatin1().constData())->isChecked());
    page.Save();
    QCOMPARE(Stored("video_resolution").toInt(), written);
}

void TestVideoPage::surveillanceAddress_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("no scheme, blanks") << true << "  cam.example.com/video " << "http://cam.example.com/video";
    QTest::newRow("https in capitals") << true << " HTTPS://cam:8443/live" << "HTTPS://cam:8443/live";
    QTest::newRow("http") << true << "http://10.0.0.5/mjpg" << "http://10.0.0.5/mjpg";
    // With the box unticked the typed text is not kept: Save() stores an empty address.
    QTest::newRow("switched off") << false << "cam.example.com" << "";
    QTest::newRow("empty") << true << "   " << "";
}

void TestVideoPage::surveillanceAddress()
{
    QFETCH(bool, enabled);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    {
        // This page is gone before the second one is built, so what the second one shows has come
        // through the settings.
        VideoPage page;
        auto *box = Child<QCheckBox>(&page, "chkEnableVideophoneCamera");
        QVERIFY(!box->isChecked());
        QVERIFY(!Child<QLineEdit>(&page, "txtVideoPhoneUrl")->isEnabled());
        box->setChecked(enabled);
        QCOMPARE(Child<QLineEdit>(&page, "txtVideoPhoneUrl")->isEnabled(), enabled);
        QCOMPARE(Child<QCheckBox>(&page, "chkVideophoneCameraAlwaysOnTop")->isEnabled(), enabled);
        Child<QLineEdit>(&page, "txtVideoPhoneUrl")->setText(typed);
        // setText() and setChecked() also work on disabled widgets, so the "switched off" row
        // fills in both. Its tick is stored as 1 although its address is dropped.
        Child<QCheckBox>(&page, "chkVideophoneCameraAlwaysOnTop")->setChecked(true);
        page.Save();
    }
    QCOMPARE(Stored("videophone_camera_url").toString(), stored);
    QCOMPARE(Stored("videophone_camera_always_on_top").toInt(), 1);
    VideoPage again;
    // The tick follows the stored address: the "empty" row was saved with the box ticked, yet
    // reopens unticked.
    QCOMPARE(Child<QCheckBox>(&again, "chkEnableVideophoneCamera")->isChecked(), !stored.isEmpty());
    QCOMPARE(Child<QLineEdit>(&again, "txtVideoPhoneUrl")->text(), stored);
}

void TestVideoPage::codecRows_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("enabled");
    // In the first row theora/99 is expected before MP4V-ES/98 although the stack lists it later.
    // Both have priority 0, and QMultiHash returns the values of one key latest first.
    QTest::addColumn<QStringList>("disabled");
    // "identifier priority" in the stack's order.
    QTest::newRow("priorities") << QStringList{"VP8/96 250", "H264/97 255", "MP4V-ES/98 0", "theora/99 0"}
                                << QStringList{"H264/97", "VP8/96"} << QStringList{"theora/99", "MP4V-ES/98"};
    // VP8 goes into the hash before H264 under the same key 200, and the hash hands them out in
    // reverse. SplitVideoCodecs() has to turn that round for the enabled codecs.
    QTest::newRow("equal priorities in the stack's order") << QStringList{"VP8/96 200", "H264/97 200"}
                                                            << QStringList{"VP8/96", "H264/97"} << QStringList();
    // H.263 stays off in this build, in any letter case.
    QTest::newRow("no H.263") << QStringList{"H263-1998/96 255", "h263/34 0", "VP8/96 1"} << QStringList{"VP8/96"}
                              << QStringList();
}

void TestVideoPage::codecRows()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    // The "no H.263" row counts on this flag, so a build with another value stops here and not at
    // a puzzling list comparison.
    QVERIFY(g_bDisableH263Codec);
    QMultiHash<int, QString> codecs;
    // The text after the first blank is the key and the text before it the value: "VP8/96 250"
    // goes in as 250 and "VP8/96".
    for (const QString &codec : listed)
        codecs.insert(codec.section(QLatin1Char(' '), 1).toInt(), codec.section(QLatin1Char(' '), 0, 0));
    QStringList on;
    QStringList off;
    VideoPage::SplitVideoCodecs(codecs, &on, &off);
    QCOMPARE(on, enabled);
    QCOMPARE(off, disabled);
}

void TestVideoPage::ratesAndDefaults()
{
    StartSoftphone();
    // Values for the first page to ignore: it has to show 25 and 256, not 12 and 1000.
    SetSettingsValue(QStringLiteral("video_fps"), 12);
    SetSettingsValue(QStringLiteral("video_avg_bitrate2"), 1000);
    {
        // Defaults stored on: the built-in values show, locked, whatever was stored.
        VideoPage page;
        QCOMPARE(TabNames(page.tabs()), (QStringList{"tab", "tabVideoCodecs", "tabVideoDevices", "tab_4"}));
        QCOMPARE(page.tabs()->currentIndex(), 0);
        QVERIFY(Child<QCheckBox>(&page, "chkDefaultVideoValues")->isChecked());
        QCOMPARE(Child<QSpinBox>(&page, "spinBoxFPS")->value(), 25);
        QCOMPARE(Child<QSpinBox>(&page, "spinBoxAvgBitrate")->value(), 256);
        QCOMPARE(Child<QSpinBox>(&page, "spinBoxMaxBitrate")->value(), 512);
        QVERIFY(!Child<QSpinBox>(&page, "spinBoxFPS")->isEnabled());
        // isHidden() tells whether the box itself was hidden. isVisible() would be false in any
        // case, as the page is not shown.
        QVERIFY(Child<QGroupBox>(&page, "groupBoxH263Codec")->isHidden());
        // Unticking unlocks and keeps the values; typed values are written even when ticked again.
        Child<QCheckBox>(&page, "chkDefaultVideoValues")->setChecked(false);
        QVERIFY(Child<QSpinBox>(&page, "spinBoxFPS")->isEnabled());
        QCOMPARE(Child<QSpinBox>(&page, "spinBoxFPS")->value(), 25);
        Child<QSpinBox>(&page, "spinBoxFPS")->setValue(30);
        // Above the accepted limit: 4096 is what comes back from the settings below.
        Child<QSpinBox>(&page, "spinBoxMaxBitrate")->setValue(9000);
        Child<QRadioButton>(&page, "radioButtonLowResolution")->setChecked(true);
        page.Save();
    }
    QCOMPARE(Stored("default_video_settings").toInt(), 0);
    QCOMPARE(Stored("video_fps").toInt(), 30);
    // This field was not edited, so the 256 shown on the page replaces the 1000 stored at the
    // start.
    QCOMPARE(Stored("video_avg_bitrate2").toInt(), 256);
    QCOMPARE(Stored("video_max_bitrate").toInt(), 4096);
    // The H.263 keys are neither loaded nor written in this build.
    QVERIFY(!Stored("default_video_settings_h263").isValid());
    // The running stack took the size at once (its VP8 is no H.264: the other family's built-in rate).
    const SipStack::VideoEncoding encoding = m_softphone->Stack()->CurrentVideoEncoding(QStringLiteral("VP8/90000/1"));
    QCOMPARE(encoding.width, 320);
    QCOMPARE(encoding.height, 240);
    QCOMPARE(encoding.framesPerSecond, 15);

    // With the flag now stored as 0, a new page takes the other path: it shows the stored rates
    // and leaves the fields unlocked.
    VideoPage again;
    QVERIFY(!Child<QCheckBox>(&again, "chkDefaultVideoValues")->isChecked());
    QCOMPARE(Child<QSpinBox>(&again, "spinBoxFPS")->value(), 30);
    QVERIFY(Child<QSpinBox>(&again, "spinBoxFPS")->isEnabled());
}

void TestVideoPage::codecsListedAndApplied()
{
    StartSoftphone();
    QStringList listed;
    for (const auto &codec : m_softphone->Stack()->VideoCodecs())
        listed << codec.first;
    // With an empty list the loop over the identifiers below would pass without checking anything.
    QVERIFY(!listed.isEmpty());
    {
        VideoPage page;
        QTreeWidget *tree = Child<QTreeWidget>(&page, "treeVideoCodecs");
        QStringList rows;
        // Column 1 holds the identifier, column 0 the check box that is unticked below.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows << tree->topLevelItem(i)->text(1);
        // Checked in one direction: a codec of the stack without a row fails, H.263 excepted,
        // while an additional row would go unnoticed.
        for (const QString &id : listed)
            QVERIFY2(rows.contains(id) || id.startsWith(QLatin1String("h263"), Qt::CaseInsensitive), qPrintable(id));
        QCOMPARE(page.codecs()->CheckedNames(), QStringList{"VP8/90000/1"});
        // The only codec cannot be switched off: the list says so instead.
        testkit::MessageBoxDriver boxes;
        boxes.pressAlways(QStringLiteral("OK"));
        // Row 0 has to be the ticked codec, because unticking a row that is already clear changes
        // nothing and brings no message.
        tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        // Waits with the event loop running, as the message may open after setCheckState() has
        // returned. By then the tick is back.
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(page.codecs()->CheckedNames(), QStringList{"VP8/90000/1"});
        page.Save();
    }
    QCOMPARE(Stored("video_codecs").toStringList(), QStringList{"VP8/90000/1"});
    // Save() reaches the stack as well as the settings: the enabled codec has priority 255 there.
    for (const auto &codec : m_softphone->Stack()->VideoCodecs()) {
        if (codec.first == QLatin1String("VP8/90000/1"))
            QCOMPARE(codec.second, 255);
    }
}

void TestVideoPage::cameraChosenAtOnce()
{
    StartSoftphone();
    const QStringList cameras = m_softphone->Stack()->Cameras();
    QVERIFY(cameras.contains(kStaticCamera));
    VideoPage page;
    auto *camera = Child<QComboBox>(&page, "cboCamera");
    // The page offers the default entry and at most ten cameras: of twelve, mid(0, 10) would leave
    // out the last two.
    QCOMPARE(Items(camera), QStringList{"Default system camera"} + cameras.mid(0, 10));
    QCOMPARE(camera->currentIndex(), 0);
    // Building the page stored nothing.
    QVERIFY(!Stored("camera_device").isValid());

    camera->setCurrentIndex(camera->findText(kStaticCamera));
    // No Save() has run: the change of selection itself writes the setting and switches the
    // stack's camera.
    QCOMPARE(Stored("camera_device").toString(), kStaticCamera);
    QCOMPARE(m_softphone->Stack()->Camera(), kStaticCamera);
    camera->setCurrentIndex(0);
    // The default entry is stored as an empty string, not as its label.
    QCOMPARE(Stored("camera_device").toString(), QString());
    // The choice stays without OK (the page goes, nothing is saved).
    camera->setCurrentIndex(camera->findText(kStaticCamera));
}

void TestVideoPage::absentCameraIsKept_data()
{
    QTest::addColumn<QString>("stored");
    // The combo box index to choose, or -1 to leave the box as the page set it.
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("afterOk");
    // Not plugged in now: it stays the choice, shown as the default camera.
    QTest::newRow("absent camera") << "Logitech C920" << -1 << "Logitech C920";
    // The user may still pick the default explicitly.
    QTest::newRow("absent camera, default picked") << "Logitech C920" << 0 << "";
    // Another letter case: the camera as the stack names it.
    QTest::newRow("letter case") << kStaticCamera.toUpper() << -1 << kStaticCamera;
}

void TestVideoPage::absentCameraIsKept()
{
    QFETCH(QString, stored);
    QFETCH(int, pick);
    QFETCH(QString, afterOk);
    StartSoftphone();
    SetSettingsValue(QStringLiteral("camera_device"), stored);
    VideoPage page;
    auto *camera = Child<QComboBox>(&page, "cboCamera");
    // The box shows the default for the absent "Logitech C920", but the static camera's own entry
    // when its name differs in letter case alone.
    QCOMPARE(camera->currentIndex() == 0, afterOk != kStaticCamera);
    if (pick >= 0) {
        // Index 0 is already current here, and setting it again would emit no change. Going
        // through another entry makes the return to 0 count as a choice.
        camera->setCurrentIndex(camera->findText(kStaticCamera));
        camera->setCurrentIndex(pick);
    }
    page.Save();
    QCOMPARE(Stored("camera_device").toString(), afterOk);
}

void TestVideoPage::preview()
{
    StartSoftphone();
    VideoPage page;
    auto *previewButton = Child<QPushButton>(&page, "btnCameraPreview");
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // SDL did not start.
    Softphone::m_SDLError = QStringLiteral("No video device");
    previewButton->click();
    // The softphone stopped meanwhile.
    m_softphone->Uninitialize();
    // The SDL error is still set, yet this click reports the stopped softphone: that condition
    // takes precedence.
    previewButton->click();
    QCOMPARE(boxes.texts(), (QStringList{"Video is not available. SDL error: No video device",
                                         "Video is available only if you use Vantory as a softphone."}));
    QCOMPARE(boxes.titles(), (QStringList{"Vantory", "Vantory"}));

    // Running with SDL: the softphone's video window, until the user closes it.
    boxes.disarm();
    m_softphone->Initialize();
    Softphone::m_bSDLInitialized = true;
    VideoDialog video;
    bool shown = false;
    // Registered before the click, because click() does not return until the modal dialog is
    // closed, and the handler is what closes it.
    testkit::OnNextModal<VideoDialog>([&](VideoDialog *dialog) {
        shown = true;
        dialog->close();
    });
    previewButton->click();
    QVERIFY(shown);
    QVERIFY(!video.isVisible());
}

TAVELO_TEST_MAIN(TestVideoPage)
#include "tst_videopage.moc"
