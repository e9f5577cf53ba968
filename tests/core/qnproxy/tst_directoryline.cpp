// The directory reply read straight from its line (DirectoryLine) against the
// session's general path for the same line (ProxyLine::Parse, then each
// entry's DirectoryEntry::Read): a line the reader takes must give the same
// header and entries; a line the general path refuses must be refused; the
// usual forms must be taken (so that logins do not fall back to the slow path).

#include "core/base/json.h"
#include "core/qnproxy/directoryline.h"
#include "core/qnproxy/proxyline.h"
#include "tests/kit/testmain.h"

// Qt
#include <QJsonArray>
#include <QRandomGenerator>

// std
#include <vector>

namespace {

/// What the session keeps of a directory line, by either path.
struct Outcome final {
    // Says only that the path took the line. A reply that reports failure with "success":0 still
    // has ok true.
    bool ok = false;
    QString type;
    QString action;
    QString actionId;
    // Starts at 1, the same fallback that both paths pass to json_int, so a reply without a
    // "success" member compares equal on both sides.
    int success = 1;
    std::vector<DirectoryEntry> entries;
};

// The reference side of the comparison: the line becomes a ProxyLine, then each list element is
// read as a DirectoryEntry. A refused line returns the default Outcome with ok false.
Outcome General(const QByteArray &line)
{
    Outcome outcome;
    ProxyLine parsed;
    // Valid JSON is not enough here. A top-level list such as [] may parse, but it is no object
    // and so counts as refused.
    if (!parsed.Parse(line) || !parsed.isObject)
        return outcome;
    outcome.ok = true;
    outcome.type = json_text(parsed.Object(), QLatin1String("type"));
    outcome.action = parsed.name;
    outcome.actionId = parsed.actionId;
    outcome.success = json_int(parsed.Object(), QLatin1String("success"), 1);
    // QJsonValue::toArray gives an empty array when the member is absent or is no list, so such a
    // line ends with no entries rather than with a failure.
    const QJsonArray list = parsed.Object().value(QLatin1String("extensions")).toArray();
    // The vector is sized first and each entry is then filled in place, so the entry at index i
    // always belongs to list element i and Difference can compare by position.
    outcome.entries.resize(size_t(list.size()));
    for (int i = 0; i < list.size(); ++i)
        outcome.entries[size_t(i)].Read(list.at(i).toObject());
    return outcome;
}

// The side under test: DirectoryLine reads the bytes itself and the result is put into the same
// Outcome shape. The header goes through the same json_text and json_int helpers as in General, so
// a difference comes from the reading and not from the conversion.
Outcome Direct(const QByteArray &line)
{
    Outcome outcome;
    DirectoryLine read;
    if (!read.Read(line))
        return outcome;
    outcome.ok = true;
    const QJsonObject header = read.Header();
    outcome.type = json_text(header, QLatin1String("type"));
    outcome.action = json_text(header, QLatin1String("action"));
    outcome.actionId = json_text(header, QLatin1String("actionid"));
    outcome.success = json_int(header, QLatin1String("success"), 1);
    // The entries can be moved out because the reader is a local that is not used again after
    // this.
    outcome.entries = std::move(read.entries);
    return outcome;
}

/// Where the two differ (empty when they agree).
QString Difference(const Outcome &general, const Outcome &direct)
{
    // QString's == treats a null and an empty text as equal, so an action id that is missing on
    // one side and empty on the other is no difference here.
    if (general.type != direct.type || general.action != direct.action || general.actionId != direct.actionId
        || general.success != direct.success)
        return QStringLiteral("header");
    // Must come before the loop, which uses the index of the general list for both vectors.
    if (general.entries.size() != direct.entries.size())
        return QStringLiteral("entry count %1 / %2").arg(general.entries.size()).arg(direct.entries.size());
    for (size_t i = 0; i < general.entries.size(); ++i) {
        const DirectoryEntry &a = general.entries[i];
        const DirectoryEntry &b = direct.entries[i];
        const bool same = a.extension == b.extension && a.name == b.name && a.protocol == b.protocol
                          && a.email == b.email && a.videoSupport == b.videoSupport && a.avatar == b.avatar
                          && a.departments == b.departments && a.mobileNumbers == b.mobileNumbers
                          && a.showInApp == b.showInApp && a.suspend == b.suspend && a.dnd == b.dnd;
        // Only the extension and the name are printed, even when another field differs; the index
        // tells which entry to look at. The four texts go into one arg call, so a percent sign
        // inside a name is not taken for a place marker.
        if (!same)
            return QStringLiteral("entry %1: \"%2\"/\"%3\" \"%4\"/\"%5\"")
                .arg(i)
                .arg(a.extension, b.extension, a.name, b.name);
    }
    return QString();
}

/// The reply around a list of entries, as the simulator writes it (sorted keys).
QByteArray Reply(const QByteArray &entries)
{
    // Sorted keys put "success" and "type" behind the list, so the reader meets the entries before
    // it can know that the line is a response. The row "header first, escaped text" covers the
    // opposite order.
    return R"({"action":"extensions","actionid":"a1","extensions":[)" + entries + R"(],"success":1,"type":"response"})";
}

// One entry with a value for each field that Difference compares. The name stands in an ordinary
// literal between the raw ones because \x escapes are not processed in a raw literal, and the line
// has to hold the real UTF-8 bytes.
const QByteArray kUsual =
    R"({"avatar":"","department":"Sales","dnd":0,"email":"demo@tavelo.test","extension":"100",)"
    R"("mobile_phones":[{"+44 7700 900100":"Mobile"}],)"
    "\"name\":\"\xC5\x81ukasz Nguy\xE1\xBB\x85n\","
    R"("protocol":"SIP",)"
    R"("show_in_app":1,"suspend":0,"videosupport":"yes"})";

} // namespace

