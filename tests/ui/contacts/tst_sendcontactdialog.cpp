/*
 * Runs the contact card dialog against a logged-in client and a simulated PBX, with message boxes
 * answered and external launches recorded. A card leaves either as a user_event command or as a
 * mailto link, and a received one is opened from an envelope string and saved as a person in the
 * Address Book. Dialogs delete themselves after an accepted OK, so the tests read what they need
 * before the click and hold a QPointer where they wait for the end. A refused OK leaves the dialog
 * open with one more text in the message box driver.
 */
#include "core/contacts/contact.h"
#include "core/contacts/contactcard.h"
#include "core/contacts/vcardaddressbook.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/imageloader.h"
#include "ui/contacts/sendcontactdialog.h"

// Qt
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>

#include <memory>

/// Contact cards sent and received through the PBX simulator, by e-mail and
/// into the Address Book: the lists, the checks of OK and the three roads.
class TestSendContactDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cardTravelsThroughThePbx();
    void outboundListsOnlineColleagues();
    void acceptChecks_data();
    void acceptChecks();
    void emailRoadEncodesEveryPart();
    void receivedCardIsSavedToTheAddressBook();
    void sendingWhileLoggedOutSaysSo();

private:
    Contact Sample() const;
    QPushButton *Ok(SendContactDialog *dialog) const;

    // Declared before m_fx and so destroyed after it: the simulator outlives the client that is
    // connected to it. cleanup() keeps the same order by hand.
    testkit::PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
    testkit::MessageBoxDriver m_boxes;
};

// Qt Test calls this before each test function, so online states, commands and message texts of
// one test don't reach the next. The order matters: settings are written after ClearSettings,
// which would drop them, and LogIn needs both the fixture and the started simulator.
void TestSendContactDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("address_book_folder"), testkit::TestEnvironment::NewFolder(QStringLiteral("book")));
    QNClient::UpdateRequired = false;
    qnpapi::init();
    ImageLoader::getInstance()->LoadImages();
    m_fx = std::make_unique<ServerFixture>();
    QVERIFY(m_sim.Start());
    QVERIFY(sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows));
    m_boxes.clear();
    // Message boxes would wait for a user, so each is answered with OK while its text is kept. The
    // list starts empty, which lets the tests compare it as a whole.
    m_boxes.pressAlways(QStringLiteral("OK"));
}

void TestSendContactDialog::cleanup()
{
    m_boxes.disarm();
    if (m_fx && m_fx->server)
        m_fx->server->Disconnect();
    m_fx.reset();
    m_sim.Kill();
}

// The name holds characters that separate the fields of a mailto link ("&", "?", "=") and a letter
// outside ASCII, so a part left unencoded shows up in the tests. The label Mobile is inserted
// twice to cover a repeated label.
Contact TestSendContactDialog::Sample() const
{
    Contact contact;
    contact.name = QStringLiteral("Zoë & Co?x=1");
    contact.emails = QStringList{QStringLiteral("zoe@example.org")};
    contact.numbers.insert(QStringLiteral("Mobile"), QStringLiteral("+44 7700 900001"));
    contact.numbers.insert(QStringLiteral("Mobile"), QStringLiteral("+44 7700 900002"));
    contact.numbers.insert(QStringLiteral("Work"), QStringLiteral("020 7946 0000"));
    return contact;
}

// Finds the button by its visible text, which must be exactly "OK"; "&OK" would not match. Callers
// click the result without a null check, so the dialog must have such a button.
QPushButton *TestSendContactDialog::Ok(SendContactDialog *dialog) const
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("OK"))
            return button;
    }
    return nullptr;
}

