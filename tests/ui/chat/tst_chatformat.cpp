// The text side of the chat windows: message text to page and history HTML
// (links, e-mail, emoji, emoticons, and everything a peer could use to break
// out of the text), names, notice shortening, file sizes and thumbnails,
// plain history folder names, the emoticon and emoji tables, the presence
// values the pages draw, and the notification helper's title and body.
#include "core/desktop/desktopintegration.h"
#include "core/qnproxy/user.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/recordingdesktop.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chattextformatter.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/sysnotification.h"
#include "ui/contacts/gridview.h"

// Qt
#include <QWebEngineProfile>

// std
#include <memory>

namespace {

// The second place takes extra attributes. An empty argument there still leaves the blank before
// the closing bracket, so the expected strings in this file have to be built through this template
// and match character for character.
const QString kImage = QStringLiteral("<img class=\"emoji\" src=\"%1\" %2>");

} // namespace

// QtTest runs the private slots in their order of declaration and feeds each test from the slot of
// the same name with _data appended. The class lives in a .cpp file, so its moc output has to be
// included at the end.
class TestChatFormat final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void messageTextToHtml_data();
    void messageTextToHtml();
    void historyFormUsesFullImagePaths();
    void longMessageIsFormattedOnlyAtItsStart();
    void fragmentsAreFlattenedForScript();
    void namesAreEscaped();
    void noticeTextIsShortened_data();
    void noticeTextIsShortened();
    void fileSizesAndThumbnails();
    void historyFolderNamesArePlain_data();
    void historyFolderNamesArePlain();
    void emoticonAndEmojiTables();
    void presenceValuesForThePages_data();
    void presenceValuesForThePages();
    void notificationTitleAndBody_data();
    void notificationTitleAndBody();

private:
    // The profile is declared before the frame, so even without cleanupTestCase the frame would be
    // destroyed first. Web pages must not outlive the profile they were made with.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<ChatFrame> m_frame;
};

void TestChatFormat::initTestCase()
{
    // The profile has to be handed to BaseChatFrame before the first ChatFrame is made, because
    // the frame's page is to use it. The frame also fills the static m_tlds, on which the link
    // rows below depend.
    m_profile = std::make_unique<QWebEngineProfile>();
    BaseChatFrame::SetPageProfile(m_profile.get());
    ChatWindow::SetupEmoticons();
    // The first tab reads the domain list.
    m_frame = std::make_unique<ChatFrame>(QStringLiteral("999"));
    // The exact count pins the list: adding or dropping a domain means changing this number too.
    // The two entries below are looked up in capitals, while the messages in the rows write their
    // domains in small letters and still become links.
    QCOMPARE(BaseChatFrame::m_tlds.size(), 268);
    QVERIFY(BaseChatFrame::m_tlds.contains(QStringLiteral("GA")));
    QVERIFY(BaseChatFrame::m_tlds.contains(QStringLiteral("PW")));
}

void TestChatFormat::cleanupTestCase()
{
    // Reverse order of the set-up: the frame and its page go first, then the static pointer is
    // cleared, and the profile is deleted when nothing refers to it any more.
    m_frame.reset();
    BaseChatFrame::SetPageProfile(nullptr);
    m_profile.reset();
}

