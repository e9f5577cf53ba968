/*
 * Fixes the exact bytes json_serialize writes and the values and errors json_parse gives,
 * including its refusal of objects in which a repeated key involves an array or object. The last
 * case parses the same text with QJsonDocument as well and expects json_map, json_variant,
 * json_text and json_int to agree with json_parse. The cases share no state; the data functions
 * supply the rows, and the slots of the same name run once for each row.
 */
#include "core/base/json.h"
#include "tests/kit/testmain.h"

// Qt
#include <QJsonDocument>
#include <QJsonObject>

class TestJson final : public QObject
{
    Q_OBJECT

private slots:
    void serializeIsSortedAsciiOneLine();
    void serializeEscapes_data();
    void serializeEscapes();
    void parseNumbersAndTypes();
    void parseErrors();
    void roundTripKeepsText();
    void repeatedKeys_data();
    void repeatedKeys();
    void parsedValuesReadAsTheVariantMap_data();
    void parsedValuesReadAsTheVariantMap();
};

void TestJson::serializeIsSortedAsciiOneLine()
{
    QVariantMap map;
    // Inserted out of order on purpose: QVariantMap keeps its keys sorted, so "a" comes first in
    // the output.
    map.insert(QStringLiteral("b"), 2);
    map.insert(QStringLiteral("a"), QStringLiteral("x"));
    // The invalid QVariant at the end has to come out as null and not be dropped.
    map.insert(QStringLiteral("list"), QVariantList{1, true, QVariant()});
    QVariantMap inner;
    inner.insert(QStringLiteral("z"), 1.5);
    map.insert(QStringLiteral("c"), inner);
    QCOMPARE(json_serialize(map), QByteArray(R"({"a": "x", "b": 2, "c": {"z": 1.5}, "list": [1, true, null]})"));
    QCOMPARE(json_serialize(QVariantMap()), QByteArray("{}"));
    QCOMPARE(json_serialize(QVariantList()), QByteArray("[]"));
}

void TestJson::serializeEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray(R"("a\"b\\c")");
    QTest::newRow("controls") << QStringLiteral("\n\r\t\x01") << QByteArray(R"("\n\r\t\u0001")");
    QTest::newRow("latin-1") << QString::fromUtf8("é") << QByteArray(R"("\u00e9")");
    QTest::newRow("cyrillic") << QString::fromUtf8("Жора") << QByteArray(R"("\u0416\u043e\u0440\u0430")");
    // U+1F600 does not fit into 16 bits, so it is written as a surrogate pair: 0xF600 remains
    // after taking off 0x10000, which gives d83d and de00.
    QTest::newRow("above BMP") << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray(R"("\ud83d\ude00")");
    // DEL is within ASCII and JSON would allow it as it is, yet it is expected escaped.
    QTest::newRow("DEL") << QStringLiteral("\x7f") << QByteArray(R"("\u007f")");
}

void TestJson::serializeEscapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    const QByteArray out = json_serialize(text);
    QCOMPARE(out, json);
    // char may be signed, and a byte such as 0xC3 would then be negative and pass the comparison
    // without the cast.
    for (char c : out)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
}

void TestJson::parseNumbersAndTypes()
{
    bool ok = false;
    const QVariant v = json_parse(R"({"i": 5, "big": 5000000000, "d": 2.5, "s": "1", "n": null, "a": [1]})", &ok);
    QVERIFY(ok);
    const QVariantMap m = v.toMap();
    QCOMPARE(m.value("i").type(), QVariant::Int);
    QCOMPARE(m.value("i").toInt(), 5);
    // 5000000000 is above the largest int, 2147483647, so the parser has to change to the wider
    // type instead of cutting the number off.
    QCOMPARE(m.value("big").type(), QVariant::LongLong);
    QCOMPARE(m.value("big").toLongLong(), 5000000000LL);
    QCOMPARE(m.value("d").toDouble(), 2.5);
    QCOMPARE(m.value("s").toString(), QStringLiteral("1"));
    // A null member keeps its key, so it can be told from a missing one.
    QVERIFY(m.contains("n"));
    QCOMPARE(m.value("a").toList(), QVariantList{1});
    QCOMPARE(json_parse("[1,2]", &ok).toList().size(), 2);
    QVERIFY(ok);
}

void TestJson::parseErrors()
{
    for (const QByteArray &bad : {QByteArray("{"), QByteArray(""), QByteArray("{\"a\":}"), QByteArray("nonsense")}) {
        // Starts as true, so the check below passes only if the parser itself reports the failure.
        bool ok = true;
        const QVariant v = json_parse(bad, &ok);
        QVERIFY2(!ok, bad.constData());
        QVERIFY(!v.isValid());
    }
}