// A table of single forms comes first, then systematic cuts, random changes and extreme nesting of
// the same kind of line. The class is declared in a .cpp, so the moc output has to be included at
// the end for Q_OBJECT to link.
class TestDirectoryLine final : public QObject
{
    Q_OBJECT

private slots:
    void sameAsGeneralPath_data();
    void sameAsGeneralPath();
    void everyCutOfALine();
    void mutatedLines();
    void deepNestingRefused();

private:
    static void Check(const QByteArray &line, bool expectRead);
};

// QCOMPARE and QVERIFY2 return from this function only, not from the test that called it, so a
// caller should have nothing left to do afterwards. For a refused line the general result is not
// looked at, since the general path may well accept what the reader leaves to it.
void TestDirectoryLine::Check(const QByteArray &line, bool expectRead)
{
    const Outcome general = General(line);
    const Outcome direct = Direct(line);
    QCOMPARE(direct.ok, expectRead);
    if (!direct.ok)
        return;
    // A line the reader takes is one the general path takes to the same fields.
    QVERIFY2(general.ok, line.left(200).constData());
    const QString difference = Difference(general, direct);
    QVERIFY2(difference.isEmpty(), qPrintable(difference + QStringLiteral(" in ") + QString::fromUtf8(line.left(300))));
}

