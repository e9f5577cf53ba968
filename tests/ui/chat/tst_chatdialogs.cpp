// The small dialogs of the chat windows: the avatar editor (sizes, zoom,
// crop, drag, OK and Cancel, an unreadable avatar file), the emoji picker
// (the calls its page receives, the favourites it stores, a click in the
// real page) and the block and hide lists of a client logged in to the PBX
// simulator.
#include "core/base/globals.h"
#include "core/base/memorysecretstore.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/demologin.h"
#include "tests/ui/loginfixture.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/emojidialog.h"
#include "ui/chat/privacydialog.h"
#include "ui/common/imageloader.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/qtavelowebview.h"
#include "ui/mainwindow/avatardialog.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineProfile>

// std
#include <memory>

using chattest::RunInPage;

namespace {

// One plain colour, so a test can tell the picture's pixels from the editor's background by a
// single comparison. fill() sets every pixel, since a new QImage starts with undefined contents.
QImage Filled(int w, int h, const QColor &colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The labels in row order, such as "Maria Lefèvre (104)". The bare extension is not in them; the
// tests read it from the row's Qt::UserRole data.
QStringList Rows(const QTreeWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

} // namespace

// Qt Test runs the slots in the order they are declared here, and the privacy tests rely on it:
// the logged-out one has to come before the first that calls logIn(), because the session then
// stays open until cleanupTestCase(). The avatar and emoji tests need no session and build their
// own window each time.
class TestChatDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Avatar editor
    void avatarDefaultCropSize_data();
    void avatarDefaultCropSize();
    void avatarZoom_data();
    void avatarZoom();
    void avatarCropTakesTheSquare();
    void avatarDragMovesThePictureOnly();
    void avatarOkAndCancel();
    void avatarUnreadableFileStillSetsUpTheEditor();

    // Emoji picker
    void emojiPageReceivesFavouritesLabelsAndReset();
    void emojiChosenInThePageStoresFavourites();

    // Block and hide lists
    void privacyListsEmptyWhenLoggedOut();
    void privacyListsAndOk();
    void privacyCancelChangesNothing();
    void privacyOpensFromTheMenu();

private:
    // Searches the whole tree below parent; the result is null unless both the object name and the
    // type T match.
    template<typename T>
    static T *child(QWidget *parent, const char *name)
    {
        return parent->findChild<T *>(QString::fromLatin1(name));
    }
    // Opens the shared session on the first call and returns at once on later ones.
    void logIn();

    // Owned here, while BaseChatFrame is given the plain pointer, so cleanupTestCase() takes it
    // back before this member is destroyed.
    std::unique_ptr<QWebEngineProfile> m_profile;
    // Started by the first logIn(), not in initTestCase(), so tests without a session run without
    // it.
    testkit::PbxSimulator m_sim;
    logintest::FakeSrvResolver m_resolver;
    // SecretStore is given its address by PrepareDemoLogin(), so it has to outlive every use of
    // the store.
    MemorySecretStore m_secrets;
    // Null until the first logIn(); that is also how logIn() knows whether a session exists.
    std::unique_ptr<logintest::LoginFixture> m_fx;
    // Stands in as the style folder for the recording emoji page; QTemporaryDir deletes it
    // together with the test object.
    QTemporaryDir m_stub;
};

void TestChatDialogs::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    // The avatar editor falls back to ImageLoader's default picture, whose size one of the tests
    // reads, so the images are loaded before any editor is built.
    ImageLoader::getInstance()->LoadImages();
    m_profile.reset(new QWebEngineProfile());
    BaseChatFrame::SetPageProfile(m_profile.get());
}

void TestChatDialogs::cleanupTestCase()
{
    // The log-out runs while the main window, the simulator and the secret store all still exist;
    // only afterwards is the fixture destroyed and the global pointers withdrawn.
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    SecretStore::setInstance(nullptr);
    BaseChatFrame::SetPageProfile(nullptr);
    // Repeated here because a failed check leaves the emoji test early, before its own reset of
    // the folder.
    BaseChatFrame::SetStyleFolder(QString());
    m_resolver.Release();
}

