/*
 * Checks that ProxyLine reads a JSON line as QJsonDocument does, above all when ParseSliced takes
 * a long line apart and parses it in pieces. Writer produces random JSON from a seed, Directory()
 * wraps it as a reply with 6,000 entries, and WholeParse gives the reference result. ParseSliced
 * may decline a line, but Parse must then still accept, refuse and return what the reference does.
 * Short lines, the header fields and the counting of values have tests of their own.
 */
#include "core/base/jsonrepeatedkeys.h"
#include "core/qnproxy/proxyline.h"
#include "tests/kit/testmain.h"

// Qt
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>

namespace {

/// Writes JSON text of random values, with the forms that could mislead a
/// cut: brackets, commas and "},{" inside strings, escapes, nested lists of
/// objects, and blanks between the tokens.
class Writer final
{
public:
    // The seed fixes the text that is written, so a failing line can be produced again.
    explicit Writer(quint32 seed, bool blanks)
        : m_random(seed)
        , m_blanks(blanks)
    {
    }

    QByteArray Blank()
    {
        if (!m_blanks)
            return QByteArray();
        static const char *const blanks[] = {"", " ", "  ", "\t", " \t "};
        return blanks[m_random.bounded(5)];
    }

    QByteArray String()
    {
        // The entries are already in JSON's escaped form and go between the quotes unchanged.
        // "},{\\\"x\\\":1}" reaches the parser as a string that looks like the border between two
        // objects.
        static const char *const strings[] = {
            "plain", "", "a},{b", "},{\\\"x\\\":1}", "quote \\\" inside", "back\\\\slash\\\\", "\\u00e9 escaped",
            "brackets [ ] { } ]]", "comma, colon: ,", "Zo\xC3\xAB \xC5\x81ukasz", "\\ud83d\\ude00 and \xF0\x9F\x98\x80",
            "tab\\tnew\\nline", "\\\\\\\"", "[{\\\"k\\\":[1,2]},{}]"};
        return '"' + QByteArray(strings[m_random.bounded(int(sizeof(strings) / sizeof(strings[0])))]) + '"';
    }

    QByteArray Number()
    {
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so a detour through
        // double would show.
        static const char *const numbers[] = {"0", "-1", "42", "12345678901234", "1.5e-3", "-0.25", "3E5", "9007199254740993"};
        return numbers[m_random.bounded(int(sizeof(numbers) / sizeof(numbers[0])))];
    }

    QByteArray Scalar()
    {
        // The values 4 and 5 both fall to the default, so a third of the scalars are strings.
        switch (m_random.bounded(6)) {
        case 0:
            return Number();
        case 1:
            return "true";
        case 2:
            return "false";
        case 3:
            return "null";
        default:
            return String();
        }
    }

    /// An object like a directory entry: texts, numbers, a list of objects
    /// (the mobile numbers), a list of lists.
    QByteArray Entry(int index)
    {
        QByteArray entry = "{" + Blank() + "\"extension\"" + Blank() + ":" + Blank() + '"' + QByteArray::number(index)
                           + '"';
        // Three to eight fields follow the extension. Two of the five choices below nest lists and
        // objects, so that closing brackets also occur at depths where the outer list must not be
        // cut.
        const int fields = 3 + m_random.bounded(6);
        for (int field = 0; field < fields; ++field) {
            entry += "," + Blank() + "\"k" + QByteArray::number(field) + "\"" + Blank() + ":" + Blank();
            switch (m_random.bounded(5)) {
            case 0: {
                entry += "[";
                const int numbers = m_random.bounded(4);
                for (int n = 0; n < numbers; ++n)
                    entry += QByteArray(n ? "," : "") + Blank() + "{" + String() + ":" + String() + "}" + Blank();
                entry += "]";
                break;
            }
            case 1:
                entry += "[[" + Scalar() + "," + Blank() + Scalar() + "],[]," + Blank() + "{}]";
                break;
            default:
                entry += Scalar();
                break;
            }
        }
        return entry + Blank() + "}";
    }

    QByteArray List(int count, int kind)
    {
        QByteArray list = "[" + Blank();
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                list += Blank() + "," + Blank();
            list += kind == 0 ? Entry(i) : kind == 1 ? String() : Number();
        }
        return list + Blank() + "]";
    }

private:
    QRandomGenerator m_random;
    bool m_blanks = false;
};

/// What Parse gives for a line parsed whole.
bool WholeParse(const QByteArray &bytes, QJsonObject *object)
{
    // A key repeated with a list or an object among its values is refused, as
    // json_parse refuses it.
    if (HasRepeatedContainerKey(bytes))
        return false;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Bytes that are not UTF-8 do not refuse the line: fromUtf8 puts replacement characters in
    // their place, and the text is parsed a second time.
    if (error.error == QJsonParseError::IllegalUTF8String)
        document = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8(), &error);
    // A list at the top passes here as well; document.object() is then an empty object, and Parse
    // has to give the same.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return false;
    *object = document.object();
    return true;
}