void TestJson::roundTripKeepsText()
{
    QVariantMap map;
    map.insert(QStringLiteral("name"), QString::fromUtf8("Zoë Łukasz 日本 \xF0\x9F\x98\x80"));
    bool ok = false;
    QCOMPARE(json_parse(json_serialize(map), &ok).toMap(), map);
    QVERIFY(ok);
    // Raw UTF-8 from the wire parses to the same text.
    QCOMPARE(json_parse(QByteArray("{\"name\": \"") + map.value("name").toString().toUtf8() + "\"}").toMap(), map);
}

void TestJson::repeatedKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QByteArray>("value");

    // The parser would keep a dropped array or object of a repeated key in memory for ever.
    QTest::newRow("array, then the same key") << QByteArray(R"({"c":[1],"c":2})") << false << QByteArray();
    QTest::newRow("plain value, then an array") << QByteArray(R"({"c":1,"c":[1]})") << false << QByteArray();
    // Builds 17 members that share the empty key, then an eighteenth whose value is an object. The
    // array or object may thus come late in a long run of repeats.
    QByteArray many = "{";
    for (int i = 0; i < 17; ++i)
        many += R"("":"",)";
    many += R"("":{"":""}})";
    QTest::newRow("object after many repeats") << many << false << QByteArray();
    // The parser takes keys with a raw zero byte as equal up to it.
    QTest::newRow("keys alike up to a raw zero byte") << QByteArray("{\"a\0x\":[1],\"a\0y\":2}", 19) << false
                                                       << QByteArray();
    // The object is dropped by the second value already; a third one must not hide that.
    QTest::newRow("object, twice more") << QByteArray(R"({"c":{"x":1},"c":[2],"c":3})") << false << QByteArray();
    // The repeat lies two levels down, so looking only at the outermost value would miss it.
    QTest::newRow("nested") << QByteArray(R"([{"a":{"b":["x"],"b":1}}])") << false << QByteArray();
    QTest::newRow("written with an escape") << QByteArray(R"({"\u0063":[1],"c":2})") << false << QByteArray();
    // Repeated plain values keep one of them, as before.
    QTest::newRow("plain values") << QByteArray(R"({"c":1,"c":2})") << true << QByteArray(R"({"c": 2})");
    // The key "c" occurs in three objects but only once in each, so nothing is repeated.
    QTest::newRow("same key in other objects") << QByteArray(R"([{"c":[1]},{"c":[1],"d":{"c":2}}])") << true
                                               << QByteArray(R"([{"c": [1]}, {"c": [1], "d": {"c": 2}}])");
    // Here "c" also occurs as a string value, in an array and after a colon, which must not count
    // as a key.
    QTest::newRow("key text as a value") << QByteArray(R"({"c":["c"],"d":"c"})") << true
                                         << QByteArray(R"({"c": ["c"], "d": "c"})");
}

void TestJson::repeatedKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    QFETCH(QByteArray, value);
    // Starts as the opposite of the expected result, so a parser that left it untouched would
    // fail.
    bool ok = !parses;
    const QVariant parsed = json_parse(json, &ok);
    QCOMPARE(ok, parses);
    if (parses)
        QCOMPARE(json_serialize(parsed), value);
    else
        QVERIFY(!parsed.isValid());
}

void TestJson::parsedValuesReadAsTheVariantMap_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("text") << QByteArray(R"("Zo\u00eb")");
    // Text that looks like a number stays text, yet json_int has to read 12 from it, as
    // QVariant::toInt does.
    QTest::newRow("numeric text") << QByteArray(R"("12")");
    QTest::newRow("integer") << QByteArray("7");
    QTest::newRow("negative") << QByteArray("-3");
    QTest::newRow("beyond int") << QByteArray("5000000000");
    QTest::newRow("fraction") << QByteArray("2.5");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("false") << QByteArray("false");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("list") << QByteArray(R"([1, "a", {"b": null}])");
    QTest::newRow("map") << QByteArray(R"({"x": [2], "y": "z"})");
}

void TestJson::parsedValuesReadAsTheVariantMap()
{
    // What a reader of the parsed object gets equals what json_parse's map gives.
    QFETCH(QByteArray, value);
    const QByteArray line = "{\"k\": " + value + ", \"other\": 1}";
    bool ok = false;
    const QVariantMap reference = json_parse(line, &ok).toMap();
    QVERIFY(ok);
    // This parse does not go through json_parse, so the helpers below are compared with an
    // independent reading of the same line.
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    QCOMPARE(json_map(object), reference);
    QCOMPARE(json_variant(object.value(QLatin1String("k"))), reference.value("k"));
    QCOMPARE(json_text(object, QLatin1String("k")), reference.value("k").toString());
    // The default 99 is for a missing key only. A null that is present has to give 0, as its
    // variant does.
    QCOMPARE(json_int(object, QLatin1String("k"), 99), reference.value("k").toInt());
    // A missing key: empty text, the default integer.
    QCOMPARE(json_text(object, QLatin1String("missing")), QString());
    QCOMPARE(json_int(object, QLatin1String("missing"), 99), 99);
}

TAVELO_TEST_MAIN(TestJson)
#include "tst_json.moc"