void TestChatDialogs::logIn()
{
    // All privacy tests share one session, so hidden and blocked flags set by one are still there
    // in the next.
    if (m_fx)
        return;
    // Goes before the fixture is built, so that the server settings and the secret store are in
    // place when the log-in windows start to use them.
    QVERIFY(logintest::PrepareDemoLogin(m_sim, &m_secrets));
    m_fx = std::make_unique<logintest::LoginFixture>();
    m_fx->mainWindow->show();
    QVERIFY(m_fx->TypeAndLogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    // The log-in is answered asynchronously by the simulator, so this polls, with the event loop
    // running, for up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->mainWindow->IsLoggedIn(), 20000);
}

// ---------------------------------------------------------------------------
// Avatar editor

void TestChatDialogs::avatarDefaultCropSize_data()
{
    // The expected size is the picture's longer side held between 256 and 512: 100 x 80 is raised
    // to 256, 2000 x 1500 is cut to 512, and 300 x 400 keeps its 400.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("size");
    QTest::newRow("small picture") << QSize(100, 80) << 256;
    QTest::newRow("large picture") << QSize(2000, 1500) << 512;
    QTest::newRow("taller than wide") << QSize(300, 400) << 400;
}

void TestChatDialogs::avatarDefaultCropSize()
{
    QFETCH(QSize, picture);
    QFETCH(int, size);
    AvatarDialog editor(nullptr, false, QString());
    editor.EditImage(Filled(picture.width(), picture.height(), Qt::red));
    QCOMPARE(child<QSlider>(&editor, "sliderImageSize")->value(), size);
    QCOMPARE(child<QLabel>(&editor, "lblAvatarSize")->text(), QStringLiteral("%1 x %1").arg(size));
    // The frame: the square plus its border, centred (and at most the view).
    auto *frame = child<QFrame>(&editor, "frameAvatar");
    // The view is 512 x 512 and the border takes 2 pixels on each side. Size 400 gives a frame of
    // 404 at (54, 54); size 512 would give 516, so it is capped at 512 and sits at (0, 0).
    const int side = qMin(size + 4, 512);
    QCOMPARE(frame->geometry(), QRect((512 - side) / 2, (512 - side) / 2, side, side));
    // The picture at its natural size, centred.
    auto *image = child<QLabel>(&editor, "lblImage");
    QCOMPARE(image->size(), picture);
    // A picture larger than the view gets a negative position and overhangs evenly: 2000 x 1500
    // lies at (-744, -494), 100 x 80 at (206, 216).
    QCOMPARE(image->pos(), QPoint((512 - picture.width()) / 2, (512 - picture.height()) / 2));
    // The crop has the chosen size even where the frame is capped or the picture is smaller than
    // the square.
    QCOMPARE(editor.GetPixmap().size(), QSize(size, size));
}

void TestChatDialogs::avatarZoom_data()
{
    // The expected rectangle is the scaled picture centred in the 512 view. At 150 %, 400 x 300
    // becomes 600 x 450 at ((512 - 600) / 2, (512 - 450) / 2) = (-44, 31).
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("150 %") << QSize(400, 300) << 150 << QRect(-44, 31, 600, 450);
    // 333 x 101 halves to 166.5 x 50.5, shown as 167 x 51. The position goes the other way: 345 /
    // 2 and 461 / 2 drop their halves to 172 and 230.
    QTest::newRow("halves round up") << QSize(333, 101) << 50 << QRect(172, 230, 167, 51);
    QTest::newRow("1 %") << QSize(400, 300) << 1 << QRect(254, 254, 4, 3);
    QTest::newRow("300 %") << QSize(200, 100) << 300 << QRect(-44, 106, 600, 300);
}

void TestChatDialogs::avatarZoom()
{
    QFETCH(QSize, picture);
    QFETCH(int, zoom);
    QFETCH(QRect, shown);
    AvatarDialog editor(nullptr, false, QString());
    editor.EditImage(Filled(picture.width(), picture.height(), Qt::red));
    auto *slider = child<QSlider>(&editor, "slider");
    slider->setValue(zoom);
    QCOMPARE(child<QLabel>(&editor, "lblImage")->geometry(), shown);
    // A new picture starts at its natural size; the slider keeps its place.
    editor.EditImage(Filled(10, 10, Qt::blue));
    // 10 x 10 centred in the view: (512 - 10) / 2 = 251. The slider still shows the old zoom here,
    // so its value and the shown scale differ until it is moved or reset.
    QCOMPARE(child<QLabel>(&editor, "lblImage")->geometry(), QRect(251, 251, 10, 10));
    QCOMPARE(slider->value(), zoom);
    // The zoom icon brings 100 % back, the size icon the picture's crop size.
    child<QSlider>(&editor, "sliderImageSize")->setValue(300);
    // Emitting the label's signal stands for a click, without needing a shown window or a mouse
    // position.
    emit child<QTaveloLabel>(&editor, "lblDefaultImageSize")->clicked();
    QCOMPARE(slider->value(), 100);
    emit child<QTaveloLabel>(&editor, "lblDefaultAvatarSize")->clicked();
    // The default follows the picture now loaded: 10 x 10 gives the lower limit 256, where the
    // first picture's 400 x 300 would have given 400.
    QCOMPARE(child<QSlider>(&editor, "sliderImageSize")->value(), 256);
}

void TestChatDialogs::avatarCropTakesTheSquare()
{
    AvatarDialog editor(nullptr, false, QString());
    editor.EditImage(Filled(300, 300, Qt::red));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QPixmap crop = editor.GetPixmap();
    QCOMPARE(crop.size(), QSize(300, 300));
    // The square starts one pixel inside the frame's corner, which is one
    // pixel outside the picture of the same size here: that line is background.
    QImage pixels = crop.toImage();
    // In view coordinates the frame of 304 starts at 104, the crop at 105 and the picture at 106.
    // Crop pixel (0, 0) is therefore background and (1, 1) the picture's first pixel. The colour
    // is sampled rather than written down, so the test does not depend on the style.
    const QColor background = pixels.pixelColor(0, 0);
    // Without this, a crop that was red all over would still pass the checks below.
    QVERIFY(background != QColor(Qt::red));
    QCOMPARE(pixels.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(pixels.pixelColor(299, 299), QColor(Qt::red));
    // The frame's blue border is never in the crop.
    for (int i = 0; i < 300; ++i)
        QVERIFY(pixels.pixelColor(i, 0) != QColor(0x15, 0x88, 0xC9));

    // A smaller picture: background around it.
    editor.EditImage(Filled(100, 80, Qt::blue));
    pixels = editor.GetPixmap().toImage();
    QCOMPARE(pixels.size(), QSize(256, 256));
    // The crop of 256 starts at 127 and the picture at (206, 216), so in the crop the picture
    // covers 79 to 178 across and 89 to 168 down: (5, 5) lies outside it, (128, 128) inside.
    QCOMPARE(pixels.pixelColor(5, 5), background);
    QCOMPARE(pixels.pixelColor(128, 128), QColor(Qt::blue));
    // With size 300 chosen by hand, OK's crop is 300 x 300.
    child<QSlider>(&editor, "sliderImageSize")->setValue(300);
    QCOMPARE(child<QLabel>(&editor, "lblAvatarSize")->text(), QStringLiteral("300 x 300"));
    QCOMPARE(editor.GetPixmap().size(), QSize(300, 300));
}

void TestChatDialogs::avatarDragMovesThePictureOnly()
{
    AvatarDialog editor(nullptr, false, QString());
    editor.EditImage(Filled(400, 400, Qt::red));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *frame = child<QFrame>(&editor, "frameAvatar");
    auto *image = child<QLabel>(&editor, "lblImage");
    const QRect frameBefore = frame->geometry();
    const QPoint imageBefore = image->pos();
    // Delivers the event straight to the target, before returning. As in real Qt events, a move
    // names no button of its own and carries the held ones in buttons. The global position is
    // worked out from where the target is at that moment, which matters once the picture has
    // moved.
    auto send = [](QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, target->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // Two moves, to catch a drag that adds up wrongly: the steps are (10, -5) and (20, 25),
    // together (30, 20). Adding each move's distance from the press point instead would end at
    // (40, 15).
    send(frame, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton);
    send(frame, QEvent::MouseMove, QPoint(60, 45), Qt::LeftButton);
    send(frame, QEvent::MouseMove, QPoint(80, 70), Qt::LeftButton);
    // Without the button held nothing moves.
    send(frame, QEvent::MouseMove, QPoint(200, 200), Qt::NoButton);
    QCOMPARE(image->pos(), imageBefore + QPoint(30, 20));
    QCOMPARE(frame->geometry(), frameBefore);
    // A drag on the picture itself too.
    send(image, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    send(image, QEvent::MouseMove, QPoint(5, 15), Qt::LeftButton);
    // This drag adds (-5, 5) to the (30, 20) already reached, so a new press continues from the
    // picture's current place.
    QCOMPARE(image->pos(), imageBefore + QPoint(25, 25));
}

void TestChatDialogs::avatarOkAndCancel()
{
    {
        AvatarDialog editor(nullptr, false, QString());
        // With Cancel as the default button, pressing Enter does not set the picture by accident.
        QVERIFY(child<QPushButton>(&editor, "BtnCancel")->isDefault());
        QVERIFY(!child<QPushButton>(&editor, "BtnSet")->isDefault());
        QSignalSpy saved(&editor, &AvatarDialog::changeAvatarRequested);
        editor.EditImage(Filled(300, 400, Qt::red));
        // exec() blocks in its own event loop, so the click is queued beforehand and arrives once
        // that loop runs. The other tests that run a dialog press its buttons the same way.
        QTimer::singleShot(0, child<QPushButton>(&editor, "BtnSet"), &QPushButton::click);
        QCOMPARE(editor.exec(), int(QDialog::Accepted));
        // With false as the second constructor argument OK emits nothing; the caller fetches the
        // crop with GetPixmap() after exec().
        QCOMPARE(saved.count(), 0);
        QCOMPARE(editor.GetPixmap().size(), QSize(400, 400));
    }
    {
        // With true as the second argument, OK hands the crop over through changeAvatarRequested.
        AvatarDialog editor(nullptr, true, QString());
        QSignalSpy saved(&editor, &AvatarDialog::changeAvatarRequested);
        editor.EditImage(Filled(300, 400, Qt::red));
        child<QSlider>(&editor, "sliderImageSize")->setValue(300);
        QTimer::singleShot(0, child<QPushButton>(&editor, "BtnSet"), &QPushButton::click);
        QCOMPARE(editor.exec(), int(QDialog::Accepted));
        QCOMPARE(saved.count(), 1);
        // The signal carries the crop at the size chosen by hand, 300, not the picture's default
        // of 400.
        QCOMPARE(saved.first().first().value<QImage>().size(), QSize(300, 300));
    }
    {
        AvatarDialog editor(nullptr, true, QString());
        QSignalSpy saved(&editor, &AvatarDialog::changeAvatarRequested);
        QTimer::singleShot(0, child<QPushButton>(&editor, "BtnCancel"), &QPushButton::click);
        QCOMPARE(editor.exec(), int(QDialog::Rejected));
        QCOMPARE(saved.count(), 0);
    }
}

void TestChatDialogs::avatarUnreadableFileStillSetsUpTheEditor()
{
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("avatar")) + QStringLiteral("/own.png");
    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The file exists and opens but cannot be decoded, so the failure comes from reading the
    // picture and not from a missing file.
    broken.write("not a picture");
    // Closing flushes the text to disk before the editor reads the file.
    broken.close();
    testkit::MessageBoxDriver boxes;
    // Set before the editor is built, because the message box comes up inside its constructor and
    // would otherwise wait for an answer.
    boxes.pressAlways(QStringLiteral("OK"));
    AvatarDialog editor(nullptr, false, path);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Failed to load image.")});
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Vantory")});
    // The default avatar, and every control wired.
    const QSize natural = ImageLoader::ImageAvatarDefault.size();
    // An empty default picture would make the size checks below compare nothing with nothing.
    QVERIFY(!natural.isEmpty());
    auto *image = child<QLabel>(&editor, "lblImage");
    QCOMPARE(image->size(), natural);
    child<QSlider>(&editor, "slider")->setValue(200);
    QCOMPARE(image->size(), natural * 2);
    child<QSlider>(&editor, "sliderImageSize")->setValue(333);
    QCOMPARE(child<QLabel>(&editor, "lblAvatarSize")->text(), QStringLiteral("333 x 333"));
    // Equal minimum and maximum mean a window that cannot be resized, and it has to be wide enough
    // for the 512 view.
    QCOMPARE(editor.minimumSize(), editor.maximumSize());
    QVERIFY(editor.width() >= 512);
    QTimer::singleShot(0, child<QPushButton>(&editor, "BtnSet"), &QPushButton::click);
    QCOMPARE(editor.exec(), int(QDialog::Accepted));
    QCOMPARE(editor.GetPixmap().size(), QSize(333, 333));
}

// ---------------------------------------------------------------------------
// Emoji picker

void TestChatDialogs::emojiPageReceivesFavouritesLabelsAndReset()
{
    // A page that records what it is told.
    QFile page(m_stub.path() + QStringLiteral("/emoji/emoji.html"));
    // QFile does not create missing folders, so the path is made before the file is opened.
    QVERIFY(QDir().mkpath(m_stub.path() + QStringLiteral("/emoji")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    // Offers the three functions the picker calls in its page; each appends to calls, so the test
    // can check both the arguments and the order.
    page.write("<html><body><script>var calls = [];"
               "function setFavs(t) { calls.push('favs:' + t); }"
               "function setTabLabels(t) { calls.push('labels:' + t); }"
               "function reset() { calls.push('reset'); }"
               "</script></body></html>");
    page.close();
    // Set before the picker exists, so that it loads the recording page from this folder; the URL
    // check further down confirms it.
    BaseChatFrame::SetStyleFolder(m_stub.path());
    SetSettingsValue(QStringLiteral("emoji_favs"), QString());
    EmojiDialog picker;
    QCOMPARE(g_pEmojiDialog, &picker);
    QVERIFY(picker.isHidden());

    // First opening, no favourites: labels and reset only. The picker's
    // lower right corner lies one pixel left of and above the point.
    picker.OnStartup(QPoint(700, 500));
    // The rectangle starts at (295, 226) and its last pixel is (699, 499), one short of the given
    // point in both directions.
    QCOMPARE(picker.geometry(), QRect(700 - 405, 500 - 274, 405, 274));
    QVERIFY(picker.isVisible());
    QWebEnginePage *web = webtest::Page(picker.webView());
    // The page loads asynchronously, so the script is run again and again until both calls have
    // arrived, in this order.
    QTRY_COMPARE_WITH_TIMEOUT(RunInPage(web, QStringLiteral("calls.join('|')")),
                              QStringLiteral("labels:People;Nature;Objects;Places;Symbols|reset"), 15000);
    QCOMPARE(web->url(), QUrl::fromLocalFile(m_stub.path() + QStringLiteral("/emoji/emoji.html")));

    // The stored favourites come back as they were, quotes and all.
    const QString favs = QStringLiteral("smile,he said \"hi\",back\\slash");
    // A raw quote or backslash would end or change a string literal in a script, so this text only
    // arrives intact if it was escaped on the way.
    SetSettingsValue(QStringLiteral("emoji_favs"), favs);
    picker.close();
    QVERIFY(picker.isHidden());
    picker.OnStartup(QPoint(300, 300));
    // slice(2) skips the two calls of the first opening. That they are still in the array also
    // shows that the page was kept and not loaded anew.
    QTRY_COMPARE(RunInPage(web, QStringLiteral("calls.slice(2).join('|')")),
                 QStringLiteral("favs:%1|labels:People;Nature;Objects;Places;Symbols|reset").arg(favs));
    QCOMPARE(EmojiDialog::EscapeForScript(QStringLiteral("a\"b\\c\r\nd")), QStringLiteral("a\\\"b\\\\c\\r\\nd"));
    // The next test needs the program's own page again.
    BaseChatFrame::SetStyleFolder(QString());
}

void TestChatDialogs::emojiChosenInThePageStoresFavourites()
{
    // The program's own page: a click on an emoji reports it with the new favourites.
    SetSettingsValue(QStringLiteral("emoji_favs"), QStringLiteral("star,heart"));
    EmojiDialog picker;
    picker.OnStartup(QPoint(600, 600));
    QWebEnginePage *web = webtest::Page(picker.webView());
    // One image for each stored favourite, star and heart. RunInPage() returns text, hence "2" and
    // not a number.
    QTRY_COMPARE_WITH_TIMEOUT(RunInPage(web, QStringLiteral("document.querySelectorAll('#favs img').length")),
                              QStringLiteral("2"), 15000);
    QCOMPARE(RunInPage(web, QStringLiteral("document.getElementById('tab0').textContent")), QStringLiteral("People"));
    // The page reports through uEmojiView, which is null until its connection to the program is
    // up; a click before that would have nothing to report to.
    QTRY_COMPARE(RunInPage(web, QStringLiteral("uEmojiView !== null")), QStringLiteral("true"));
    // The name is read from the page, so the test does not depend on which emoji comes first in
    // the grid.
    const QString first = RunInPage(web, QStringLiteral("document.querySelector('#grid img').getAttribute('data-name')"));
    QVERIFY(!first.isEmpty());
    RunInPage(web, QStringLiteral("document.querySelector('#grid img').click()"));
    // No chat window here: nothing is sent, the favourites are stored.
    QTRY_COMPARE(GetSettingsValue(QStringLiteral("emoji_favs")).toString(), first + QStringLiteral(",star,heart"));
    // An empty list from the page stores an empty text.
    RunInPage(web, QStringLiteral("uEmojiView.SendEmoji(':x:', [])"));
    // The fallback "unset" tells a stored empty text from a missing setting, which would come back
    // as "unset".
    QTRY_COMPARE(GetSettingsValue(QStringLiteral("emoji_favs"), QStringLiteral("unset")).toString(), QString());
}

// ---------------------------------------------------------------------------
// Block and hide lists

void TestChatDialogs::privacyListsEmptyWhenLoggedOut()
{
    // Holds only while no earlier slot has called logIn(), as the session is not closed between
    // tests.
    QVERIFY(!IsLoggedIn());
    PrivacyDialog dialog;
    QCOMPARE(child<QTreeWidget>(&dialog, "treeBlocked")->topLevelItemCount(), 0);
    QCOMPARE(child<QTreeWidget>(&dialog, "treeHidden")->topLevelItemCount(), 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Privacy List"));
    // Called directly, without exec(): accepting while logged out must write nothing, and an
    // invalid value means the key does not exist.
    dialog.OnAccept();
    QVERIFY(!GetProfileSettingsValue(QStringLiteral("privacy/hidden")).isValid());
}

void TestChatDialogs::privacyListsAndOk()
{
    logIn();
    Server &session = *m_fx->server;
    // 102 is on both lists, 103 and 105 are only hidden and 104 is only blocked, so a mix-up of
    // the two lists would show in the counts or the names.
    for (const char *ext : {"102", "103", "105"})
        session.FindUser(QString::fromLatin1(ext))->hidden = true;
    session.FindUser(QStringLiteral("102"))->SetBlocked(true);
    session.FindUser(QStringLiteral("104"))->SetBlocked(true);
    // The own entry is never listed.
    session.FindUser(QStringLiteral("100"))->hidden = true;
    PrivacyDialog dialog;
    auto *blocked = child<QTreeWidget>(&dialog, "treeBlocked");
    auto *hidden = child<QTreeWidget>(&dialog, "treeHidden");
    QCOMPARE(child<QTabWidget>(&dialog, "tabWidget")->currentIndex(), 0);
    // Four users carry the hidden flag, but the own extension 100 is left out.
    QCOMPARE(Rows(hidden).size(), 3);
    QVERIFY(Rows(hidden).contains(QStringLiteral("Łukasz Ødegård (102)")));
    QVERIFY(Rows(hidden).contains(QStringLiteral("Anna O'Brien (105)")));
    QCOMPARE(Rows(blocked).size(), 2);
    QVERIFY(Rows(blocked).contains(QStringLiteral("Maria Lefèvre (104)")));
    for (QTreeWidget *list : {blocked, hidden}) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            QCOMPARE(list->topLevelItem(i)->checkState(0), Qt::Checked);
    }

    // Take 103 off the hidden list and 104 off the blocked list.
    for (int i = 0; i < hidden->topLevelItemCount(); ++i) {
        // Rows are found by the extension stored with them, so neither the row order nor the label
        // matters.
        if (hidden->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String("103"))
            hidden->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
    for (int i = 0; i < blocked->topLevelItemCount(); ++i) {
        if (blocked->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String("104"))
            blocked->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
    QTimer::singleShot(0, dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), &QPushButton::click);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The setting is rewritten whole with the checked rows, in row order
    // (the directory's order).
    QStringList kept;
    for (int i = 0; i < hidden->topLevelItemCount(); ++i) {
        if (hidden->topLevelItem(i)->checkState(0) == Qt::Checked)
            kept << hidden->topLevelItem(i)->data(0, Qt::UserRole).toString();
    }
    QCOMPARE(kept.size(), 2);
    QVERIFY(kept.contains(QStringLiteral("102")) && kept.contains(QStringLiteral("105")));
    // Compares the order as well as the contents, which is why kept was collected by walking the
    // rows.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("privacy/hidden")).toStringList(), kept);
    // OK also updates the flag on the user object, not just the setting.
    QVERIFY(!session.FindUser(QStringLiteral("103"))->hidden);
    QVERIFY(session.FindUser(QStringLiteral("102"))->hidden);
    // The simulator names no chat server: block changes are neither applied nor sent.
    QVERIFY(!session.jabberClient()->isRunning());
    // 104 was unticked above and still counts as blocked, because without a running chat client
    // the dialog leaves the block flags alone.
    QVERIFY(session.FindUser(QStringLiteral("104"))->IsBlocked());
    QVERIFY(session.FindUser(QStringLiteral("102"))->IsBlocked());
}

void TestChatDialogs::privacyCancelChangesNothing()
{
    logIn();
    Server &session = *m_fx->server;
    // Written here so that the expected value does not depend on what an earlier test stored; the
    // flag below gives the dialog at least one row.
    SetProfileSettingsValue(QStringLiteral("privacy/hidden"), QStringList{QStringLiteral("102")});
    session.FindUser(QStringLiteral("102"))->hidden = true;
    PrivacyDialog dialog;
    auto *hidden = child<QTreeWidget>(&dialog, "treeHidden");
    // With an empty list the loop below would untick nothing and the test would prove nothing.
    QVERIFY(hidden->topLevelItemCount() > 0);
    for (int i = 0; i < hidden->topLevelItemCount(); ++i)
        hidden->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    QTimer::singleShot(0, dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel),
                       &QPushButton::click);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Every row was unticked, so had the change been taken over, 102 would be gone from the
    // setting.
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("privacy/hidden")).toStringList(),
             QStringList{QStringLiteral("102")});
    QVERIFY(session.FindUser(QStringLiteral("102"))->hidden);
}

void TestChatDialogs::privacyOpensFromTheMenu()
{
    logIn();
    bool shown = false;
    // Registered before the action is triggered, since trigger() returns only after the modal
    // dialog has closed. shown stays false if no PrivacyDialog comes up or if its parent is not
    // the main window.
    testkit::OnNextModal<PrivacyDialog>([&shown](PrivacyDialog *dialog) {
        shown = dialog->parentWidget() == g_pMainWindow;
        // Ends the dialog's event loop, so that trigger() can return.
        dialog->reject();
    });
    QAction *action = m_fx->mainWindow->findChild<QAction *>(QStringLiteral("actionPrivacyList"));
    QVERIFY(action);
    action->trigger();
    QVERIFY(shown);
    QVERIFY(!QApplication::activeModalWidget());
}

TAVELO_TEST_MAIN(TestChatDialogs)

#include "tst_chatdialogs.moc"
