/*
 * Checks what the log shows of a line that may carry secrets, and the searches that decide whether
 * it needs masking. LoggableLine is tried in two forms, with a parsed QVariant and, as the session
 * calls it, with a key scan and the parsed object. The two must give the same text for objects,
 * while a list is treated by the session form as a line that did not parse. The remaining tests
 * cover the searches alone: MayHoldSecretKey on bytes and on text, and ScanForSecretKeys, which
 * looks for a key's name as a complete string.
 */
#include "core/base/json.h"
#include "core/qnproxy/linemasking.h"
#include "core/qnproxy/proxyline.h"
#include "tests/kit/testmain.h"

class TestLineMasking final : public QObject
{
    Q_OBJECT

private slots:
    void parsedLineMasked_data();
    void parsedLineMasked();
    void unparsedLine_data();
    void unparsedLine();
    void bytesTestedAsText_data();
    void bytesTestedAsText();
    void keyNamedAmongOtherStrings_data();
    void keyNamedAmongOtherStrings();
};

namespace {

/// The line as the session's dispatch logs it: parsed once into its object,
/// its text searched apart (core/qnproxy/server.cpp).
QString LoggedBySession(const QString &line)
{
    // The object is passed by address, so this local has to live until LoggableLine returns. A
    // null pointer stands for both a failed parse and valid JSON that is no object.
    ProxyLine parsed;
    const bool ok = parsed.Parse(line.toUtf8());
    return LoggableLine(line, ScanForSecretKeys(line), ok && parsed.isObject ? &parsed.Object() : nullptr);
}

} // namespace

void TestLineMasking::parsedLineMasked_data()
{
    // Texts under "hidden" must not occur anywhere in the logged line, and those under "shown"
    // must. Neither fixes the whole output, so the order of the members is left open.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("shown");

    // The input has no blank after its colons but the expected output does: a masked line is
    // written anew from the parsed values, not patched in place. The hidden password keeps its
    // backslash because that is how it would look in JSON text.
    QTest::newRow("string values") << R"({"type":"response","secret":"sip-101","password":"a\"b","x":1})"
                                   << QStringList{"sip-101", R"(a\"b)"}
                                   << QStringList{R"("secret": "*****")", R"("password": "*****")", R"("x": 1)"};
    QTest::newRow("numeric pin") << R"({"pin": 739184, "extension": "101"})" << QStringList{"739184"}
                                 << QStringList{R"("pin": "*****")", R"("extension": "101")"};
    QTest::newRow("numeric agent_pin") << R"({"agent_pin": 5566})" << QStringList{"5566"}
                                       << QStringList{R"("agent_pin": "*****")"};
    // A list or an object under a secret key is replaced as a whole by one mask, so not even the
    // number of its elements shows.
    QTest::newRow("array value") << R"({"password": ["a1b2", 77]})" << QStringList{"a1b2", "77"}
                                 << QStringList{R"("password": "*****")"};
    QTest::newRow("object value") << R"({"secret": {"v": "hidden-1"}})" << QStringList{"hidden-1"}
                                  << QStringList{R"("secret": "*****")"};
    // The key is recognised after decoding and written back as plain "pin", whereas the ë in the
    // harmless value is written as an escape again.
    QTest::newRow("escaped key") << R"({"p\u0069n": "4455", "n\u0061me": "Zo\u00eb"})" << QStringList{"4455"}
                                 << QStringList{R"("pin": "*****")", R"("name": "Zo\u00eb")"};
    QTest::newRow("deep in lists and maps") << R"({"a": [{"b": {"new_password": "np-77"}}, {"pin": true}]})"
                                            << QStringList{"np-77", "true"}
                                            << QStringList{R"("new_password": "*****")", R"({"pin": "*****"})"};
    // The "shown" text applies only to the QVariant form. The session form has no object for a
    // list and gives the text for an unparsed line.
    QTest::newRow("array line") << R"([{"secret": "s-9"}, 2])" << QStringList{"s-9"}
                                << QStringList{R"([{"secret": "*****"}, 2])"};
}

