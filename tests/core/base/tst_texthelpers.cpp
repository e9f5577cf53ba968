/*
 * Checks the free text helpers by comparing their results with fixed expected values. Before a
 * test runs, Qt Test calls the slot of the same name with the suffix _data; the test body then
 * runs once per row and reads the row's columns back with QFETCH, so column names and types must
 * match on both sides. The tests share no state, and a new case normally needs just a new row. The
 * one exception to the tables walks the whole Basic Multilingual Plane and works out its
 * expectations from Qt's own Unicode data.
 */
#include "core/base/texthelpers.h"
#include "tests/kit/testmain.h"

// Qt
#include <QHash>

// Qt
#include <QMimeData>

class TestTextHelpers final : public QObject
{
    Q_OBJECT

private slots:
    void draggedUsers_data();
    void draggedUsers();
    void formatTime_data();
    void formatTime();
    void jsEscape_data();
    void jsEscape();
    void escapeControlCharacters_data();
    void escapeControlCharacters();
    void normalizeUnicode_data();
    void normalizeUnicode();
    void normalizeUnicodeFoldsEveryUnitAsDecomposition();
    void sha1Hash_data();
    void sha1Hash();
    void urlProtocol_data();
    void urlProtocol();
};

void TestTextHelpers::draggedUsers_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    // Items are divided by " || " with its blanks, while the single " | " inside an item is left
    // alone: this row gives two items, not four.
    QTest::newRow("html items") << QByteArray("user | 101 || contact | 7") << QString()
                                << QStringList{"user | 101", "contact | 7"};
    QTest::newRow("html wins over text") << QByteArray("user | 1") << QStringLiteral("user | 2")
                                         << QStringList{"user | 1"};
    QTest::newRow("no html: plain text") << QByteArray() << QStringLiteral("user | 101 || contact | 7")
                                         << QStringList{"user | 101", "contact | 7"};
    // The HTML here is present but holds just a separator, so it yields no items. The fallback to
    // plain text therefore depends on the items found, not on whether the HTML format exists.
    QTest::newRow("html without items: plain text")
        << QByteArray(" || ") << QStringLiteral("transfer_call | 1699.42") << QStringList{"transfer_call | 1699.42"};
    QTest::newRow("only separators") << QByteArray(" || ") << QStringLiteral(" ||  || ") << QStringList();
    QTest::newRow("nothing") << QByteArray() << QString() << QStringList();
    // The length 21 is 8 + 1 + 4 + 8 bytes and must be passed explicitly: built from the bare
    // literal, the array would end at the zero byte and the row would not test the cut.
    QTest::newRow("html ends at zero byte") << QByteArray("user | 5\0 || user | 6", 21) << QString()
                                            << QStringList{"user | 5"};
    QTest::newRow("html is UTF-8") << QString::fromUtf8("contact | Жора").toUtf8() << QString()
                                   << QStringList{QString::fromUtf8("contact | Жора")};
    // Splitting at " || " gives " user | 1", an empty piece and "contact | 2 ". The empty piece is
    // dropped, but the outer blanks of the others are not trimmed.
    QTest::newRow("items kept as they are") << QByteArray() << QStringLiteral(" user | 1 ||  || contact | 2 ")
                                            << QStringList{" user | 1", "contact | 2 "};
}

void TestTextHelpers::draggedUsers()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QMimeData mime;
    // An empty column means that the format is absent from the mime data, not that it is present
    // with empty content.
    if (!html.isEmpty())
        mime.setData(QStringLiteral("text/html"), html);
    if (!text.isEmpty())
        mime.setText(text);
    QCOMPARE(GetDraggedUsers(&mime), items);
}

void TestTextHelpers::formatTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("withSeconds");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("shortBelowHour");
    QTest::addColumn<QString>("expected");

    // An empty format selects the built-in layout. 3725 is 1 * 3600 + 2 * 60 + 5, hence 01:02:05.
    QTest::newRow("3725 with seconds") << 3725 << true << QString() << false << "01:02:05";
    QTest::newRow("65 short") << 65 << true << QString() << true << "01:05";
    // Without seconds the fields are hours and minutes, and the remainder is cut off, not rounded:
    // 65 s is one minute, shown as 00:01.
    QTest::newRow("65 without seconds") << 65 << false << QString() << false << "00:01";
    // The short form ends just below the hour: 3599 still gives 59:59, while 3600 already needs
    // the hours field.
    QTest::newRow("3600 short is long") << 3600 << true << QString() << true << "01:00:00";
    QTest::newRow("3599 short") << 3599 << true << QString() << true << "59:59";
    QTest::newRow("65 long") << 65 << true << QString() << false << "00:01:05";
    // Hours are not wrapped at 24: 90061 is 25 * 3600 + 60 + 1.
    QTest::newRow("more than a day") << 90061 << true << QString() << false << "25:01:01";
    QTest::newRow("3725 without seconds") << 3725 << false << QString() << true << "01:02";
    // C++ division truncates towards zero, so -65 splits into -1 minute and -5 seconds, and each
    // field carries its own sign.
    QTest::newRow("negative short") << -65 << true << QString() << true << "-1:-5";
    // With seconds off, a custom format is given hours and minutes.
    QTest::newRow("own format, no seconds") << 3725 << false << "%d h %02d min" << false << "1 h 02 min";
    QTest::newRow("own format ignores short") << 65 << true << "%d:%02d:%02d" << true << "0:01:05";
    QTest::newRow("own format widths") << 3725 << true << "[%3d|%-3d|%+d]" << false << "[  1|2  |+5]";
    // Only integer conversions are filled: anything else stays as written.
    QTest::newRow("foreign conversions") << 3725 << true << "%s %d%% %n %x" << false << "%s 1% %n %x";
}