void TestChatFormat::messageTextToHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    // The same image is expected for the code :smile: and for the emoticon :-), so both tables
    // must lead to one file.
    const QString smile = kImage.arg(QStringLiteral("emoji/36/1f604.png"), QString());
    QTest::newRow("host name with a listed domain") << "see www.example.com now"
                                                   << "see <a href=\"http://www.example.com\">www.example.com</a> now";
    QTest::newRow("scheme in capitals kept") << "HTTP://Example.org/A" << "<a href=\"HTTP://Example.org/A\">HTTP://Example.org/A</a>";
    QTest::newRow("domain followed by a path") << "example.de/x?y=1" << "<a href=\"http://example.de/x?y=1\">example.de/x?y=1</a>";
    // The last label has to be a listed domain as a whole. Here it is "comx", which merely begins
    // with "com", so the word stays text.
    QTest::newRow("last label only starts with a domain") << "host.comx" << "host.comx";
    QTest::newRow("ftp host gets http") << "ftp.example.com" << "<a href=\"http://ftp.example.com\">ftp.example.com</a>";
    QTest::newRow("other schemes stay text") << "ftp://files.example.com" << "ftp://files.example.com";
    QTest::newRow("e-mail address") << "joe@example.com" << "<a href=\"mailto:joe@example.com\">joe@example.com</a>";
    QTest::newRow("six-letter domain is no e-mail")
        << "joe@example.museum" << "<a href=\"http://joe@example.museum\">joe@example.museum</a>";
    QTest::newRow("scheme after a parenthesis") << "(http://example.com)" << "(http://example.com)";
    QTest::newRow("link line and text line") << "example.com\nword"
                                             << "<a href=\"http://example.com\">example.com</a><br>word";
    QTest::newRow("emoji code") << ":smile:!" << smile + "!";
    // ":nope:" and the ":30:" within the time both have the shape of an emoji code. Since neither
    // is in the table, the colons must come through unchanged.
    QTest::newRow("unknown code and a time") << ":nope: 10:30:45" << ":nope: 10:30:45";
    QTest::newRow("emoticon") << ":-)" << smile;
    QTest::newRow("escaped angle before an emoticon")
        << ">:o" << "&#62;" + kImage.arg(QStringLiteral("emoji/36/1f62e.png"), QString());
    // One typed backslash comes out as two, because the result is placed in a script literal that
    // would swallow a single one. The C++ literal on the right shows four for those two.
    QTest::newRow("quote and backslash") << "it's \\ ok" << "it&#39;s \\\\ ok";
    // A carriage return with its line feed counts as one line end and gives one <br>, and so does
    // a carriage return alone. Two blanks in a row are kept as they are.
    QTest::newRow("blanks and line ends") << "a  b\r\nc\rd" << "a  b<br>c<br>d";
    QTest::newRow("empty") << "" << "";
    // What a peer could use to leave the text.
    QTest::newRow("markup") << "<script>x()</script>" << "&#60;script&#62;x()&#60;/script&#62;";
    QTest::newRow("quote and ampersand") << "a\"b&c" << "a&#34;b&amp;c";
    // The quotes are dropped from the address and escaped in the visible text. If one reached the
    // href as typed, it would end the attribute, and the rest of the word would become an event
    // handler of the tag.
    QTest::newRow("quote inside a link")
        << "http://x.com/\"onmouseover=\"f()"
        << "<a href=\"http://x.com/onmouseover=f()\">http://x.com/&#34;onmouseover=&#34;f()</a>";
    QTest::newRow("script scheme before a domain")
        << "javascript:f()//x.com" << "<a href=\"http://javascript:f()//x.com\">javascript:f()//x.com</a>";
    QTest::newRow("script scheme alone") << "javascript:f()" << "javascript:f()";
    // The ampersand is escaped as well, so an entity somebody types is shown letter by letter and
    // does not turn into the character it stands for.
    QTest::newRow("entity typed as text") << "&#60;b&#62;" << "&amp;#60;b&amp;#62;";
    // Nothing is matched inside what the formatting itself made.
    QTest::newRow("emoticon after an emoji image")
        << ":smile::o" << smile + kImage.arg(QStringLiteral("emoji/36/1f62e.png"), QString());
    // Escaping the quote puts a semicolon right before the parenthesis, which together look like a
    // winking emoticon. That semicolon belongs to the entity, so no image may be made of the pair.
    QTest::newRow("emoticon after an escaped quote") << "\")" << "&#34;)";
    QTest::newRow("emoticon after an escaped ampersand") << "&:)" << "&amp;" + smile;
    QTest::newRow("code after an emoticon") << ":-):smile:" << smile + smile;
    QTest::newRow("carriage return ends a line") << "example.com\rword"
                                                << "<a href=\"http://example.com\">example.com</a><br>word";
}

void TestChatFormat::messageTextToHtml()
{
    // The formatter changes its first argument in place. The fetched local is therefore both the
    // input and the result that is compared.
    QFETCH(QString, text);
    QFETCH(QString, html);
    BaseChatFrame::FormatTextLinksAndEmoticons(text, true, false);
    QCOMPARE(text, html);
}