void TestDirectoryLine::sameAsGeneralPath_data()
{
    // Each row streams its values in the order of these columns, first the bytes and then whether
    // DirectoryLine must take them. Qt runs this function before sameAsGeneralPath and calls that
    // once per row.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("read");

    // Taken: the forms a PBX writes.
    QTest::newRow("usual") << Reply(kUsual + "," + kUsual) << true;
    QTest::newRow("empty list") << Reply("") << true;
    QTest::newRow("header first, escaped text")
        << QByteArray(R"({"type":"response","action":"extensions","success":1,"extensions":[{"extension":"101",)"
                      R"("name":"Zo\u00eb O'Brien \u0141ukasz","avatar":"a\/b.png","email":"z@x.test",)"
                      R"("protocol":"pjsip","videosupport":"no","dnd":1,"show_in_app":1,"suspend":0,)"
                      R"("departments":["Sales","Support"],"mobile_phones":[]}]})")
        << true;
    QTest::newRow("every escape")
        << Reply(R"({"extension":"1","name":"q\" b\\ s\/ \b\f\n\r\t \u00e9\u00C9 \u0000 \ud83d\ude00 \u20AC"})")
        << true;
    // The last sequence, F4 8F BF BD, is U+10FFFD, close to the top of Unicode. Its counterpart is
    // the row "past U+10FFFF", where F4 90 80 80 would be U+110000.
    QTest::newRow("raw UTF-8 of 2, 3 and 4 bytes")
        << Reply("{\"extension\":\"1\",\"name\":\"\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBD\"}") << true;
    QTest::newRow("blanks between every token")
        << QByteArray(" \t{ \"type\" :\n\"response\" , \"action\"\r\n:\"extensions\",\"extensions\" : [ { \"extension\" "
                      ": \"1\" , \"dnd\" : 1 , \"departments\" : [ \"A\" , \"B\" ] , \"mobile_phones\" : [ { \"1\" : "
                      "\"M\" } , { } ] } , { } ] } \r\n")
        << true;
    QTest::newRow("missing fields") << Reply(R"({"extension":"5"},{"name":"No extension"})") << true;
    QTest::newRow("empty entry") << Reply("{}") << true;
    QTest::newRow("extra plain fields")
        << Reply(R"({"voicemail":"yes","extension":"7","priority":3,"ratio":-1.25,"zero":0,"on":true,"off":false,)"
                 R"("none":null,"pin":"1234","\u00fcber":"x","k\u00e9y":1})")
        << false;
    // The literal is split after \xBC because the following b and e are hex digits and would
    // otherwise be read as part of the escape.
    QTest::newRow("extra plain fields, plain keys")
        << Reply(R"({"voicemail":"yes","extension":"7","priority":3,"ratio":-1.25,"zero":0,"on":true,"off":false,)"
                 "\"none\":null,\"pin\":\"1234\",\"\xC3\xBC" "ber\":\"x\"}")
        << true;
    QTest::newRow("reordered fields")
        << Reply(R"({"suspend":0,"videosupport":"yes","show_in_app":1,"protocol":"sip","name":"B","extension":"9"})")
        << true;
    // The row pins no particular department. It requires both paths to settle the conflict between
    // the two members in the same way.
    QTest::newRow("department wins over list")
        << Reply(R"({"extension":"1","departments":["A","B"],"department":"C"})") << true;
    QTest::newRow("unlisted entries keep no numbers")
        << Reply(R"({"extension":"1","show_in_app":0,"mobile_phones":[{"1":"M"}],"department":"A"},)"
                 R"({"extension":"2","suspend":1,"mobile_phones":[{"2":"M"}],"departments":["B"]})")
        << true;
    // Without an "actionid" both sides give an empty text, and "success":0 must arrive as 0
    // instead of the fallback 1.
    QTest::newRow("no action id, failure") << QByteArray(R"({"type":"response","action":"extensions","success":0,"extensions":[]})") << true;
    QTest::newRow("escaped mobile number and label")
        << Reply(R"({"extension":"1","mobile_phones":[{"+1 \"555\"":"Priv\u00e9","+2":"W"}]})") << true;

    // Refused (the session parses these as any other line).
    QTest::newRow("escaped key") << Reply(R"({"ext\u0065nsion":"1"})") << false;
    QTest::newRow("lone high surrogate") << Reply(R"({"extension":"1","name":"\ud83d x"})") << false;
    QTest::newRow("lone low surrogate") << Reply(R"({"extension":"1","name":"\ude00"})") << false;
    QTest::newRow("short \\u escape") << Reply(R"({"extension":"1","name":"\u00e"})") << false;
    QTest::newRow("unknown escape") << Reply(R"({"extension":"1","name":"\x41"})") << false;
    // C0 AF would be a two-byte spelling of the slash, which UTF-8 allows only as the single byte
    // 2F.
    QTest::newRow("overlong UTF-8") << Reply("{\"extension\":\"1\",\"name\":\"\xC0\xAF\"}") << false;
    QTest::newRow("lone continuation byte") << Reply("{\"extension\":\"1\",\"name\":\"a\x80\"}") << false;
    // E2 82 are the first two bytes of the euro sign; the closing quote stands where the third
    // byte, AC, should be.
    QTest::newRow("truncated UTF-8") << Reply("{\"extension\":\"1\",\"name\":\"\xE2\x82\"}") << false;
    // ED A0 80 would decode to U+D800, a surrogate, which must not appear in UTF-8.
    QTest::newRow("UTF-8 surrogate") << Reply("{\"extension\":\"1\",\"name\":\"\xED\xA0\x80\"}") << false;
    QTest::newRow("past U+10FFFF") << Reply("{\"extension\":\"1\",\"name\":\"\xF4\x90\x80\x80\"}") << false;
    QTest::newRow("noncharacter") << Reply("{\"extension\":\"1\",\"name\":\"\xEF\xBF\xBE\"}") << false;
    QTest::newRow("control byte in text") << Reply("{\"extension\":\"1\",\"name\":\"a\tb\"}") << false;
    // JSON knows four blanks: space, tab, line feed and carriage return. A form feed passes C's
    // isspace, so a reader built on that would wrongly skip it.
    QTest::newRow("form feed between tokens") << Reply("{\"extension\":\"1\",\f\"name\":\"a\"}") << false;
    QTest::newRow("no-break space between tokens") << Reply("{\"extension\":\"1\",\xC2\xA0\"name\":\"a\"}") << false;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + Reply("") << false;
    QTest::newRow("number as text") << Reply(R"({"extension":"1","dnd":"1"})") << false;
    QTest::newRow("text as number") << Reply(R"({"extension":1})") << false;
    QTest::newRow("negative flag") << Reply(R"({"extension":"1","suspend":-1})") << false;
    QTest::newRow("fraction flag") << Reply(R"({"extension":"1","dnd":1.0})") << false;
    QTest::newRow("exponent flag") << Reply(R"({"extension":"1","dnd":1e0})") << false;
    // This value still fits a 32-bit int, yet the reader declines it for its ten digits; the next
    // row is one that does not fit.
    QTest::newRow("long flag") << Reply(R"({"extension":"1","dnd":1234567890})") << false;
    QTest::newRow("flag past an int's range") << Reply(R"({"extension":"1","dnd":38591777770})") << false;
    QTest::newRow("leading zero") << Reply(R"({"extension":"1","dnd":01})") << false;
    QTest::newRow("boolean flag") << Reply(R"({"extension":"1","show_in_app":true})") << false;
    QTest::newRow("null field") << Reply(R"({"extension":"1","avatar":null})") << false;
    QTest::newRow("nested extra object") << Reply(R"({"extension":"1","extra":{"a":1}})") << false;
    QTest::newRow("nested extra list") << Reply(R"({"extension":"1","extra":[1]})") << false;
    QTest::newRow("extra number with exponent") << Reply(R"({"extension":"1","x":1e400})") << false;
    QTest::newRow("extra number of many digits") << Reply(R"({"extension":"1","x":12345678901234567890})") << false;
    QTest::newRow("field twice") << Reply(R"({"extension":"1","name":"a","name":"b"})") << false;
    QTest::newRow("member twice")
        << QByteArray(R"({"type":"response","action":"extensions","extensions":[],"extensions":[]})") << false;
    // The key is repeated inside one object of the list. A QJsonObject can hold only one of the
    // two labels, so the reader leaves the line alone instead of choosing.
    QTest::newRow("number key twice") << Reply(R"({"extension":"1","mobile_phones":[{"1":"a","1":"b"}]})") << false;
    QTest::newRow("number label not text") << Reply(R"({"extension":"1","mobile_phones":[{"1":2}]})") << false;
    QTest::newRow("numbers not objects") << Reply(R"({"extension":"1","mobile_phones":["1"]})") << false;
    QTest::newRow("department list of numbers") << Reply(R"({"extension":"1","departments":[1]})") << false;
    QTest::newRow("entry not an object") << Reply(R"("101")") << false;
    QTest::newRow("list not a list")
        << QByteArray(R"({"type":"response","action":"extensions","extensions":{}})") << false;
    QTest::newRow("other action")
        << QByteArray(R"({"type":"response","action":"cmd_hints","extensions":[]})") << false;
    QTest::newRow("an event") << QByteArray(R"({"type":"event","action":"extensions","extensions":[]})") << false;
    QTest::newRow("no type") << QByteArray(R"({"action":"extensions","extensions":[]})") << false;
    QTest::newRow("no list") << QByteArray(R"({"type":"response","action":"extensions"})") << false;
    QTest::newRow("other member")
        << QByteArray(R"({"type":"response","action":"extensions","message":"ok","extensions":[]})") << false;
    QTest::newRow("success as text")
        << QByteArray(R"({"type":"response","action":"extensions","success":"1","extensions":[]})") << false;
    QTest::newRow("garbage after") << Reply("") + "x" << false;
    QTest::newRow("second object after") << Reply("") + "{}" << false;
    QTest::newRow("missing comma") << Reply(R"({"extension":"1" "name":"a"})") << false;
    QTest::newRow("trailing comma in entry") << Reply(R"({"extension":"1",})") << false;
    QTest::newRow("trailing comma in list") << Reply(R"({"extension":"1"},)") << false;
    QTest::newRow("missing colon") << Reply(R"({"extension" "1"})") << false;
    QTest::newRow("single quotes") << Reply(R"({'extension':'1'})") << false;
    QTest::newRow("not JSON") << QByteArray("extensions") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("a list") << QByteArray("[]") << false;
}