void TestTextHelpers::formatTime()
{
    QFETCH(int, seconds);
    QFETCH(bool, withSeconds);
    QFETCH(QString, format);
    QFETCH(bool, shortBelowHour);
    QFETCH(QString, expected);
    QCOMPARE(FormatTime(seconds, withSeconds, format, shortBelowHour), expected);
}

void TestTextHelpers::jsEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    // The backslash has to be doubled before the apostrophe gets its own. The other way round, the
    // added backslash would be doubled too, giving four backslashes and an apostrophe that ends
    // the literal.
    QTest::newRow("backslash then apostrophe") << QStringLiteral("\\'") << QStringLiteral("\\\\\\'");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien") << QStringLiteral("O\\'Brien");
    QTest::newRow("escape-looking text") << QStringLiteral("\\n") << QStringLiteral("\\\\n");
    QTest::newRow("closing the literal") << QStringLiteral("x');alert(1);//")
                                         << QStringLiteral("x\\');alert(1);//");
    // Double quotes pass unchanged, so the result fits a JavaScript literal in single quotes, not
    // one in double quotes.
    QTest::newRow("double quotes stay") << QStringLiteral("say \"hi\"") << QStringLiteral("say \"hi\"");
}

void TestTextHelpers::jsEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(JSEscapeString(text), escaped);
}

void TestTextHelpers::escapeControlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain text is kept") << QString::fromUtf8("Zoë's file (1).txt") << QString::fromUtf8("Zoë's file (1).txt");
    QTest::newRow("line breaks") << "a\r\nb\nc\rd" << "a\\r\\nb\\nc\\rd";
    QTest::newRow("tab, escape, delete") << "a\tb\x1b[2Jc\x7f" << "a\\tb\\x1b[2Jc\\x7f";
    QTest::newRow("NUL and C1") << QString::fromUtf16(u"a\0b\u0085c", 5) << "a\\x00b\\x85c";
    QTest::newRow("Unicode line separators") << QString::fromUtf16(u"a\u2028b\u2029") << "a\\u2028b\\u2029";
    // Doubling a typed backslash keeps it apart from a real line break, which comes out as a
    // single backslash and n.
    QTest::newRow("a backslash cannot fake an escape") << "a\\nb" << "a\\\\nb";
}

void TestTextHelpers::escapeControlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(EscapeControlCharacters(text), escaped);
}

void TestTextHelpers::normalizeUnicode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");

    QTest::newRow("letters without decomposition") << QString::fromUtf8("Čćéø Đ ı") << QStringLiteral("Cceo D i");
    QTest::newRow("capitals") << QString::fromUtf8("ØĐÅÉ") << QStringLiteral("ODAE");
    QTest::newRow("names") << QString::fromUtf8("Zoë Ångström Müller") << QStringLiteral("Zoe Angstrom Muller");
    // A combining accent that is already separate is kept: dropping it would shorten the text from
    // two units to one.
    QTest::newRow("decomposed input") << QString::fromUtf8("e\xCC\x81") << QString::fromUtf8("e\xCC\x81");
    QTest::newRow("strokes and bars") << QString::fromUtf8("Łukasz Wałęsa Ħamrun ŧ Ŧ ħ ł Ŀŀ")
                                      << QStringLiteral("Lukasz Walesa Hamrun t T h l Ll");
    // Only one-to-one folds: a letter that would need two stays.
    QTest::newRow("two-letter folds kept") << QString::fromUtf8("ß Æ œ Łódź") << QString::fromUtf8("ß Æ œ Lodz");
    QTest::newRow("ascii") << QStringLiteral("Alice 101") << QStringLiteral("Alice 101");
    QTest::newRow("outside the BMP") << QString::fromUtf8("a\xF0\x9F\x98\x80z") << QString::fromUtf8("a\xF0\x9F\x98\x80z");
    QTest::newRow("empty") << QString() << QString();
}