/// A directory reply of about a megabyte.
QByteArray Directory(quint32 seed = 1, bool blanks = false)
{
    Writer writer(seed, blanks);
    return R"({"type":"response","action":"extensions","success":1,"extensions":)" + writer.List(6000, 0) + "}";
}

} // namespace

class TestProxyLine final : public QObject
{
    Q_OBJECT

private slots:
    void slicedEqualsWholeParse_data();
    void slicedEqualsWholeParse();
    void slicedRefusesWhatWholeParseRefuses_data();
    void slicedRefusesWhatWholeParseRefuses();
    void headerFields();
    void shortLinesAsWholeParse_data();
    void shortLinesAsWholeParse();
    void countValues_data();
    void countValues();
};

void TestProxyLine::slicedEqualsWholeParse_data()
{
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("directory") << Directory();
    QTest::newRow("directory with blanks") << Directory(7, true);
    Writer writer(3, true);
    QTest::newRow("list between other keys")
        << "{ \"a\" : [1, {\"b\":[2]}] , \"type\":\"response\", \"hints\":{\"100\":1,\"101\":[3,{}]}, \"big\" : "
               + writer.List(5000, 0) + " , \"small\":[" + writer.Entry(1) + "], \"z\":null }";
    QTest::newRow("list of texts") << "{\"texts\":" + writer.List(60000, 1) + "}";
    // Two lists that are both long, the second with twice as many entries.
    QTest::newRow("second list larger")
        << "{\"first\":" + writer.List(2500, 0) + ",\"second\":" + writer.List(5000, 0) + "}";
    QTest::newRow("key not ASCII") << "{\"cl\xC3\xA9\":" + writer.List(5000, 0) + "}";
}

void TestProxyLine::slicedEqualsWholeParse()
{
    QFETCH(QByteArray, line);
    // Guards the rows themselves: a generator that wrote less would leave the slicing of long
    // lines untested.
    QVERIFY(line.size() > 512 * 1024);
    QJsonObject whole;
    QVERIFY(WholeParse(line, &whole));

    QJsonObject sliced;
    // ParseSliced has to accept these lines; declining, which the refusal test allows, would be a
    // failure here.
    QVERIFY(ProxyLine::ParseSliced(line, &sliced));
    QCOMPARE(sliced, whole);

    ProxyLine parsed;
    QVERIFY(parsed.Parse(line));
    QCOMPARE(parsed.Object(), whole);
}

void TestProxyLine::slicedRefusesWhatWholeParseRefuses_data()
{
    QTest::addColumn<QByteArray>("line");

    const QByteArray directory = Directory(11);
    // The directory is written without blanks, so this text matches exactly and middle is the
    // offset of the brace that opens entry 3000. The edits below are counted from it.
    const int middle = directory.indexOf("{\"extension\":\"3000\"");
    QVERIFY(middle > 0);
    QByteArray broken = directory;
    // The text searched for above is 19 bytes long and a comma follows it, so the search begins at
    // the next key and replaces the colon behind "k0".
    broken[broken.indexOf(':', middle + 20)] = ';';
    QTest::newRow("syntax error in the middle") << broken;
    QTest::newRow("cut short") << directory.left(directory.size() - 2);
    QTest::newRow("garbage after the object") << directory + " x";
    QTest::newRow("comma before the end") << directory.left(directory.size() - 2) + ",]}";
    QByteArray leading = directory;
    // "extensions":[ is 14 bytes long, so the comma lands directly behind the opening bracket.
    leading.insert(leading.indexOf("\"extensions\":[") + 14, ',');
    QTest::newRow("comma after the start") << leading;
    QByteArray twice = directory;
    // The byte before middle is the comma between two entries; a second one is put next to it.
    twice.insert(middle - 1, ',');
    QTest::newRow("comma twice") << twice;
    QByteArray invalidUtf8 = directory;
    // Three bytes in is behind the quote and "pl", so the bad bytes are inside a string.
    invalidUtf8.insert(invalidUtf8.indexOf("\"plain\"", middle) + 3, "\xFF\xFE");
    QTest::newRow("bytes that are not UTF-8") << invalidUtf8;
    QTest::newRow("key twice") << directory.left(directory.size() - 1) + ",\"extensions\":[]}";
    QTest::newRow("key twice, list last")
        << "{\"extensions\":[]," + directory.mid(1);
    QTest::newRow("list at the top") << directory.mid(directory.indexOf("\"extensions\":[") + 13).chopped(1);
    QByteArray open = directory;
    open[open.indexOf("}", middle)] = ' ';
    QTest::newRow("object not closed") << open;
    QByteArray unquoted = directory;
    // middle + 2 is already inside the key, so the quote found is the one that closes "extension".
    unquoted[unquoted.indexOf('"', middle + 2)] = ' ';
    QTest::newRow("string not closed") << unquoted;
    // Numbers would lose digits on their way from a part into the whole list.
    QTest::newRow("list of numbers") << "{\"numbers\":" + Writer(5, false).List(80000, 2) + ",\"after\":\"x\"}";
    QTest::newRow("escaped key") << "{\"ext\\u0065nsions\":" + directory.mid(directory.indexOf('[', middle - 50));
}

