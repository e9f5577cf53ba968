// The search box with completion: which entries a typed text suggests, the
// popup that shows them after the typing pause, picking one, and the value
// of an entry whose text is in the field.

#include "tests/kit/testmain.h"
#include "ui/contacts/searchbox.h"
#include "ui/contacts/searchboxcompleter.h"
#include "ui/contacts/searchboxwidget.h"

// Qt
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

// The texts are chosen so that "ab" occurs inside the first two only, in "Lab" and "Cabin", while
// "ext: 1" occurs in all three.
const QStringList kEntries{"Lab desk (ext: 10)", "Cabin (ext: 11)", "Reception (ext: 12)"};

} // namespace

class TestSearchBoxWidget final : public QObject
{
    Q_OBJECT

private slots:
    void suggestions_data();
    void suggestions();
    void popupAfterTheTypingPause();
    void atMostSevenRowsShow();
    void pickingAnEntry();
    void listDataKeepsTheEarlierMap();
};

void TestSearchBoxWidget::suggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("suggested");
    QTest::newRow("inside words, any case") << "AB" << QStringList{"Lab desk (ext: 10)", "Cabin (ext: 11)"};
    QTest::newRow("nothing typed matches all") << "" << kEntries;
    // The dot stands for the "x" and the class takes 10 and 12 but not 11, so "Cabin" drops out.
    QTest::newRow("the text is a pattern") << "e.t: 1[02]" << QStringList{"Lab desk (ext: 10)", "Reception (ext: 12)"};
    // The unclosed group must give an empty list, unlike the empty text above, which gives every
    // entry.
    QTest::newRow("an invalid pattern matches nothing") << "(ext" << QStringList();
    QTest::newRow("no match") << "zzz" << QStringList();
}

void TestSearchBoxWidget::suggestions()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, suggested);
    QCOMPARE(SearchBoxCompleter::Matches(kEntries, typed), suggested);
}

void TestSearchBoxWidget::popupAfterTheTypingPause()
{
    SearchBoxWidget box;
    box.SetData(kEntries);
    box.show();
    QTreeWidget *popup = box.completer()->popup();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("ab"));
    // Asked right after the keys, before the typing pause can end; QTRY_VERIFY then runs the event
    // loop until the popup comes up.
    QVERIFY(!popup->isVisible());
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->topLevelItemCount(), 2);
    QCOMPARE(popup->topLevelItem(0)->text(0), QStringLiteral("Lab desk (ext: 10)"));
    // The first row is current from the start, so Return alone picks it; pickingAnEntry relies on
    // this.
    QCOMPARE(popup->currentItem(), popup->topLevelItem(0));
    popup->hide();

    // Text set by the program never opens it.
    box.SetText(QStringLiteral("Cab"));
    // Three times the delay, so that a popup which merely came late would be up by the time of the
    // check.
    QTest::qWait(SearchBoxCompleter::kSuggestDelayMs * 3);
    QVERIFY(!popup->isVisible());
}

void TestSearchBoxWidget::atMostSevenRowsShow()
{
    SearchBoxWidget box;
    QStringList many;
    for (int i = 0; i < 10; ++i)
        many << QStringLiteral("Entry %1").arg(i);
    box.SetData(many);
    box.show();
    box.completer()->showCompletion(many);
    QTreeWidget *popup = box.completer()->popup();
    QCOMPARE(popup->width(), 400);
    // The height is limited to seven rows plus 3 pixels: rows of 20 pixels would give 143. All ten
    // entries stay in the tree.
    QCOMPARE(popup->height(), popup->sizeHintForRow(0) * 7 + 3);
    QCOMPARE(popup->topLevelItemCount(), 10);
}

void TestSearchBoxWidget::pickingAnEntry()
{
    SearchBoxWidget box;
    // The keys are the texts shown and searched; the values are what GetData returns once a key
    // stands in the field.
    box.SetData(QMap<QString, QVariant>{{"Bob Example (ext: 102)", "102"}, {"Cabin (ext: 11)", "11"}});
    box.show();
    QSignalSpy selected(&box, &SearchBoxWidget::selected);
    QTest::keyClicks(box.lineEdit(), QStringLiteral("bob"));
    QTreeWidget *popup = box.completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QCOMPARE(box.GetText(), QStringLiteral("Bob Example (ext: 102)"));
    // One pick emits the signal once, and it carries the entry's text, not its value "102".
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toString(), QStringLiteral("Bob Example (ext: 102)"));
    QCOMPARE(box.GetData().toString(), QStringLiteral("102"));

    // One character less is no entry any more.
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    QVERIFY(box.GetData().isNull());
}

void TestSearchBoxWidget::listDataKeepsTheEarlierMap()
{
    SearchBoxWidget box;
    box.SetData(QMap<QString, QVariant>{{"Cabin (ext: 11)", "11"}});
    // The list replaces what is suggested but not the map behind GetData, so the text of an
    // earlier entry still finds its value "11".
    box.SetData(QStringList{"Other"});
    box.SetText(QStringLiteral("Cabin (ext: 11)"));
    QCOMPARE(box.GetData().toString(), QStringLiteral("11"));
    QCOMPARE(SearchBoxCompleter::Matches(QStringList{"Other"}, QStringLiteral("Cab")), QStringList());
}

TAVELO_TEST_MAIN(TestSearchBoxWidget)
#include "tst_searchboxwidget.moc"