void TestTextHelpers::normalizeUnicode()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    const QString out = NormalizeUnicode(text);
    QCOMPARE(out, folded);
    // Equal length means that a position found in the folded text is also valid in the original.
    QCOMPARE(out.size(), text.size());
}

void TestTextHelpers::normalizeUnicodeFoldsEveryUnitAsDecomposition()
{
    // Every unit of the BMP folds to the first unit of its canonical
    // decomposition, or, for a Latin letter Unicode does not decompose, to
    // a plain ASCII letter; the second time as the first (the folds are kept
    // after the first use).
    const QHash<ushort, ushort> byHand{{0x00F8, 'o'}, {0x00D8, 'O'}, {0x0111, 'd'}, {0x0110, 'D'}, {0x0131, 'i'},
                                       {0x0142, 'l'}, {0x0141, 'L'}, {0x0127, 'h'}, {0x0126, 'H'}, {0x0167, 't'},
                                       {0x0166, 'T'}};
    QString all;
    // The counter is wider than 16 bits on purpose: a ushort would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint unit = 1; unit <= 0xFFFF; ++unit)
        all.append(QChar(static_cast<ushort>(unit)));
    const QString folded = NormalizeUnicode(all);
    QCOMPARE(folded.size(), all.size());
    for (int i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        const QChar got = folded.at(i);
        // Each unit is decomposed on its own, so its neighbours in the long string cannot
        // influence the expectation. For U+00E9 this gives e and U+0301, and the first of them, e,
        // is expected.
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
        const QChar canonical = decomposed.isEmpty() ? c : decomposed.at(0);
        if (byHand.contains(c.unicode())) {
            QCOMPARE(got.unicode(), byHand.value(c.unicode()));
        } else if (got != canonical) {
            // Catches folds outside both the table and the canonical data. U+0140 is one: it has
            // no canonical decomposition, yet folds to l, which is allowed because it is a Latin
            // letter and l is an ASCII one.
            QVERIFY2(decomposed == QString(c) && c.script() == QChar::Script_Latin && c.isLetter() &&
                         got.unicode() < 0x80 && got.isLetter(),
                     qPrintable(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
        }
    }
    QCOMPARE(NormalizeUnicode(all), folded);
    // A text of ASCII alone is handed back as it is, without a copy.
    const QString ascii = QStringLiteral("Alice Smith 101");
    // Comparing the data pointers, not the contents, shows that both strings share one buffer.
    QCOMPARE(NormalizeUnicode(ascii).constData(), ascii.constData());
}

void TestTextHelpers::sha1Hash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("digest");

    QTest::newRow("empty") << QString() << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("abc") << QStringLiteral("abc") << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    // The digest is taken over the UTF-8 bytes, here C3 A9, so it matches what other programs
    // compute for the same UTF-8 text.
    QTest::newRow("UTF-8 bytes") << QString::fromUtf8("é") << QByteArray("bf15be717ac1b080b4f1c456692825891ff5073d");
    QTest::newRow("cyrillic") << QString::fromUtf8("пароль") << QByteArray("5670b4358ae287fe8e74c2ff6f6293f905409077");
}

void TestTextHelpers::sha1Hash()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, digest);
    const QByteArray out = SHA1Hash(text);
    QCOMPARE(out, digest);
    // SHA-1 yields 20 bytes, written as two hex digits each.
    QCOMPARE(out.size(), 40);
    QCOMPARE(out, out.toLower());
}

void TestTextHelpers::urlProtocol_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("stripped");

    QTest::newRow("TEL upper case") << "TEL:123" << true << "123";
    QTest::newRow("Vantory mixed case") << "Vantory:100" << true << "100";
    QTest::newRow("tel with blanks") << "tel:+1 555 0100" << true << "+1 555 0100";
    QTest::newRow("tavelo with slashes") << "tavelo://call/101" << true << "call/101";
    QTest::newRow("sip") << "sip:alice@example.com" << true << "alice@example.com";
    QTest::newRow("callto") << "callto:+41 44 000" << true << "+41 44 000";
    // Stripping does not depend on support: an unsupported scheme is removed as well.
    QTest::newRow("http") << "http://example.com/a" << false << "example.com/a";
    QTest::newRow("mailto") << "mailto:bob@example.com" << false << "bob@example.com";
    // The whole scheme is compared, so starting with "tel" is not enough.
    QTest::newRow("scheme-like prefix") << "telephone:5" << false << "5";
    QTest::newRow("first :// wins") << "x:y://z" << false << "z";
    QTest::newRow("no colon") << "555 0100" << false << "555 0100";
    QTest::newRow("empty") << "" << false << "";
}

void TestTextHelpers::urlProtocol()
{
    QFETCH(QString, text);
    QFETCH(bool, supported);
    QFETCH(QString, stripped);
    QCOMPARE(HasSupportedURLProtocol(text), supported);
    QCOMPARE(StripURLProtocol(text), stripped);
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it, under the name of this source file.
TAVELO_TEST_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