void TestDirectoryLine::sameAsGeneralPath()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, read);
    Check(line, read);
}

void TestDirectoryLine::everyCutOfALine()
{
    // A line cut anywhere is refused by both paths (the whole line was taken).
    const QByteArray line = Reply(kUsual + ",{\"extension\":\"2\",\"name\":\"\\u00e9\\ud83d\\ude00\",\"dnd\":12}");
    // Shows that the uncut line is acceptable; otherwise each cut below could be refused for a
    // reason that has nothing to do with its length.
    QVERIFY(Direct(line).ok);
    // Runs from the empty line to the line without its last byte. This works because the reply
    // ends in its closing brace; with a newline behind it, the longest cut would still be a
    // complete object.
    for (int length = 0; length < line.size(); ++length) {
        const QByteArray cut = line.left(length);
        QVERIFY2(!Direct(cut).ok, cut.constData());
        QVERIFY2(!General(cut).ok, cut.constData());
    }
}

void TestDirectoryLine::mutatedLines()
{
    // Random bytes changed, dropped or repeated in a usual line: whatever the
    // reader takes, the general path takes to the same fields.
    const QByteArray base = Reply(kUsual + ",{\"extension\":\"2\",\"name\":\"\\u00e9 \\\" x\",\"dnd\":12,\"x\":-0.5}");
    // Mostly structural characters, digits and number signs, plus whole and stray UTF-8 bytes, so
    // that changes land where the reader has to decide something.
    const char alphabet[] = "{}[]\",:\\ 0123456789-.eEtfnu\xC3\xA9\x80\xFF\t\nabc";
    // The fixed seed gives the same 20000 lines on each run, so a failure can be repeated.
    QRandomGenerator random(20261229);
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray line = base;
        const int changes = 1 + random.bounded(3);
        for (int c = 0; c < changes; ++c) {
            // bounded needs a positive bound. Three changes drop at most nine bytes together, far
            // fewer than the line has, so it cannot become empty.
            const int at = random.bounded(line.size());
            switch (random.bounded(3)) {
            case 0:
                // The upper bound is exclusive and one is taken off the array size, which keeps
                // the literal's terminating NUL out of the choice.
                line[at] = alphabet[random.bounded(int(sizeof(alphabet)) - 1)];
                break;
            case 1:
                line.remove(at, 1 + random.bounded(3));
                break;
            default:
                // Copies one to four bytes and puts them in front of themselves, which produces
                // doubled quotes, commas, braces or whole short tokens. Near the end, mid returns
                // just what is left.
                line.insert(at, line.mid(at, 1 + random.bounded(4)));
                break;
            }
        }
        const Outcome direct = Direct(line);
        if (!direct.ok)
            continue;
        // Counted so that the test cannot pass without comparing anything, as it would if the
        // reader refused each changed line.
        ++taken;
        const Outcome general = General(line);
        QVERIFY2(general.ok, line.constData());
        const QString difference = Difference(general, direct);
        QVERIFY2(difference.isEmpty(), qPrintable(difference + QStringLiteral(" in ") + QString::fromUtf8(line)));
    }
    // Some changes keep a valid line (a changed letter of a text, say).
    QVERIFY(taken > 0);
}

void TestDirectoryLine::deepNestingRefused()
{
    // Nesting where a plain value or an entry belongs is refused at once.
    const QByteArray deep(200000, '[');
    QVERIFY(!Direct(R"({"type":"response","action":"extensions","extensions":[)" + deep).ok);
    QVERIFY(!Direct(Reply(R"({"extension":"1","x":)" + deep + "}")).ok);
    // The first bracket is a valid start for this field; the second stands where an object with
    // numbers is expected and must end the reading.
    QVERIFY(!Direct(Reply(R"({"extension":"1","mobile_phones":)" + deep + "}")).ok);
}

TAVELO_TEST_MAIN(TestDirectoryLine)
#include "tst_directoryline.moc"