void TestChatFormat::historyFormUsesFullImagePaths()
{
    QString text = QStringLiteral(":-) it's");
    BaseChatFrame::FormatTextLinksAndEmoticons(text, false, true);
    // The history form differs from the page form in two ways: the source is a full path, and a
    // width and height are written into the tag. The quote is escaped the same way in both.
    QCOMPARE(text, kImage.arg(BaseChatFrame::GetPathToResourceFile(QStringLiteral("emoji/36/1f604.png")),
                              QStringLiteral(" width=16 height=16 ")) +
                       QStringLiteral(" it&#39;s"));
    QVERIFY(QFile::exists(BaseChatFrame::GetPathToResourceFile(QStringLiteral("emoji/36/1f604.png"))));
    QVERIFY(QFile::exists(BaseChatFrame::GetPathToResourceFile(QStringLiteral("Template.html"))));
}

void TestChatFormat::longMessageIsFormattedOnlyAtItsStart()
{
    const int bound = ChatTextFormatter::kFormattedLength;
    const QString smile = kImage.arg(QStringLiteral("emoji/36/1f604.png"), QString());
    // Words up to the bound are formatted; what follows is escaped text.
    QString head = QStringLiteral(":-) www.example.com ");
    // The filler makes the head exactly as long as the bound: what is there, plus bound minus that
    // minus one letters, plus one blank. The tail thus starts on a fresh word right at the limit.
    head += QString(bound - head.size() - 1, QLatin1Char('a')) + QLatin1Char(' ');
    const QString tail = QStringLiteral(":-) www.example.com <b> it's \\\r\nnext");
    QString text = head + tail;
    BaseChatFrame::FormatTextLinksAndEmoticons(text, true, false);
    QVERIFY(text.startsWith(smile + QStringLiteral(" <a href=\"http://www.example.com\">www.example.com</a> ")));
    // The tail repeats both the emoticon and the host name, so a count of one shows that nothing
    // after the bound was matched. The check further down shows that the tail is still escaped,
    // its backslash doubled and its line end turned into <br>.
    QCOMPARE(text.count(QStringLiteral("<img")), 1);
    QCOMPARE(text.count(QStringLiteral("<a ")), 1);
    QVERIFY2(text.endsWith(QStringLiteral(" :-) www.example.com &#60;b&#62; it&#39;s \\\\<br>next")), qPrintable(text.right(80)));

    // A word longer than the bound is cut at the bound, never inside a
    // character or a line end.
    for (const QString &straddling : {QStringLiteral("\U0001F600"), QStringLiteral("\r\n")}) {
        // Both straddling strings are two UTF-16 units long and sit at positions bound - 1 and
        // bound. A plain cut at the bound would split the emoji's surrogate pair, or part the line
        // end and give two <br> where one is expected.
        QString word = QString(bound - 1, QLatin1Char('x')) + straddling + QStringLiteral("yy");
        BaseChatFrame::FormatTextLinksAndEmoticons(word, true, false);
        QVERIFY(word.startsWith(QString(bound - 1, QLatin1Char('x'))));
        QVERIFY(word.endsWith(QStringLiteral("yy")));
        QCOMPARE(word.count(QStringLiteral("<br>")), straddling.startsWith(QLatin1Char('\r')) ? 1 : 0);
        QVERIFY(!word.contains(QChar(QChar::ReplacementCharacter)));
    }

    // A quarter of a megabyte of emoticons stays a page of bounded size.
    QString flood;
    for (int i = 0; i < 64 * 1024; ++i)
        flood += QStringLiteral(":) ");
    BaseChatFrame::FormatTextLinksAndEmoticons(flood, true, false);
    // Each word takes three characters, and a word that starts before the bound is still
    // formatted. With a bound of 10, for example, the words at 0, 3, 6 and 9 qualify, which is 10
    // / 3 + 1 = 4.
    QCOMPARE(flood.count(QStringLiteral("<img")), bound / 3 + 1);
}

