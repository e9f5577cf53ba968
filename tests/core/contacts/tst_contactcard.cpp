/*
 * Checks the text made from a card, the envelope around that text, and what comes back when an
 * envelope is read. The rows of the _data slots hold the cases, and the slot of the same name runs
 * once for a row and does the checking. Writing is tested against fixed texts, reading against the
 * fields expected from a text, and broken envelopes by the empty name they must give. The slots
 * share no fields, so their order does not matter.
 */
#include "core/contacts/contactcard.h"
#include "tests/kit/testmain.h"

// Qt
#include <QtTest>

/// The contact card's text and envelope, written and read back.
class TestContactCard final : public QObject
{
    Q_OBJECT

private slots:
    void cardText_data();
    void cardText();
    void roundTrip_data();
    void roundTrip();
    void brokenEnvelopes_data();
    void brokenEnvelopes();
};

void TestContactCard::cardText_data()
{
    QTest::addColumn<bool>("google");
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<QStringList>("numbers"); // label, number, label, number ...
    QTest::addColumn<QString>("text");
    QTest::addRow("nothing but the name: five lines")
        << false << QStringList() << QStringList()
        << "BEGIN:VCARD\nVERSION:4.0\nNOTE:Address Book\nFN:Ann Lee\nEND:VCARD";
    // Numbers come out by label, and under one label the last one added comes first: 111 and 222
    // go in under Mobile and 333 under Home, and the text has 333, 222, 111. The addresses keep
    // the order of their list.
    QTest::addRow("Google, two numbers under one label, two addresses")
        << true << QStringList{"a@x.org", "b@y.org"} << QStringList{"Mobile", "111", "Mobile", "222", "Home", "333"}
        << "BEGIN:VCARD\nVERSION:4.0\nNOTE:Google\nFN:Ann Lee\nTEL;TYPE=Home;VALUE=333\n"
           "TEL;TYPE=Mobile;VALUE=222\nTEL;TYPE=Mobile;VALUE=111\nEMAIL:a@x.org\nEMAIL:b@y.org\nEND:VCARD";
}

void TestContactCard::cardText()
{
    QFETCH(bool, google);
    QFETCH(QStringList, emails);
    QFETCH(QStringList, numbers);
    QFETCH(QString, text);
    contactcard::Card card;
    card.name = QStringLiteral("Ann Lee");
    card.google = google;
    card.emails = emails;
    // Takes two entries at a time; a last label without a number is skipped, so at(i + 1) stays
    // inside the list.
    for (int i = 0; i + 1 < numbers.size(); i += 2)
        card.numbers.insert(numbers.at(i), numbers.at(i + 1));
    QCOMPARE(contactcard::CardText(card), text);
    // The envelope: Base64 of the UTF-8 text between the tags.
    const QString envelope = contactcard::Envelope(text);
    QVERIFY(envelope.startsWith(QLatin1String("<tavelo:vcard>")) && envelope.endsWith(QLatin1String("</tavelo:vcard>")));
    // The opening tag has 14 characters and the closing one 15, so the Base64 starts at 14 and is
    // size - 29 long.
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(envelope.mid(14, envelope.size() - 29).toLatin1())), text);
}

void TestContactCard::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("emails");
    QTest::addColumn<QStringList>("numbers"); // label=number in map order
    QTest::addRow("non-ASCII name survives")
        << "BEGIN:VCARD\nVERSION:4.0\nNOTE:Google\nFN:Zoë Ōtani 王\nTEL;TYPE=Work;VALUE=+81 3 1234\nEND:VCARD"
        << "Zoë Ōtani 王" << QStringList() << QStringList{"Work=+81 3 1234"};
    QTest::addRow("a later number under a label wins")
        << "FN:Ann\nTEL;TYPE=Mobile;VALUE=111\nTEL;TYPE=Mobile;VALUE=222\nEMAIL:a@x.org" << "Ann"
        << QStringList{"a@x.org"} << QStringList{"Mobile=222"};
    QTest::addRow("carriage returns stay at the end of values")
        << "BEGIN:VCARD\r\nFN:Ann\r\nTEL;TYPE=Home;VALUE=5\r\nEMAIL:a@x.org\r\nEND:VCARD" << "Ann\r"
        << QStringList{"a@x.org\r"} << QStringList{"Home=5\r"};
    QTest::addRow("the number is everything after the first VALUE")
        << "FN:Ann\nTEL;TYPE=Odd;VALUE=1;VALUE=2" << "Ann" << QStringList() << QStringList{"Odd=1;VALUE=2"};
}

void TestContactCard::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QStringList, emails);
    QFETCH(QStringList, numbers);
    // The row's text is wrapped as it stands, without CardText, so texts without BEGIN and END
    // lines can be read too.
    const contactcard::Card card = contactcard::ReadEnvelope(contactcard::Envelope(text));
    QCOMPARE(card.name, name);
    QCOMPARE(card.emails, emails);
    QStringList read;
    for (auto it = card.numbers.constBegin(); it != card.numbers.constEnd(); ++it)
        read.append(it.key() + QLatin1Char('=') + it.value());
    QCOMPARE(read, numbers);
    // Holds for the rows without a NOTE line as well, so the flag of a card read back does not
    // depend on NOTE:Google.
    QVERIFY(card.google);
}

void TestContactCard::brokenEnvelopes_data()
{
    QTest::addColumn<QString>("envelope");
    QTest::addRow("not Base64") << "<tavelo:vcard>%%%not base64%%%</tavelo:vcard>";
    // The envelope itself is well formed here; the name stays empty because the card has an
    // address but no FN.
    QTest::addRow("no FN line") << contactcard::Envelope(QStringLiteral("BEGIN:VCARD\nEMAIL:a@x.org\nEND:VCARD"));
    QTest::addRow("empty") << QString();
}

void TestContactCard::brokenEnvelopes()
{
    QFETCH(QString, envelope);
    const contactcard::Card card = contactcard::ReadEnvelope(envelope);
    QVERIFY(card.name.isEmpty());
}

TAVELO_TEST_MAIN(TestContactCard)
#include "tst_contactcard.moc"
