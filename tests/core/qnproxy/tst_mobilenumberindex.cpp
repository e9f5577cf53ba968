/*
 * Compares MobileNumberIndex, which maps phone numbers to users, with a plain QHash that is
 * searched twice. A look-up must find a number whichever form of the international prefix it was
 * stored with. A table gives the fixed cases; random adds, removes and dialling code changes are
 * then made on the index and the hash side by side, and their answers must agree.
 * PhoneUtils::internationalDialingCode is global and decides what both of them find, so each test
 * sets it first and cleanup() puts it back to "00".
 */
#include "core/phone/phoneutils.h"
#include "core/qnproxy/mobilenumberindex.h"
#include "core/qnproxy/user.h"
#include "tests/kit/testmain.h"

// Qt
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

namespace {

/// The number search as it is specified: the number as given, then once more
/// with the other form of the international prefix.
User *TwoPasses(const QHash<QString, User *> &numbers, QString number)
{
    if (numbers.contains(number))
        return numbers.value(number);
    // changePrefix rewrites its argument in place, which is why number is taken by value. With the
    // code "00", "00385911" becomes "+385911" and the second contains() looks for that. A false
    // return means that there is no other form to try.
    if (PhoneUtils::changePrefix(number) && numbers.contains(number))
        return numbers.value(number);
    return nullptr;
}

/// Every text of up to four characters of the alphabet: the look-ups to check.
QStringList AllTexts(const QString &alphabet)
{
    QStringList texts{QString()};
    QStringList last{QString()};
    // last holds the texts of the previous length, and each is extended by each character. The
    // empty text is in the list too, so three characters give 1 + 3 + 9 + 27 + 81 = 121 texts.
    for (int length = 1; length <= 4; ++length) {
        QStringList next;
        for (const QString &text : qAsConst(last)) {
            for (const QChar c : alphabet)
                next.append(text + c);
        }
        texts += next;
        last = next;
    }
    return texts;
}

} // namespace

class TestMobileNumberIndex final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row as well, and after a failed check, so a row's dialling code does
    // not leak into the next test.
    void cleanup() { PhoneUtils::internationalDialingCode = QStringLiteral("00"); }
    void answersBothPrefixForms_data();
    void answersBothPrefixForms();
    void agreesWithTheTwoPassSearch();
    void reservedRoomIsKept();
    void writtenNumbersArePreparedWhileHashed();
};

void TestMobileNumberIndex::answersBothPrefixForms_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("lookedUp");
    QTest::addColumn<bool>("found");

    QTest::newRow("as stored") << "00" << "+385911" << "+385911" << true;
    QTest::newRow("code for +") << "00" << "+385911" << "00385911" << true;
    QTest::newRow("+ for code") << "00" << "00385911" << "+385911" << true;
    QTest::newRow("other code") << "00" << "+385911" << "0385911" << false;
    QTest::newRow("code 011") << "011" << "+15550100" << "01115550100" << true;
    // With an empty code the two directions differ: "+385911" loses its plus and finds "385911",
    // while "385911" has no prefix to exchange and does not find "+385911".
    QTest::newRow("no code: + dropped") << "" << "385911" << "+385911" << true;
    QTest::newRow("no code: nothing for +") << "" << "+385911" << "385911" << false;
    QTest::newRow("extension alone") << "00" << "+385911" << "101" << false;
}

void TestMobileNumberIndex::answersBothPrefixForms()
{
    QFETCH(QString, code);
    QFETCH(QString, stored);
    QFETCH(QString, lookedUp);
    QFETCH(bool, found);
    PhoneUtils::internationalDialingCode = code;
    User user;
    MobileNumberIndex index;
    index.Add(stored, &user);
    QCOMPARE(index.Find(lookedUp), found ? &user : nullptr);
    // Owner goes by the text exactly as it was stored; the random test compares it with a single
    // value() of the hash.
    QCOMPARE(index.Owner(stored), &user);
    QCOMPARE(index.Size(), 1);
}

