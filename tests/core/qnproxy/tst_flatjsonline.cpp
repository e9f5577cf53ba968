#include "core/base/json.h"
#include "core/base/jsonrepeatedkeys.h"
#include "core/qnproxy/flatjsonline.h"
#include "core/qnproxy/proxyline.h"
#include "tests/kit/testmain.h"

// Qt
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

/// The general parse of a line, as the session parsed every line before
/// short ones were read from their bytes.
bool GeneralParse(const QByteArray &bytes, QJsonObject *object, bool *isObject)
{
    if (HasRepeatedContainerKey(bytes))
        return false;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::IllegalUTF8String)
        document = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return false;
    *object = document.object();
    *isObject = document.isObject();
    return true;
}

const char *const kKeys[] = {"type", "event", "action", "actionid", "extension", "hint", "state", "missing", ""};

} // namespace

class TestFlatJsonLine final : public QObject
{
    Q_OBJECT

private slots:
    void sameAsGeneralParse_data();
    void sameAsGeneralParse();
    void longLineLeftToGeneralParse();
};

void TestFlatJsonLine::sameAsGeneralParse_data()
{
    // `flat`: whether the line is read from its bytes (otherwise the general
    // parser reads it); either way the session must see what it saw before.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("flat");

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
    row("nine digits", R"({"event":"extension_hint","extension":"101","hint":-999999999})", true);
    // Declined: read by the general parser.
    row("extension as a number", R"({"type":"event","event":"extension_hint","extension":101,"hint":1})", true);
    row("state as a text", R"({"type":"event","event":"extension_hint","extension":"101","hint":"2"})", true);
    row("escaped extension", R"({"type":"event","event":"extension_hint","extension":"1\u00301","hint":1})", false);
    row("escaped key", R"({"type":"event","event":"extension_hint","ext\u0065nsion":"101","hint":1})", false);
    row("escaped quote", R"({"type":"event","event":"extension_hint","extension":"1\"1","hint":1})", false);
    row("unicode extension", "{\"type\":\"event\",\"event\":\"extension_hint\",\"extension\":\"Zo\xC3\xAB\",\"hint\":1}",
        false);
    row("unicode key", "{\"type\":\"event\",\"event\":\"extension_hint\",\"cl\xC3\xA9\":\"x\",\"hint\":1}", false);
    row("not UTF-8", "{\"type\":\"event\",\"event\":\"extension_hint\",\"extension\":\"1\xFF" "1\",\"hint\":1}", false);
    row("control byte", "{\"type\":\"event\",\"event\":\"extension_hint\",\"extension\":\"1\x01" "1\",\"hint\":1}", false);
    row("fraction", R"({"type":"event","event":"extension_hint","extension":"101","hint":1.5})", false);
    row("exponent", R"({"type":"event","event":"extension_hint","extension":"101","hint":1e2})", false);
    row("ten digits", R"({"type":"event","event":"extension_hint","extension":"101","hint":2147483648})", false);
    row("leading zero", R"({"type":"event","event":"extension_hint","extension":"101","hint":01})", false);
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
    QCOMPARE(reader.Read(line), flat);

    QJsonObject object;
    bool isObject = false;
    const bool ok = GeneralParse(line, &object, &isObject);
    if (flat)
        QVERIFY(ok && isObject);

    ProxyLine parsed;
    QCOMPARE(parsed.Parse(line), ok);
    if (!ok)
        return;
    QCOMPARE(parsed.isObject, isObject);
    // The header fields, and the values the dispatch reads, as from the object.
    const QString type = json_text(object, QLatin1String("type"));
    const bool event = type != QLatin1String("response");
    QCOMPARE(parsed.event, event);
    QCOMPARE(parsed.name, json_text(object, QLatin1String(event ? "event" : "action")));
    QCOMPARE(parsed.actionId, event ? QString() : json_text(object, QLatin1String("actionid")));
    for (const char *key : kKeys) {
        const QString text = parsed.Text(QLatin1String(key));
        const QString expected = json_text(object, QLatin1String(key));
        QCOMPARE(text, expected);
        QCOMPARE(text.isNull(), expected.isNull());
        QCOMPARE(parsed.Integer(QLatin1String(key)), json_int(object, QLatin1String(key)));
        QCOMPARE(parsed.Integer(QLatin1String(key), -7), json_int(object, QLatin1String(key), -7));
    }
    QCOMPARE(parsed.Object(), object);
    QCOMPARE(parsed.Map(), json_map(object));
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
