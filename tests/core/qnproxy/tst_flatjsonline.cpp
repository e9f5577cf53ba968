/*
 * Checks that a line read through ProxyLine looks the same to the session whether FlatJsonLine
 * took it from its bytes or the general parser read it. GeneralParse builds the reference with
 * QJsonDocument, and Difference compares it with ProxyLine's status, name, action id, single
 * values, object and map, returning a text that is empty when they agree. A table fixes which
 * forms FlatJsonLine takes, random changes to a few usual lines search for disagreements, and a
 * last test covers a line that is too long for the reader. FlatJsonLine is asked directly where
 * the chosen path matters, since ProxyLine's answers are meant not to show it.
 */
#include "core/base/json.h"
#include "core/base/jsonrepeatedkeys.h"
#include "core/qnproxy/flatjsonline.h"
#include "core/qnproxy/proxyline.h"
#include "tests/kit/testmain.h"

// Qt
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>

namespace {

/// The general parse of a line, as the session parsed every line before
/// short ones were read from their bytes.
bool GeneralParse(const QByteArray &bytes, QJsonObject *object, bool *isObject)
{
    // Has to look at the raw bytes, because a QJsonObject holds one value per key and no longer
    // shows that a key was repeated.
    if (HasRepeatedContainerKey(bytes))
        return false;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A second attempt for lines with bad bytes: fromUtf8 turns them into U+FFFD, so "1\xFF1" is
    // parsed as 1, the replacement character and 1. The call overwrites error, so the check below
    // judges whichever parse ran last.
    if (error.error == QJsonParseError::IllegalUTF8String)
        document = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return false;
    *object = document.object();
    *isObject = document.isObject();
    // True means valid JSON, not an object: a top-level list arrives here with isObject false and
    // an empty object. The two results are written only on this path.
    return true;
}

// The last two keys occur in no row of the table, so they ask for the answer given when a key is
// absent.
const char *const kKeys[] = {"type", "event", "action", "actionid", "extension", "hint", "state", "missing", ""};

/// Where the session's reading of the line differs from the general parse
/// (empty when it does not).
QString Difference(const QByteArray &line)
{
    QJsonObject object;
    bool isObject = false;
    const bool ok = GeneralParse(line, &object, &isObject);
    ProxyLine parsed;
    // The message reports what ProxyLine answered, which is the opposite of the reference. When
    // both refuse the line there are no values to compare.
    if (parsed.Parse(line) != ok)
        return QStringLiteral("parsed: %1").arg(!ok);
    if (!ok)
        return QString();
    if (parsed.isObject != isObject)
        return QStringLiteral("object");
    // Anything but a response counts as an event, a line without a type included. The choice
    // decides which member supplies the name and whether an action id is expected at all.
    const bool event = json_text(object, QLatin1String("type")) != QLatin1String("response");
    if (parsed.event != event)
        return QStringLiteral("event");
    if (parsed.name != json_text(object, QLatin1String(event ? "event" : "action")))
        return QStringLiteral("name: ") + parsed.name;
    if (parsed.actionId != (event ? QString() : json_text(object, QLatin1String("actionid"))))
        return QStringLiteral("actionid: ") + parsed.actionId;
    for (const char *key : kKeys) {
        const QLatin1String name(key);
        const QString text = parsed.Text(name);
        const QString expected = json_text(object, name);
        // The extra isNull test is needed because QString's == does not tell a null text from an
        // empty one, while a caller may tell a missing member from an empty one.
        if (text != expected || text.isNull() != expected.isNull())
            return QStringLiteral("text of \"%1\": \"%2\"").arg(name, text);
        // Asking a second time with -7 exposes a reader that returns its own default instead of
        // the caller's, or that falls back where the line does hold a number.
        if (parsed.Integer(name) != json_int(object, name) || parsed.Integer(name, -7) != json_int(object, name, -7))
            return QStringLiteral("integer of \"%1\": %2").arg(name).arg(parsed.Integer(name));
    }
    if (parsed.Object() != object)
        return QStringLiteral("parsed object");
    if (parsed.Map() != json_map(object))
        return QStringLiteral("variant map");
    return QString();
}

} // namespace

class TestFlatJsonLine final : public QObject
{
    Q_OBJECT

private slots:
    void sameAsGeneralParse_data();
    void sameAsGeneralParse();
    void mutatedLinesAsGeneralParse();
    void longLineLeftToGeneralParse();
};