void TestMobileNumberIndex::agreesWithTheTwoPassSearch()
{
    // Random adds and removes of numbers that overlap in every way the
    // prefixes allow, and changes of the dialling code: after each step the
    // one look-up gives what the two passes give, for every short text.
    const QString alphabet = QStringLiteral("+01");
    const QStringList texts = AllTexts(alphabet);
    // The codes include the empty one, the plus itself, and codes that begin with one another,
    // such as "0", "00" and "01".
    const QStringList codes{"00", "0", "", "1", "+", "+0", "01"};
    User users[3];
    // The fixed seed makes a failing sequence repeat on the next run.
    QRandomGenerator random(20240611);
    MobileNumberIndex index;
    QHash<QString, User *> reference;
    PhoneUtils::internationalDialingCode = codes.first();
    for (int step = 0; step < 3000; ++step) {
        const QString number = texts.at(int(random.bounded(texts.size())));
        User *user = &users[random.bounded(3)];
        // Of the eleven values, 0 to 4 add, 5 to 8 remove, 9 changes the dialling code and 10
        // reserves room.
        const quint32 what = random.bounded(11);
        if (what == 10) {
            index.Reserve(index.Size() + int(random.bounded(200)));
        } else if (what < 5) {
            index.Add(number, user);
            reference.insert(number, user);
        } else if (what < 9) {
            // A number goes only if it belongs to the user given; the check on the hash below
            // copies that rule.
            index.Remove(number, user);
            if (reference.value(number) == user)
                reference.remove(number);
        } else {
            PhoneUtils::internationalDialingCode = codes.at(int(random.bounded(codes.size())));
        }
        // The full comparison takes place at steps 0, 50, 100 and so on, 60 times in all.
        if (step % 50 != 0)
            continue;
        QCOMPARE(index.Size(), reference.size());
        for (const QString &text : texts) {
            QCOMPARE(index.Find(text), TwoPasses(reference, text));
            QCOMPARE(index.Owner(text), reference.value(text));
        }
    }
    index.Clear();
    QCOMPARE(index.Size(), 0);
    QCOMPARE(index.Find(QStringLiteral("+")), nullptr);

    // A few numbers at a time with heavy churn (a small table whose probe
    // runs now and then wrap around its end), checked after every step.
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    for (int round = 0; round < 100; ++round) {
        index.Clear();
        reference.clear();
        QStringList few;
        for (int i = 0; i < 14; ++i)
            few.append(QStringLiteral("+385%1").arg(random.bounded(1000000u)));
        for (int step = 0; step < 200; ++step) {
            const QString &number = few.at(int(random.bounded(few.size())));
            if (random.bounded(2)) {
                index.Add(number, &users[0]);
                reference.insert(number, &users[0]);
            } else {
                index.Remove(number, &users[0]);
                reference.remove(number);
            }
            for (const QString &other : qAsConst(few)) {
                QCOMPARE(index.Find(other), TwoPasses(reference, other));
                QString prefixed = other;
                PhoneUtils::changePrefix(prefixed);
                QCOMPARE(index.Find(prefixed), TwoPasses(reference, prefixed));
            }
        }
    }

    // Many numbers, entered and taken out in random order, so that the table
    // grows.
    index.Clear();
    reference.clear();
    QStringList many;
    for (int i = 0; i < 4000; ++i) {
        QString number = random.bounded(2) ? QStringLiteral("+") : QStringLiteral("00");
        for (int digit = 0; digit < 7; ++digit)
            number.append(QChar(QLatin1Char(char('0' + random.bounded(10)))));
        many.append(number);
    }
    for (int round = 0; round < 4; ++round) {
        for (const QString &number : qAsConst(many)) {
            User *user = &users[random.bounded(3)];
            if (random.bounded(3) == 0) {
                // The owner on record is passed, so a stored number does go. For a number not
                // stored this is nullptr, and nothing may change.
                index.Remove(number, reference.value(number));
                reference.remove(number);
            } else {
                index.Add(number, user);
                reference.insert(number, user);
            }
        }
        QCOMPARE(index.Size(), reference.size());
        for (const QString &number : qAsConst(many)) {
            QCOMPARE(index.Find(number), TwoPasses(reference, number));
            QString other = number;
            PhoneUtils::changePrefix(other);
            QCOMPARE(index.Find(other), TwoPasses(reference, other));
        }
    }
}

void TestMobileNumberIndex::reservedRoomIsKept()
{
    // Room made for a directory's numbers stays through a change of the
    // dialling code that comes with the same directory.
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    MobileNumberIndex index;
    User user;
    index.Add(QStringLiteral("+385915550100"), &user);
    PhoneUtils::internationalDialingCode = QStringLiteral("011");
    index.Reserve(5000);
    const int room = index.Slots();
    // At least four slots for each number reserved: 20,000 for 5,000.
    QVERIFY(room >= 4 * 5000);
    QCOMPARE(index.Find(QStringLiteral("011385915550100")), &user);
    // With the number added before, this makes 3,000, below the 5,000 reserved, so the table must
    // not be resized.
    for (int i = 0; i < 2999; ++i)
        index.Add(QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0')), &user);
    QCOMPARE(index.Slots(), room);
    QCOMPARE(index.Size(), 3000);
    QCOMPARE(index.Find(QStringLiteral("01115550002998")), &user);
    index.Clear();
    QCOMPARE(index.Slots(), 0);
}

void TestMobileNumberIndex::writtenNumbersArePreparedWhileHashed()
{
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    User user;
    MobileNumberIndex index;
    index.Add(QStringLiteral("+385915550101"), &user);
    for (const QString &written : {QStringLiteral("+385 91 555 0101"), QStringLiteral("+385 (91) 555-0101"),
                                   QStringLiteral("00385 91 555 0101"), QStringLiteral("00385915550101"),
                                   QStringLiteral(" +385915550101 ")}) {
        QString prepared = written;
        PhoneUtils::preparePhoneNumber(prepared);
        // FindWritten takes the text as a person writes it and must agree with preparing it first
        // and then calling Find.
        QCOMPARE(index.FindWritten(written), &user);
        QCOMPARE(index.Find(prepared), &user);
    }
    QCOMPARE(index.FindWritten(QStringLiteral("+385 91 555 0102")), nullptr);
    // A number longer than the buffer on the stack is prepared on the heap.
    const QString longNumber = QStringLiteral("+") + QString(70, QLatin1Char('1'));
    index.Add(longNumber, &user);
    QCOMPARE(index.FindWritten(QStringLiteral("+ ") + QString(70, QLatin1Char('1'))), &user);
}

TAVELO_TEST_MAIN(TestMobileNumberIndex)
#include "tst_mobilenumberindex.moc"