void TestSendContactDialog::cardTravelsThroughThePbx()
{
    // Alice sends a card to herself: the PBX hands it back as a user event
    // stamped with her extension, and the inbound dialog shows it.
    g_pServer->FindUser(QStringLiteral("101"))->SetJabberPresence(0, QString(), QString());
    QPointer<SendContactDialog> outbound = SendContactDialog::OpenForContact(Sample(), false, nullptr);
    // The spy has to exist before the click, or the returning event could pass unseen.
    QSignalSpy received(g_pServer, &Server::contactVCardReceived);
    // The own extension is never in the list: pick 101 by hand, as the PBX allows it.
    outbound->list()->addItem(QStringLiteral("me"), QStringLiteral("101"));
    // The added item is the last one, so its index is count minus one. Its data "101" is the
    // receiver; "me" is only the label.
    outbound->list()->setCurrentIndex(outbound->list()->count() - 1);
    // Read before the click, because the dialog is gone once the card is sent.
    const QString envelope = outbound->GetContactData();
    Ok(outbound)->click();
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("user_event")));
    QVariantMap sent;
    // The simulator's list may hold other commands as well, so the loop filters by action and
    // keeps the last match. With no match "sent" stays empty and the first comparison below fails.
    for (const QVariant &command : m_sim.ReceivedCommands()) {
        if (command.toMap().value(QStringLiteral("action")) == QLatin1String("user_event"))
            sent = command.toMap();
    }
    QCOMPARE(sent.value(QStringLiteral("event")).toString(), QStringLiteral("ue_vcard"));
    QCOMPARE(sent.value(QStringLiteral("to")).toString(), QStringLiteral("101"));
    QVERIFY(!sent.contains(QStringLiteral("actionid")));
    // The data field is the Base64 form of the envelope's UTF-8 bytes; decoding both steps must
    // give back the same text, "ë" included.
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(sent.value(QStringLiteral("data")).toByteArray())), envelope);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().at(0).toString(), QStringLiteral("101"));
    QCOMPARE(received.first().at(1).toString(), envelope);
    QTRY_VERIFY(outbound.isNull());

    QPointer<SendContactDialog> inbound =
        SendContactDialog::ShowReceived(received.first().at(0).toString(), received.first().at(1).toString(), nullptr);
    QVERIFY(inbound);
    QCOMPARE(inbound->windowTitle(), QStringLiteral("vCard received"));
    // ShowReceived got only the extension 101; the name comes from looking that user up.
    QCOMPARE(inbound->fromLabel()->text(), QStringLiteral("from Alice Example"));
    QCOMPARE(inbound->nameEditor()->text(), QStringLiteral("Zoë & Co?x=1"));
    // Of the two Mobile numbers the later line wins: Mobile and Work remain.
    QCOMPARE(inbound->details()->rowCount(), 4);
    QCOMPARE(inbound->list()->itemText(0), QStringLiteral("Address Book"));
    QCOMPARE(inbound->list()->itemData(1).toString(), QStringLiteral("google"));
    inbound->reject();
    QTRY_VERIFY(inbound.isNull());
    // A card from an unknown extension is ignored.
    QVERIFY(!SendContactDialog::ShowReceived(QStringLiteral("999"), envelope, nullptr));
}