void TestFlatJsonLine::sameAsGeneralParse_data()
{
    // `flat`: whether the line is read from its bytes (otherwise the general
    // parser reads it); either way the session must see what it saw before.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("flat");

    // Each literal is converted to a QByteArray up to its first NUL, so a row that needs a NUL
    // inside the line must build the QByteArray with an explicit length.
    const auto row = [](const char *name, const QByteArray &line, bool flat) {
        QTest::newRow(name) << line << flat;
    };
    row("usual", R"({"type":"event","event":"extension_hint","extension":"101","hint":1})", true);
    row("usual, other state", R"({"type":"event","event":"extension_hint","extension":"2050","hint":16})", true);
    row("negative state", R"({"type":"event","event":"extension_hint","extension":"101","hint":-1})", true);
    row("state zero", R"({"type":"event","event":"extension_hint","extension":"101","hint":0})", true);
    row("reordered", R"({"hint":8,"extension":"101","event":"extension_hint","type":"event"})", true);
    row("blanks", " {\t\"type\" : \"event\" ,\r\n \"event\":\"extension_hint\", \"extension\" :\"101\",\"hint\": 2 }\n",
        true);
    row("reply", R"({"type":"response","action":"cmd_ext_hint","actionid":"a-17","ext":"101","hint":1})", true);
    row("empty object", "{}", true);
    row("empty texts", R"({"type":"","event":"","extension":"","hint":1})", true);
    row("missing extension", R"({"type":"event","event":"extension_hint","hint":1})", true);
    row("missing state", R"({"type":"event","event":"extension_hint","extension":"101"})", true);
    row("missing type", R"({"event":"extension_hint","extension":"101","hint":1})", true);
    // Nine digits are the most the reader takes. 999999999 is below the 32-bit limit of
    // 2147483647, so no number it accepts can overflow an int; the row "ten digits" is the first
    // value past that limit.
    row("nine digits", R"({"event":"extension_hint","extension":"101","hint":-999999999})", true);
    // Taken; a value of the other kind than the one asked for is read from the object.
    row("extension as a number", R"({"type":"event","event":"extension_hint","extension":101,"hint":1})", true);
    row("state as a text", R"({"type":"event","event":"extension_hint","extension":"101","hint":"2"})", true);
    row("type as a number", R"({"type":1,"event":"extension_hint","extension":"101","hint":1})", true);
    // Declined: read by the general parser.
    row("escaped extension", R"({"type":"event","event":"extension_hint","extension":"1\u00301","hint":1})", false);
    row("escaped key", R"({"type":"event","event":"extension_hint","ext\u0065nsion":"101","hint":1})", false);
    row("escaped quote", R"({"type":"event","event":"extension_hint","extension":"1\"1","hint":1})", false);
    row("unicode extension",
        "{\"type\":\"event\",\"event\":\"extension_hint\",\"extension\":\"Zo\xC3\xAB\",\"hint\":1}", false);
    row("unicode key", "{\"type\":\"event\",\"event\":\"extension_hint\",\"cl\xC3\xA9\":\"x\",\"hint\":1}", false);
    // The literal is split after \xFF because the digit 1 would otherwise continue the hex escape;
    // the control byte row does the same.
    row("not UTF-8", "{\"type\":\"event\",\"event\":\"extension_hint\",\"extension\":\"1\xFF" "1\",\"hint\":1}", false);
    row("control byte", "{\"type\":\"event\",\"event\":\"extension_hint\",\"extension\":\"1\x01" "1\",\"hint\":1}",
        false);
    row("fraction", R"({"type":"event","event":"extension_hint","extension":"101","hint":1.5})", false);
    row("exponent", R"({"type":"event","event":"extension_hint","extension":"101","hint":1e2})", false);
    row("ten digits", R"({"type":"event","event":"extension_hint","extension":"101","hint":2147483648})", false);
    row("leading zero", R"({"type":"event","event":"extension_hint","extension":"101","hint":01})", false);
    // Valid JSON, unlike the leading zero and the lone minus around it. A declined line is
    // therefore not always a refused one, and Difference must hold for both kinds.
    row("minus zero", R"({"type":"event","event":"extension_hint","extension":"101","hint":-0})", false);
    row("lone minus", R"({"type":"event","event":"extension_hint","extension":"101","hint":-})", false);
    row("true", R"({"type":"event","event":"extension_hint","extension":"101","hint":true})", false);
    row("null", R"({"type":"event","event":"extension_hint","extension":null,"hint":1})", false);
    row("nested", R"({"type":"event","event":"extension_hint","extension":"101","hint":1,"data":{"a":1}})", false);
    row("list", R"({"type":"event","event":"extension_hint","extension":["101"],"hint":1})", false);
    row("repeated key", R"({"type":"event","event":"extension_hint","extension":"101","extension":"102","hint":1})",
        false);
    row("repeated state", R"({"type":"event","event":"extension_hint","extension":"101","hint":1,"hint":0})", false);
    row("truncated", R"({"type":"event","event":"extension_hint","extension":"101","hi)", false);
    row("truncated after a value", R"({"type":"event","event":"extension_hint","extension":"101")", false);
    row("truncated text", R"({"type":"event","event":"extens)", false);
    row("garbage after", R"({"type":"event","event":"extension_hint","extension":"101","hint":1} x)", false);
    row("two objects", R"({"type":"event"}{"type":"event"})", false);
    row("trailing comma", R"({"type":"event","event":"extension_hint","extension":"101","hint":1,})", false);
    row("missing colon", R"({"type":"event","event" "extension_hint"})", false);
    row("missing comma", R"({"type":"event" "event":"extension_hint"})", false);
    row("unquoted key", R"({type:"event"})", false);
    row("single quotes", R"({'type':'event'})", false);
    row("top-level list", R"([{"type":"event"}])", false);
    row("top-level text", R"("event")", false);
    row("empty line", "", false);
    row("blank line", "  \n", false);
    row("byte order mark", "\xEF\xBB\xBF{\"type\":\"event\"}", false);
    // Builds {"k0":0,"k1":1,...} with one member more than the limit; the condition on i leaves
    // out the comma before the first. The row after it stops exactly at the limit, so the pair
    // pins the bound from both sides.
    QByteArray many = "{";
    for (int i = 0; i < FlatJsonLine::kMaxMembers + 1; ++i)
        many += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    row("too many members", many + "}", false);
    QByteArray most = "{";
    for (int i = 0; i < FlatJsonLine::kMaxMembers; ++i)
        most += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":\"v" + QByteArray::number(i) + "\"";
    row("most members", most + "}", true);
}

