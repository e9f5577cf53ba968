/*
 * Feeds tables of numbers to two PhoneUtils helpers that edit a QString in place, one removing
 * separators and the other swapping a leading + with the international dialing code, and compares
 * the text they leave.
 */
#include "core/phone/phoneutils.h"
#include "tests/kit/testmain.h"

class TestNumberPreparation final : public QObject
{
    Q_OBJECT

private slots:
    void preparePhoneNumber_data();
    void preparePhoneNumber();
    void changePrefix_data();
    void changePrefix();
};

void TestNumberPreparation::preparePhoneNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("prepared");
    QTest::newRow("spaces") << "+385 91 555 0101" << "+385915550101";
    QTest::newRow("brackets and dashes") << "+1 (555) 010-2000" << "+15550102000";
    QTest::newRow("separators only") << " ()- " << "";
    QTest::newRow("leading and trailing") << "-0049 30 123 " << "004930123";
    // The rows above lose spaces, round brackets and dashes; dot, slash, star and hash must
    // survive.
    QTest::newRow("other characters stay") << "+44.20/7946*0000#" << "+44.20/7946*0000#";
    QTest::newRow("none") << "+385915550101" << "+385915550101";
    QTest::newRow("empty") << "" << "";
}

void TestNumberPreparation::preparePhoneNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, prepared);
    const QString given = number;
    // Shares its buffer with number until something writes to it, so the pointer comparison at the
    // end fails if the helper detached it needlessly.
    QString out = number;
    PhoneUtils::preparePhoneNumber(out);
    QCOMPARE(out, prepared);
    QCOMPARE(given, number);
    // A number without separators is left as it is, not copied.
    if (prepared == number)
        QCOMPARE(out.constData(), number.constData());
}

void TestNumberPreparation::changePrefix_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("result");
    QTest::newRow("+ to code") << "00" << "+385911" << true << "00385911";
    QTest::newRow("code to +") << "00" << "00385911" << true << "+385911";
    QTest::newRow("neither") << "00" << "0385911" << false << "0385911";
    // An empty code replaces the + with nothing and counts as a change. The reverse swap must not
    // fire in the next row, although every string starts with an empty prefix.
    QTest::newRow("empty code: + dropped") << "" << "+385911" << true << "385911";
    QTest::newRow("empty code: nothing else") << "" << "385911" << false << "385911";
}

void TestNumberPreparation::changePrefix()
{
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(bool, changed);
    QFETCH(QString, result);
    // Shared state that is not restored afterwards, so each row sets it before the call.
    PhoneUtils::internationalDialingCode = code;
    QCOMPARE(PhoneUtils::changePrefix(number), changed);
    QCOMPARE(number, result);
}

TAVELO_TEST_MAIN(TestNumberPreparation)
#include "tst_numberpreparation.moc"