void TestLineMasking::parsedLineMasked()
{
    QFETCH(QString, line);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, shown);
    bool ok = false;
    const QVariant parsed = json_parse(line.toUtf8(), &ok);
    QVERIFY(ok);
    const QString logged = LoggableLine(line, &parsed);
    for (const QString &text : hidden)
        QVERIFY2(!logged.contains(text), qPrintable(logged));
    for (const QString &text : shown)
        QVERIFY2(logged.contains(text), qPrintable(logged));

    // The session's form gives the same text; a line that is no object is
    // shown as one that did not parse.
    const QString bySession = LoggedBySession(line);
    if (parsed.type() == QVariant::Map)
        QCOMPARE(bySession, logged);
    else
        QCOMPARE(bySession, LoggableLine(line, nullptr));
    // Repeated for the session form because the list case takes the other branch above, where the
    // equality says nothing about the hidden texts.
    for (const QString &text : hidden)
        QVERIFY2(!bySession.contains(text), qPrintable(bySession));
}

void TestLineMasking::unparsedLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("logged");

    // Lines without a secret key come back unchanged, parsed or not.
    const QString event = R"({"type":"event","event":"event_dnd","extension":"102","dnd":"on"})";
    QTest::newRow("event without secrets") << event << true << event;
    // Contains the letters of "pin" and "password" inside longer words, which must not cause the
    // line to be rewritten.
    const QString name = R"({"name":"Crispin","note":"spinning passwords"})";
    QTest::newRow("key names only in values") << name << true << name;
    QTest::newRow("not JSON, no key names") << QStringLiteral("this is not json") << false
                                            << QStringLiteral("this is not json");
    const QString escapedName = R"({"name":"Zo\u00eb"})";
    QTest::newRow("escapes but no secret key") << escapedName << true << escapedName;
    // Here "pin" is a complete string, but a value, and the escaped key decodes to pin_code, which
    // is another key. The line must come back exactly as it was, escapes included.
    const QString nameAsValue = R"({"name":"Zo\u00eb","role":"pin","p\u0069n_code":"x"})";
    QTest::newRow("escapes, key name only as a value") << nameAsValue << true << nameAsValue;

    // Lines that do not parse and may hold one: only the length and the names.
    const QString brokenReply = R"({"type":"response","action":"auth","secret":"sip-101","pin":739184,)";
    QTest::newRow("broken login reply")
        << brokenReply << false
        << QStringLiteral(R"(<%1 characters not shown; they contain "secret", "pin">)").arg(brokenReply.size());
    // The key is pin once decoded, but the plain letters do not stand in the line. Escapes in a
    // line that does not parse are reason enough to withhold it.
    const QString brokenEscaped = R"({"p\u0069n":12345)";
    QTest::newRow("broken line with escapes")
        << brokenEscaped << false
        << QStringLiteral("<%1 characters not shown; they contain escapes>").arg(brokenEscaped.size());
}

void TestLineMasking::unparsedLine()
{
    QFETCH(QString, line);
    QFETCH(bool, parses);
    QFETCH(QString, logged);
    bool ok = false;
    const QVariant parsed = json_parse(line.toUtf8(), &ok);
    // Fixes which branch the row exercises, so a line meant to be broken cannot start to parse
    // unnoticed.
    QCOMPARE(ok, parses);
    QCOMPARE(LoggableLine(line, ok ? &parsed : nullptr), logged);
    QCOMPARE(LoggedBySession(line), logged);
}

