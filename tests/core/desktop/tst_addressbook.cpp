// Adding people to the desktop address book, read back as the contact store reads it.

#include "core/contacts/vcardaddressbook.h"
#include "core/desktop/cocoainitializer.h"
#include "core/base/settings.h"
#include "tests/kit/testmain.h"

using Numbers = QList<QPair<QString, QString>>;

// People are written through the two forms of CocoaInitializer::AddContact and read back through
// VCardAddressBook::People(), so the checks cover the whole round trip and not the file's text.
class TestAddressBook final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onePersonOneNumber_data();
    void onePersonOneNumber();
    void personWithNumbersAndAddresses();
    void kernelRelease();

private:
    QString m_folder;
};

void TestAddressBook::init()
{
    // Has to come before the folder is set, or it would wipe that setting again.
    testkit::TestEnvironment::ClearSettings();
    // A folder that does not exist yet: adding a person makes it.
    m_folder = testkit::TestEnvironment::NewFolder("book") + "/contacts";
    SetSettingsValue("address_book_folder", m_folder);
}

void TestAddressBook::onePersonOneNumber_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("label");
    QTest::newRow("home") << 0 << "Home";
    QTest::newRow("work") << 1 << "Work";
    QTest::newRow("mobile") << 2 << "Mobile";
    QTest::newRow("work fax") << 3 << "Fax Work";
    QTest::newRow("pager") << 4 << "Pager";
    // 9 lies outside the known types 0 to 4 and falls back to the label of type 1.
    QTest::newRow("other values: work") << 9 << "Work";
}

void TestAddressBook::onePersonOneNumber()
{
    QFETCH(int, type);
    QFETCH(QString, label);
    // Semicolon and comma separate fields in a vCard, so both names survive only if they are
    // escaped on writing and unescaped on reading; the "ë" does the same for text beyond ASCII.
    QVERIFY(CocoaInitializer::AddContact(QString::fromUtf8("Zoë; Ann"), "O'Neil, Jr.", "+1 555 0100", type));
    const QList<VCardAddressBook::Person> people = VCardAddressBook::People();
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().firstName, QString::fromUtf8("Zoë; Ann"));
    QCOMPARE(people.first().lastName, QStringLiteral("O'Neil, Jr."));
    QCOMPARE(people.first().numbers, Numbers({{label, "+1 555 0100"}}));
    QVERIFY(people.first().emails.isEmpty());
}

void TestAddressBook::personWithNumbersAndAddresses()
{
    QHash<QString, QString> numbers;
    numbers.insert("Business", "100");
    numbers.insert("Mobile", "200");
    numbers.insert("HomeFax", "300");
    numbers.insert("Primary", "400");
    numbers.insert("Pager", "500");
    numbers.insert("Car", "600");
    // Three addresses go in, but only the first two are expected back, in their given order.
    QVERIFY(CocoaInitializer::AddContact("Mary Ann Smith", numbers,
                                         {"mary@work.example", "mary@home.example", "third@example.com"}));
    const QList<VCardAddressBook::Person> people = VCardAddressBook::People();
    QCOMPARE(people.size(), 1);
    // The name splits at its last blank.
    QCOMPARE(people.first().firstName, QStringLiteral("Mary Ann"));
    QCOMPARE(people.first().lastName, QStringLiteral("Smith"));
    Numbers stored = people.first().numbers;
    // A QHash has no fixed order, so the numbers are sorted before the comparison. Business comes
    // back as Work and Primary as Main; Car has no type of its own and becomes a second Main.
    std::sort(stored.begin(), stored.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    // A label without a known type is kept as the main number.
    QCOMPARE(stored, Numbers({{"Work", "100"}, {"Mobile", "200"}, {"Fax Home", "300"}, {"Main", "400"},
                              {"Pager", "500"}, {"Main", "600"}}));
    QCOMPARE(people.first().emails, QStringList({"mary@work.example", "mary@home.example"}));

    // With no blank to split at, the whole name becomes the first name. Empty numbers and
    // addresses must not stop the person from being added.
    QVERIFY(CocoaInitializer::AddContact("Cher", {}, {}));
    bool found = false;
    // The book now holds two people, and the search makes no assumption about their order.
    for (const VCardAddressBook::Person &person : VCardAddressBook::People())
        found |= person.firstName == QLatin1String("Cher") && person.lastName.isEmpty();
    QVERIFY(found);
}

void TestAddressBook::kernelRelease()
{
    QVERIFY(tavelo::GetKernelRelease() > 0);
    // Expects a platform that does not report itself as macOS Mojave or later.
    QVERIFY(!tavelo::IsMojaveOrAbove());
}

TAVELO_TEST_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