void TestProxyLine::slicedRefusesWhatWholeParseRefuses()
{
    QFETCH(QByteArray, line);
    QJsonObject whole;
    // The rows do not say what to expect; the reference decides. Some are accepted, such as the
    // list at the top.
    const bool wholeOk = WholeParse(line, &whole);

    // A sliced parse either declines or gives what the whole parse gives.
    QJsonObject sliced;
    if (ProxyLine::ParseSliced(line, &sliced)) {
        QVERIFY(wholeOk);
        QCOMPARE(sliced, whole);
    }
    ProxyLine parsed;
    QCOMPARE(parsed.Parse(line), wholeOk);
    if (wholeOk)
        QCOMPARE(parsed.Object(), whole);
}

void TestProxyLine::headerFields()
{
    ProxyLine parsed;
    QVERIFY(parsed.Parse(Directory()));
    QVERIFY(!parsed.event);
    QCOMPARE(parsed.name, QStringLiteral("extensions"));
    QVERIFY(parsed.actionId.isEmpty());
    QCOMPARE(parsed.Object().value(QStringLiteral("extensions")).toArray().size(), 6000);
    // The same object parses a second line, so event and name must be replaced by those of the new
    // line.
    QVERIFY(parsed.Parse(R"({"type":"event","event":"extension_hint","extension":"100","hint":1})"));
    QVERIFY(parsed.event);
    QCOMPARE(parsed.name, QStringLiteral("extension_hint"));
}

void TestProxyLine::countValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<int>("count");

    // The expected counts are the characters [ { , and : outside strings: "[0,0,0]" has one
    // bracket and two commas, which makes 3, the number of its elements.
    QTest::newRow("elements") << QByteArray("[0,0,0]") << 100 << 3;
    QTest::newRow("members, separators inside strings not counted")
        << QByteArray(R"({"a":"x,y:[{","b":[1]})") << 100 << 5;
    QTest::newRow("an escaped quote does not end the string")
        << QByteArray(R"(["\",[{:", 1])") << 100 << 2;
    QTest::newRow("an escaped backslash does") << QByteArray(R"(["\\",[1]])") << 100 << 3;
    QTest::newRow("unended string") << QByteArray(R"([1,"2,3,4)") << 100 << 2;
    // Counting ends with the first value past the bound, so a bound of 2 gives 3 and the rest is
    // not read.
    QTest::newRow("stops once past the bound") << QByteArray("[0,0,0,0,0,0]") << 2 << 3;
    QTest::newRow("no JSON at all") << QByteArray(",,:{") << 100 << 4;
}

void TestProxyLine::countValues()
{
    QFETCH(QByteArray, text);
    QFETCH(int, stopAfter);
    QFETCH(int, count);
    QCOMPARE(ProxyLine::CountValues(text, stopAfter), qint64(count));
}

void TestProxyLine::shortLinesAsWholeParse_data()
{
    // Event-sized lines, with and without nested values: Parse takes and
    // refuses what the whole parse does (a key repeated with a list or an
    // object among its values is refused; brackets in texts are no values).
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::newRow("flat") << QByteArray(R"({"type":"event","event":"extension_hint","extension":"101","hint":1})") << true;
    QTest::newRow("flat, repeated scalar") << QByteArray(R"({"event":"a","event":"b"})") << true;
    QTest::newRow("brackets in texts") << QByteArray(R"({"a":"{[","a":"]}"})") << true;
    QTest::newRow("repeated list") << QByteArray(R"({"a":[1],"a":2})") << false;
    QTest::newRow("repeated object") << QByteArray(R"({"a":1,"a":{}})") << false;
    // The repeated key is one level down, so looking at the outer keys alone would miss it.
    QTest::newRow("nested, repeated inside") << QByteArray(R"({"x":{"a":[],"a":[]}})") << false;
    QTest::newRow("nested, no repeat") << QByteArray(R"({"x":{"a":[],"b":[]}})") << true;
    QTest::newRow("top-level list") << QByteArray(R"([1,2])") << true;
    QTest::newRow("no JSON") << QByteArray("{\"a\":") << false;
}

void TestProxyLine::shortLinesAsWholeParse()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QJsonObject whole;
    // The reference is held to the expected outcome too, so that both cannot be wrong in the same
    // way unnoticed.
    QCOMPARE(WholeParse(line, &whole), ok);
    ProxyLine parsed;
    QCOMPARE(parsed.Parse(line), ok);
    if (ok)
        QCOMPARE(parsed.Object(), whole);
}

TAVELO_TEST_MAIN(TestProxyLine)
#include "tst_proxyline.moc"