void TestSendContactDialog::outboundListsOnlineColleagues()
{
    // Nobody online in chat: the PBX list offers nobody and OK says so.
    auto *pbx = SendContactDialog::OpenForContact(Sample(), false, nullptr);
    // The placeholder is an item of its own, so the count is 1 here as well as below with one real
    // colleague. Only the text or the item data tells the two cases apart.
    QCOMPARE(pbx->list()->count(), 1);
    QCOMPARE(pbx->list()->itemText(0), QStringLiteral("No online users"));
    QVERIFY(!pbx->emailField()->isVisible());
    Ok(pbx)->click();
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("There are no online users currently.")});
    // OK has left the dialog open, so the test closes it. The next dialog is opened only after the
    // presence changes, as its list is expected to show them.
    pbx->reject();
    // Online colleagues are listed by name with their extension, never the own user.
    g_pServer->FindUser(QStringLiteral("102"))->SetJabberPresence(0, QString(), QString());
    g_pServer->FindUser(QStringLiteral("101"))->SetJabberPresence(0, QString(), QString());
    auto *again = SendContactDialog::OpenForContact(Sample(), false, nullptr);
    QCOMPARE(again->list()->count(), 1);
    QCOMPARE(again->list()->itemData(0).toString(), QStringLiteral("102"));
    again->reject();
    // By e-mail every colleague is listed with an address; typing a listed one selects it.
    auto *mail = SendContactDialog::OpenForContact(Sample(), true, nullptr);
    // isVisible() is true only when the widget and its parents are shown, so the dialog must be
    // shown before the field is checked.
    mail->show();
    QCOMPARE(mail->list()->count(), g_pServer->GetUsers().size() - 1);
    QVERIFY(mail->emailField()->isVisible());
    QCOMPARE(mail->emailField()->text(), mail->list()->itemData(0).toString());
    const QString last = mail->list()->itemData(mail->list()->count() - 1).toString();
    mail->emailField()->setText(last);
    QCOMPARE(mail->list()->currentIndex(), mail->list()->count() - 1);
    // An address that is in no row leaves the selection where it was, and the selected row doesn't
    // write its own address back over the typed one.
    mail->emailField()->setText(QStringLiteral("someone@else.org"));
    QCOMPARE(mail->list()->currentIndex(), mail->list()->count() - 1);
    QCOMPARE(mail->emailField()->text(), QStringLiteral("someone@else.org"));
    mail->reject();
}

// The check asks only for a dot and an at sign anywhere in the text: "ann@example" lacks the
// first, "ann.example.org" the second, and ".@" has both.
void TestSendContactDialog::acceptChecks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("no dot") << "ann@example" << false;
    QTest::addRow("no at sign") << "ann.example.org" << false;
    QTest::addRow("any order will do") << ".@" << true;
    QTest::addRow("plain address") << "ann@example.org" << true;
}

void TestSendContactDialog::acceptChecks()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    // Must be in place before OK is clicked, so that the opening of the mail link lands in calls()
    // and can be counted.
    testkit::RecordingLauncher launcher;
    QPointer<SendContactDialog> dialog = SendContactDialog::OpenForContact(Sample(), true, nullptr);
    dialog->emailField()->setText(address);
    Ok(dialog)->click();
    // An accepted address gives one launch, no box, and a dialog that deletes itself. A refused
    // one gives one box, no launch, and a dialog still open, which the test then closes.
    if (accepted) {
        QVERIFY(m_boxes.texts().isEmpty());
        QTRY_COMPARE(launcher.calls().size(), 1);
        QTRY_VERIFY(dialog.isNull());
    } else {
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Receiving email address is not valid. Please enter or "
                                                             "choose a valid email address and try again.")});
        QVERIFY(launcher.calls().isEmpty());
        dialog->reject();
    }
}

void TestSendContactDialog::emailRoadEncodesEveryPart()
{
    testkit::RecordingLauncher launcher;
    auto *dialog = SendContactDialog::OpenForContact(Sample(), true, nullptr);
    dialog->emailField()->setText(QStringLiteral("bob@example.com"));
    // The link and the card are taken before OK, after which the dialog deletes itself.
    const QString link = dialog->MailtoLink();
    const QString card = dialog->GetVCard();
    Ok(dialog)->click();
    QTRY_COMPARE(launcher.calls().size(), 1);
    // The launch may be recorded as a URL or as a command whose first argument is the link.
    // value(0) of an empty argument list is an empty string, which then fails the scheme check
    // instead of crashing.
    const QUrl url = launcher.calls().first().url.isValid() ? launcher.calls().first().url
                                                             : QUrl(launcher.calls().first().arguments.value(0));
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), QStringLiteral("bob@example.com"));
    // The contact's "&" and "?" stay inside the subject: no extra fields.
    const QUrlQuery query(QUrl::fromEncoded(link.toLatin1()));
    // An "&" left unencoded in the name would end the subject early and start a third field, so
    // the count of two proves the encoding along with the full texts below.
    QCOMPARE(query.queryItems().size(), 2);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("vCard: Zoë & Co?x=1"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    QVERIFY(body.startsWith(QStringLiteral("Contact card information for Zoë & Co?x=1:\n\nName: Zoë & Co?x=1\n")));
    QVERIFY(body.contains(QLatin1String("Email: zoe@example.org\n")));
    // After the readable summary the body carries the card itself, unchanged from GetVCard(),
    // between the two marker lines.
    QVERIFY(body.contains(QStringLiteral("\n===== BEGIN vCard 4.0 =====\n") + card
                          + QStringLiteral("\n===== END vCard 4.0 =====\n")));
    QVERIFY(body.endsWith(QLatin1String("\nBest regards,\nAlice Example\n\nSent from my Tavelo")));
}