void TestChatFormat::fragmentsAreFlattenedForScript()
{
    // Every line end a sender's name or text may carry (and every other
    // control character) would end the page-script literal and lose the line.
    QString fragment = QStringLiteral("<div>a\rb\nc") + QChar(0x2028) + QStringLiteral("d") + QChar(0x2029)
                       + QStringLiteral("e") + QChar(0) + QStringLiteral("f\tg\x1bh\x7fi</div>");
    // Each control character and each of the Unicode separators U+2028 and U+2029 becomes exactly
    // one blank. That is why the CR LF inside the name below leaves two blanks between its parts.
    BaseChatFrame::FormatHTML(fragment);
    QCOMPARE(fragment, QStringLiteral("<div>a b c d e f g h i</div>"));
    QString name = BaseChatFrame::FormatName(QStringLiteral("Emma\r\nPopescu"));
    BaseChatFrame::FormatHTML(name);
    QCOMPARE(name, QStringLiteral("Emma  Popescu"));
}

void TestChatFormat::namesAreEscaped()
{
    QCOMPARE(BaseChatFrame::FormatName(QStringLiteral("<Zoë> \\ O'Brien \"&\"")),
             QStringLiteral("&#60;Zoë&#62; \\\\ O&#39;Brien &#34;&amp;&#34;"));
}

void TestChatFormat::noticeTextIsShortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notice");
    const QString hundred(100, QLatin1Char('x'));
    QTest::newRow("100 characters stay whole") << hundred << hundred;
    // Without a blank to cut at, the first 100 characters are kept and the dots come on top, so
    // the notice is 103 characters long.
    QTest::newRow("101 without a blank") << hundred + "y" << hundred + "...";
    // The text has 121 characters. Its only blank is at position 40, so the cut goes back from 100
    // to there, and the blank itself is dropped before the dots.
    const QString spaced = QString(40, QLatin1Char('a')) + QLatin1Char(' ') + QString(80, QLatin1Char('b'));
    QTest::newRow("cut at the last blank") << spaced << QString(40, QLatin1Char('a')) + "...";
}

void TestChatFormat::noticeTextIsShortened()
{
    QFETCH(QString, text);
    QFETCH(QString, notice);
    QCOMPARE(ChatWindow::ShortenNotice(text), notice);
}

void TestChatFormat::fileSizesAndThumbnails()
{
    // Units are decimal, and the unit is chosen before rounding: 999999 bytes are still below a
    // megabyte, and 999.999 then rounds up to 1000.00 KB.
    QCOMPARE(ChatFrame::FileSizeText(999999), QStringLiteral("1000.00 KB"));
    QCOMPARE(ChatFrame::FileSizeText(1000000), QStringLiteral("1.00 MB"));
    QCOMPARE(ChatFrame::FileSizeText(500), QStringLiteral("0.50 KB"));
    // The larger reduction wins so that the picture keeps its shape: 128 / 400 = 0.32 gives 128 x
    // 96, and 160 / 400 = 0.4 gives 40 x 160 in the next check.
    QCOMPARE(ChatFrame::ThumbnailSize(400, 300), QSize(128, 96));
    QCOMPARE(ChatFrame::ThumbnailSize(100, 400), QSize(40, 160));
    // A small picture is not enlarged, but each side is raised to at least 26. This also gives a
    // picture of unknown size, 0 x 0, a visible box.
    QCOMPARE(ChatFrame::ThumbnailSize(100, 10), QSize(100, 26));
    QCOMPARE(ChatFrame::ThumbnailSize(0, 0), QSize(26, 26));
}

void TestChatFormat::historyFolderNamesArePlain_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("extension") << "101" << true;
    QTest::newRow("host name") << "pbx.example.com" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("path") << "../../etc" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("empty") << "" << false;
}

void TestChatFormat::historyFolderNamesArePlain()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(ChatFrame::IsPlainName(name), plain);
}

void TestChatFormat::emoticonAndEmojiTables()
{
    QCOMPARE(ChatWindow::m_emoticons.size(), 42);
    QCOMPARE(ChatWindow::m_emoji.size(), 893);
    QCOMPARE(ChatWindow::m_emoticons.value(QStringLiteral(":\\\\")), QStringLiteral("emoji/36/1f615.png"));
    QCOMPARE(ChatWindow::m_emoticons.value(QStringLiteral("O:-)")), QStringLiteral("emoji/36/1f607.png"));
    QCOMPARE(ChatWindow::m_emoji.value(QStringLiteral(":airplane:")), QStringLiteral("emoji/36/2708.png"));
    QCOMPARE(ChatWindow::m_emoji.value(QStringLiteral(":jp:")), QStringLiteral("emoji/36/1f1ef-1f1f5.png"));
    QCOMPARE(ChatWindow::m_emoji.value(QStringLiteral(":key-x:")), QStringLiteral("emoji/36/1f1fd.png"));
    // Every image of both tables is part of the style (emoji by their lower-case names).
    for (const QString &image : ChatWindow::m_emoticons)
        QVERIFY2(QFile::exists(BaseChatFrame::GetPathToResourceFile(image)), qPrintable(image));
    // The table may spell a name with capitals while the files are in small letters. Where file
    // names are case-sensitive, the path has to be lowered first.
    for (const QString &image : ChatWindow::m_emoji)
        QVERIFY2(QFile::exists(BaseChatFrame::GetPathToResourceFile(image.toLower())), qPrintable(image));
}