void TestLineMasking::bytesTestedAsText_data()
{
    // Lines the log may take as their bytes (false) and those it must mask
    // or search first (true): the test on the bytes answers as the one on
    // the text does.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("mayHold");
    QTest::newRow("plain event") << QByteArray(R"({"type":"event","event":"extension_hint","extension":"101"})") << false;
    QTest::newRow("pin key") << QByteArray(R"({"pin":"1"})") << true;
    // The name has no quotes around it and touches the end of the line. The test looks for the
    // letters alone and has to reach the last byte; the cut word below must not make it read
    // further.
    QTest::newRow("pin at the end") << QByteArray("...pin") << true;
    QTest::newRow("cut word") << QByteArray("...pi") << false;
    QTest::newRow("password") << QByteArray(R"({"new_password":"x"})") << true;
    QTest::newRow("secret") << QByteArray(R"({"secret":1})") << true;
    QTest::newRow("escape") << QByteArray(R"({"pin":"1"})") << true;
    QTest::newRow("capitals") << QByteArray(R"({"PIN":"1","Secret":2})") << false;
    // The two bytes of é separate the p from the rest, so neither the bytes nor the decoded text
    // contain the name.
    QTest::newRow("multi-byte between") << QByteArray("{\"p\xc3\xa9in\":1}") << false;
    QTest::newRow("not UTF-8 between") << QByteArray("{\"p\xffin\":1}") << false;
    QTest::newRow("not UTF-8 before") << QByteArray("\xff\xfe\"pin\"") << true;
    // The length 13 counts the NUL. Without it the QByteArray would stop after {"se and the row
    // would test a shorter line.
    QTest::newRow("NUL inside") << QByteArray("{\"se\0cret\":1}", 13) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestLineMasking::bytesTestedAsText()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, mayHold);
    QCOMPARE(MayHoldSecretKey(line), mayHold);
    // fromUtf8 puts a replacement character where a bad byte stood, so p and in stay apart in the
    // text as they do in the bytes, and both overloads can be held to one answer.
    QCOMPARE(MayHoldSecretKey(QString::fromUtf8(line)), mayHold);
}

void TestLineMasking::keyNamedAmongOtherStrings_data()
{
    // Where a secret key's name stands among strings that name none (long
    // ones, ones with other characters, escapes in them), the search finds
    // it as a string of its own, and never inside another string.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("named");
    QTest::newRow("after a long name with escapes")
        << R"({"name":"Zo\u00eb Kowalska-Nguyen","email":"zoe@example.test","pin":"1"})" << true;
    QTest::newRow("escaped key after a long value")
        << R"({"note":"a value far longer than any key","se\u0063ret":2})" << true;
    // The quotes around the word are escaped and so belong to the value. A search for a quoted
    // name that ignored backslashes would be misled here.
    QTest::newRow("a key's name quoted inside a value")
        << R"({"note":"someone wrote \"password\" here","x":1})" << false;
    QTest::newRow("a key's name after an escape inside a value")
        << R"({"note":"x y\u0020\"pin\"","n\u0061me":1})" << false;
    // The two backslashes are one escaped backslash, so the quote after them does end the value.
    // Taking that quote as escaped would shift the string borders and hide agent_pin.
    QTest::newRow("a value ending in an escaped backslash")
        << R"({"path":"C:\\Program Files\\","agent_pin":3})" << true;
    // One letter more than new_password, the twelve-letter name in the next row, so a comparison
    // that stopped after twelve letters would fail here.
    QTest::newRow("thirteen letters") << R"({"new_passwordx":1,"x":"\u0041"})" << false;
    QTest::newRow("twelve letters") << R"({"new_password":1})" << true;
    QTest::newRow("long text left open") << R"({"x":"a long text with an open escape \)" << false;
    QTest::newRow("long text left open in an escape") << R"({"x":"another long open text \u00)" << false;
}

void TestLineMasking::keyNamedAmongOtherStrings()
{
    QFETCH(QString, line);
    QFETCH(bool, named);
    QCOMPARE(ScanForSecretKeys(line), named ? SecretKeyScan::KeyNamed : SecretKeyScan::NoKeyNamed);
    // The same line repeated many times, as a long line is (the directory).
    QString repeated;
    // Each piece has 63 characters, so about 126000 stand before the line. They are complete
    // objects without a secret key, so the search reaches the line outside any string and must
    // answer as it did for the line alone.
    for (int i = 0; i < 2000; ++i)
        repeated += QStringLiteral(R"({"name":"Zo\u00eb Kowalska-Nguyen","email":"zoe@example.test"},)");
    repeated += line;
    QCOMPARE(ScanForSecretKeys(repeated), named ? SecretKeyScan::KeyNamed : SecretKeyScan::NoKeyNamed);
}

TAVELO_TEST_MAIN(TestLineMasking)
#include "tst_linemasking.moc"
