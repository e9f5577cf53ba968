/*
 * Drives the add-contact dialog through its own widgets and judges it by the message boxes it
 * raises, its dialog result and the people read back from the address book. init() runs before
 * every test and every data row and points the address book at a new folder, so a check for an
 * empty or one-person book sees only what that row stored. Clicks are handled before click()
 * returns, which is why results are read on the next line without waiting.
 */
#include "core/contacts/vcardaddressbook.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/contacts/addcontactdialog.h"

// Qt
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

/// The add-contact dialog: its form, the name checks and what reaches the
/// Address Book (the vCard folder the contact store reads back).
class TestAddContactDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void formForEachStore();
    void namesAreRequired_data();
    void namesAreRequired();
    void addressBookGetsTrimmedNamesAndTypedNumber_data();
    void addressBookGetsTrimmedNamesAndTypedNumber();
    void cancelStoresNothing();

private:
    QString m_folder;
};

void TestAddContactDialog::init()
{
    // Clearing comes first: done after the folder is set, it would wipe address_book_folder again.
    testkit::TestEnvironment::ClearSettings();
    m_folder = testkit::TestEnvironment::NewFolder(QStringLiteral("addressbook"));
    SetSettingsValue(QStringLiteral("address_book_folder"), m_folder);
}

void TestAddContactDialog::formForEachStore()
{
    AddContactDialog book(QStringLiteral("+44 20 7946 0000"), AddContactDialog::AddressBook, nullptr);
    QCOMPARE(book.windowTitle(), QStringLiteral("Add contact into Address Book"));
    QCOMPARE(book.ui.txtPhoneNumber->text(), QStringLiteral("+44 20 7946 0000"));
    QCOMPARE(book.maximumSize(), QSize(313, 276));
    QStringList types;
    for (int i = 0; i < book.ui.cboPhoneType->count(); ++i) {
        types.append(book.ui.cboPhoneType->itemText(i));
        // The item data must equal the position, so "Mobile" at index 2 carries 2; the rows of the
        // storing test select a type by that same index.
        QCOMPARE(book.ui.cboPhoneType->itemData(i).toInt(), i);
    }
    QCOMPARE(types, (QStringList{"Home", "Work", "Mobile", "Fax", "Pager"}));
    QCOMPARE(book.ui.cboPhoneType->currentIndex(), 0);
    AddContactDialog google(QString(), AddContactDialog::Google, nullptr);
    QCOMPARE(google.windowTitle(), QStringLiteral("Add contact into Google"));
}

void TestAddContactDialog::namesAreRequired_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addRow("no first name") << QString() << "Lee" << "Plase enter first name." << "txtFirstName";
    QTest::addRow("blank first name") << "   " << "Lee" << "Plase enter first name." << "txtFirstName";
    // A valid first name lets the check get as far as the last name; the tab shows that other
    // white space than spaces counts as blank too.
    QTest::addRow("blank last name") << "Ann" << " \t " << "Plase enter last name." << "txtLastName";
}

void TestAddContactDialog::namesAreRequired()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    AddContactDialog dialog(QStringLiteral("555"), AddContactDialog::AddressBook, nullptr);
    dialog.show();
    dialog.ui.txtFirstName->setText(first);
    dialog.ui.txtLastName->setText(last);
    // Set up before the click, because the message box is raised inside click() and needs its OK
    // pressed there.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Vantory")});
    // Visibility is checked beside the result because 0 is also QDialog::Rejected: the result
    // alone would not tell a dialog still open from one that was closed.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString(), focus);
    QVERIFY(VCardAddressBook::People().isEmpty());
}

void TestAddContactDialog::addressBookGetsTrimmedNamesAndTypedNumber_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("label");
    QTest::addRow("Home") << 0 << "Home";
    QTest::addRow("Mobile") << 2 << "Mobile";
    QTest::addRow("Fax is a work fax") << 3 << "Fax Work";
    QTest::addRow("Pager") << 4 << "Pager";
}

// Enters names and a number padded with spaces, accepts, and reads the single person back. The
// names must come back trimmed, with the accent and the apostrophe intact, and the number must
// carry the label of the chosen type, so index 3 gives "Fax Work".
void TestAddContactDialog::addressBookGetsTrimmedNamesAndTypedNumber()
{
    QFETCH(int, type);
    QFETCH(QString, label);
    AddContactDialog dialog(QStringLiteral(" 0044 555 "), AddContactDialog::AddressBook, nullptr);
    dialog.ui.txtFirstName->setText(QStringLiteral("  Zoë "));
    dialog.ui.txtLastName->setText(QStringLiteral(" O'Brien  "));
    dialog.ui.cboPhoneType->setCurrentIndex(type);
    dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<VCardAddressBook::Person> people = VCardAddressBook::People();
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().firstName, QStringLiteral("Zoë"));
    QCOMPARE(people.first().lastName, QStringLiteral("O'Brien"));
    QCOMPARE(people.first().numbers.size(), 1);
    QCOMPARE(people.first().numbers.first().first, label);
    // Trimmed here before comparing, so the test leaves open whether the outer spaces of the
    // number are stored; the inner one must stay.
    QCOMPARE(people.first().numbers.first().second.trimmed(), QStringLiteral("0044 555"));
}

void TestAddContactDialog::cancelStoresNothing()
{
    AddContactDialog dialog(QStringLiteral("555"), AddContactDialog::AddressBook, nullptr);
    // Both names are valid, so nothing but the Cancel button can be what keeps the contact out of
    // the book.
    dialog.ui.txtFirstName->setText(QStringLiteral("Ann"));
    dialog.ui.txtLastName->setText(QStringLiteral("Lee"));
    dialog.ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(VCardAddressBook::People().isEmpty());
}

TAVELO_TEST_MAIN(TestAddContactDialog)
#include "tst_addcontactdialog.moc"