void TestChatFormat::presenceValuesForThePages_data()
{
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("phoneDnd");
    QTest::addColumn<int>("jabber");
    QTest::addColumn<int>("phone");
    QTest::newRow("online, idle") << 0 << "" << 0 << false << 1 << 1;
    QTest::newRow("free for chat, in use") << 1 << "" << 1 << false << 1 << 2;
    QTest::newRow("away, busy") << 2 << "" << 2 << false << 2 << 2;
    QTest::newRow("extended away, ringing") << 4 << "" << 8 << false << 2 << 3;
    // Presence 3 is split by its status text: "dnd" in either case gives 3, another text such as
    // "meeting" gives 4 in the next row.
    QTest::newRow("DND text in any case") << 3 << "dnd" << 4 << false << 3 << 0;
    QTest::newRow("busy with another text") << 3 << "meeting" << -1 << false << 4 << 0;
    // A phone that rings while already in use is drawn as in use (2), not as ringing (3).
    QTest::newRow("offline, ringing while in use") << 5 << "" << 9 << false << 0 << 2;
    QTest::newRow("phone DND wins") << 0 << "" << 8 << true << 1 << 4;
}

void TestChatFormat::presenceValuesForThePages()
{
    QFETCH(int, presence);
    QFETCH(QString, status);
    QFETCH(int, hint);
    QFETCH(bool, phoneDnd);
    QFETCH(int, jabber);
    QFETCH(int, phone);
    User user(QStringLiteral("101"), QStringLiteral("Zoë"));
    user.SetJabberPresence(presence, status, QString());
    user.SetHint(hint);
    user.SetPhoneDND(phoneDnd);
    QCOMPARE(GridView::GetJabberStatus(&user), jabber);
    QCOMPARE(GridView::GetPhoneStatus(&user), phone);
    QCOMPARE(GridView::GetAvatarPath(&user), user.IsJabberOnline() ? QStringLiteral("../../images2/default_avatar.png")
                                                                  : QStringLiteral("../../images2/default_avatar_offline.png"));
    // Blocking overrides the presence: whatever the row has set, the user is now drawn as offline
    // and with the picture for blocked users.
    user.SetBlocked(true);
    QCOMPARE(GridView::GetJabberStatus(&user), 0);
    QCOMPARE(GridView::GetAvatarPath(&user), QStringLiteral("../../images3/block_user_grid.png"));
}

void TestChatFormat::notificationTitleAndBody_data()
{
    // The recorder joins title and body with a bar. The split is at the first line feed, so later
    // ones stay in the body, and a text without one gives an empty body.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("SMS announcement") << "New SMS from:\n5551234" << "New SMS from:|5551234";
    QTest::newRow("three lines") << "a\nb\nc" << "a|b\nc";
    QTest::newRow("starts with a line feed") << "\nbody" << "|body";
    QTest::newRow("ends with its line feed") << "title\n" << "title|";
    QTest::newRow("one line") << "title" << "title|";
}

void TestChatFormat::notificationTitleAndBody()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    chattest::RecordingDesktop desktop;
    DesktopIntegration::setInstance(&desktop);
    SysNotification::showInformation(text, QString());
    // The recorder is a local object, so the global pointer has to be cleared before it goes out
    // of scope. It is done before the comparison because a failing QCOMPARE returns from the
    // function at once.
    DesktopIntegration::setInstance(nullptr);
    QCOMPARE(desktop.shown, QStringList{shown});
}

TAVELO_TEST_MAIN(TestChatFormat)

#include "tst_chatformat.moc"