void TestFlatJsonLine::sameAsGeneralParse()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, flat);

    FlatJsonLine reader;
    // Without this check a reader that declined everything would still pass, because the general
    // parser would give the right values.
    QCOMPARE(reader.Read(line), flat);

    QJsonObject object;
    bool isObject = false;
    const bool ok = GeneralParse(line, &object, &isObject);
    if (flat)
        QVERIFY(ok && isObject);

    QCOMPARE(Difference(line), QString());
}

void TestFlatJsonLine::mutatedLinesAsGeneralParse()
{
    // Usual lines with bytes changed, inserted, dropped or cut off, many of
    // them near the reader's edges (quotes, escapes, digits, blanks, bytes
    // that are not ASCII): the session reads each as the general parse does.
    const QByteArray seeds[] = {
        R"({"type":"event","event":"extension_hint","extension":"101","hint":1})",
        R"({"type":"response","action":"cmd_ext_hint","actionid":"a-1","ext":"101","hint":16})",
        R"( { "hint" : -1 , "extension" : "2050" , "event" : "extension_hint" } )",
    };
    // Kept as a char array so that sizeof gives its length; the index drawn below leaves out the
    // terminating NUL.
    static const char interesting[] = "\"\\{}[],:- \t\r\n0123456789.eE+tfnu\x7f\x80\xc3\xa9\xff\x01";
    QRandomGenerator random(20261229);
    int flat = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray line = seeds[random.bounded(int(sizeof(seeds) / sizeof(seeds[0])))];
        const int changes = 1 + random.bounded(3);
        // The emptiness test matters because a cut at position 0 leaves nothing, and there is then
        // no valid position to draw for the next change.
        for (int change = 0; change < changes && !line.isEmpty(); ++change) {
            const int at = random.bounded(line.size());
            const char byte = interesting[random.bounded(int(sizeof(interesting)) - 1)];
            switch (random.bounded(4)) {
            case 0:
                line[at] = byte;
                break;
            case 1:
                line.insert(at, byte);
                break;
            case 2:
                line.remove(at, 1);
                break;
            default:
                line.truncate(at);
                break;
            }
        }
        // A new reader for each line, so nothing can carry over from the one before. The count is
        // checked after the loop: more than 1000 of the 20000 lines must have been taken from
        // their bytes.
        flat += FlatJsonLine().Read(line) ? 1 : 0;
        const QString difference = Difference(line);
        if (!difference.isEmpty()) {
            // Percent-encoding makes control and non-ASCII bytes visible while the listed JSON
            // characters stay readable. Both texts are filled in by a single arg call, as a
            // sequence like %09 in the line would be taken for a place marker by a second one.
            const QString shown = QString::fromLatin1(line.toPercentEncoding(" {}\":,[]"));
            QFAIL(qPrintable(QStringLiteral("%1 for %2").arg(difference, shown)));
        }
    }
    // The mutations reach the reader's own path, not only the general one.
    QVERIFY2(flat > 1000, qPrintable(QString::number(flat)));
}

void TestFlatJsonLine::longLineLeftToGeneralParse()
{
    // A line past the reader's bound, of the flat form otherwise.
    const QByteArray padding(FlatJsonLine::kMaxBytes, 'x');
    const QByteArray line = R"({"type":"event","event":"extension_hint","extension":"101","hint":1,"pad":")" + padding
                            + "\"}";
    FlatJsonLine reader;
    QVERIFY(!reader.Read(line));
    ProxyLine parsed;
    QVERIFY(parsed.Parse(line));
    QCOMPARE(parsed.name, QStringLiteral("extension_hint"));
    QCOMPARE(parsed.Text(QLatin1String("extension")), QStringLiteral("101"));
    QCOMPARE(parsed.Integer(QLatin1String("hint")), 1);
    QCOMPARE(parsed.Object().value(QStringLiteral("pad")).toString(), QString::fromLatin1(padding));
}

TAVELO_TEST_MAIN(TestFlatJsonLine)
#include "tst_flatjsonline.moc"