void TestSendContactDialog::receivedCardIsSavedToTheAddressBook()
{
    contactcard::Card card;
    card.name = QStringLiteral("Ann Marie Lee");
    card.emails = QStringList{QStringLiteral("ann@example.org")};
    card.numbers.insert(QStringLiteral("Mobile"), QStringLiteral("555 1"));
    // Builds the string a sender would transmit, without going through the PBX. ShowReceived also
    // needs a known extension as the sender, hence 102 below.
    const QString envelope = contactcard::Envelope(contactcard::CardText(card));
    // A cleared name is refused and the field gets the focus.
    QPointer<SendContactDialog> dialog = SendContactDialog::ShowReceived(QStringLiteral("102"), envelope, nullptr);
    QVERIFY(dialog);
    dialog->activateWindow();
    dialog->nameEditor()->setText(QStringLiteral("   "));
    Ok(dialog)->click();
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Please specify name for the new contact.")});
    QTRY_COMPARE(dialog->focusWidget(), dialog->nameEditor());
    // Google without the integration is refused.
    dialog->nameEditor()->setText(QStringLiteral("  Ann Marie Lee "));
    dialog->list()->setCurrentIndex(1);
    Ok(dialog)->click();
    QCOMPARE(m_boxes.texts().last(), QStringLiteral("You must enable Google integration in Preferences dialog in "
                                                    "order to add contacts to Google."));
    QVERIFY(dialog);
    // The Address Book: the name split at its last blank, trimmed.
    dialog->list()->setCurrentIndex(0);
    Ok(dialog)->click();
    QTRY_VERIFY(dialog.isNull());
    const QList<VCardAddressBook::Person> people = VCardAddressBook::People();
    // Exactly one person: the two refused attempts before must have stored nothing. The book is
    // empty at the start because init() sets a new folder.
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().firstName, QStringLiteral("Ann Marie"));
    QCOMPARE(people.first().lastName, QStringLiteral("Lee"));
    QCOMPARE(people.first().emails, QStringList{QStringLiteral("ann@example.org")});
}

void TestSendContactDialog::sendingWhileLoggedOutSaysSo()
{
    // A colleague must be online, or OK would stop earlier with the message about no online users.
    g_pServer->FindUser(QStringLiteral("102"))->SetJabberPresence(0, QString(), QString());
    QPointer<SendContactDialog> dialog = SendContactDialog::OpenForContact(Sample(), false, nullptr);
    SetLoggedIn(false);
    Ok(dialog)->click();
    // Set back before the first check, because a failing QCOMPARE leaves the function at once and
    // the flag would stay false for the tests that follow.
    SetLoggedIn(true);
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("The vCard was not sent: you are not logged in.")});
    // Unlike a refused input, the failed sending closes the dialog after its message.
    QTRY_VERIFY(dialog.isNull());
    // That nothing is sent can't be waited for, so a wrongly sent command gets 200 ms to reach the
    // simulator before the list is searched.
    QTest::qWait(200);
    for (const QVariant &command : m_sim.ReceivedCommands())
        QVERIFY(command.toMap().value(QStringLiteral("action")) != QLatin1String("user_event"));
}

TAVELO_TEST_MAIN(TestSendContactDialog)
#include "tst_sendcontactdialog.moc"
