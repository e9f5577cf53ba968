// The chat font dialog: what it selects from the stored keys, how the size
// follows family and style changes, the colour, and what OK and Cancel write.
// The fonts are whatever this machine has; the test picks among them.

#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/qtavelolabel.h"
#include "ui/preferences/fontdialog.h"

// Qt
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

namespace {

// A key that was never written comes back as an invalid QVariant, which lets a test tell "not
// written" from "written as empty".
QVariant Stored(const char *key)
{
    return GetSettingsValue(QLatin1String(key));
}

// Reads the item texts in list order without touching the selection, so a test can ask what is
// offered without causing a change.
QStringList Sizes(const FontDialog &dialog)
{
    QStringList sizes;
    for (int i = 0; i < dialog.sizes()->count(); ++i)
        sizes << dialog.sizes()->itemText(i);
    return sizes;
}

void Press(FontDialog &dialog, QDialogButtonBox::StandardButton which)
{
    // Clicks the real button, so the dialog's own handling of OK or Cancel runs. Neither pointer
    // is checked: the box must be named "buttonBox" and contain the requested button.
    dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which)->click();
}

/// A family with a regular style and a bold one, and the names of both.
bool FamilyWithBold(QString *family, QString *regular, QString *bold)
{
    QFontDatabase database;
    for (const QString &candidate : database.families()) {
        // Declared inside the loop, so a light style of one family is never paired with a bold one
        // of another.
        QString light, heavy;
        for (const QString &style : database.styles(candidate)) {
            // On this scale Normal is 50 and Bold 75, so a DemiBold of 63 counts as neither. The
            // last heavy style wins but the first light one: Light 25, Regular 50, Bold 75, Black
            // 87 gives "Light" and "Black".
            if (database.weight(candidate, style) >= 75 && !database.italic(candidate, style))
                heavy = style;
            else if (database.weight(candidate, style) <= 50 && !database.italic(candidate, style) && light.isEmpty())
                light = style;
        }
        if (!light.isEmpty() && !heavy.isEmpty()) {
            *family = candidate;
            *regular = light;
            *bold = heavy;
            // The three outputs are written only on success; with a false result they keep what
            // the caller had in them.
            return true;
        }
    }
    return false;
}

} // namespace

// QtTest runs the private slots as separate tests in the order declared, calling init before each
// of them.
class TestFontDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void storedFontIsSelected();
    void missingFamilyFallsBackToTheFirst();
    void sizeFollowsFamilyChanges();
    void okWritesCancelDoesNot();
    void colourChoice();
    void defaultButtonWritesNothing();
};

void TestFontDialog::init()
{
    // Settings written by one test would otherwise preselect a font in the next test's dialog.
    testkit::TestEnvironment::ClearSettings();
}

void TestFontDialog::storedFontIsSelected()
{
    QString family, regular, bold;
    if (!FamilyWithBold(&family, &regular, &bold))
        QSKIP("no font family with a bold style on this machine");
    // The keys are stored before the dialog is built, because the checks expect the selection to
    // be in place right after construction.
    SetSettingsValue(QStringLiteral("font_family2"), family);
    SetSettingsValue(QStringLiteral("font_style2"), bold);
    SetSettingsValue(QStringLiteral("font_size2"), 16);
    SetSettingsValue(QStringLiteral("font_color2"), QStringLiteral("#336699"));
    FontDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Font"));
    QCOMPARE(dialog.families()->currentItem()->text(), family);
    QCOMPARE(dialog.styles()->currentItem()->text(), bold);
    QCOMPARE(dialog.sizes()->currentText(), QStringLiteral("16"));
    // 13 is always offered.
    QVERIFY(Sizes(dialog).contains(QStringLiteral("13")));
    // The chosen colour is read from a property of the label, in the same #rrggbb form as the
    // stored key.
    QCOMPARE(dialog.findChild<QTaveloLabel *>(QStringLiteral("lblColor"))->property("color_rgb").toString(),
             QStringLiteral("#336699"));
    QVERIFY(dialog.sample()->toPlainText().contains(QStringLiteral("Sample")));
    QCOMPARE(dialog.sample()->font().family(), family);
    // 58 lies between Normal at 50 and DemiBold at 63, so the sample passes with whatever bold
    // face the system resolves, not only with exactly 75.
    QVERIFY(dialog.sample()->font().weight() >= 58);
    QVERIFY(dialog.sample()->isReadOnly());
}

void TestFontDialog::missingFamilyFallsBackToTheFirst()
{
    SetSettingsValue(QStringLiteral("font_family2"), QStringLiteral("No Such Family 123"));
    SetSettingsValue(QStringLiteral("font_size2"), 999);
    FontDialog dialog;
    QCOMPARE(dialog.families()->currentRow(), 0);
    QCOMPARE(dialog.styles()->currentRow(), 0);
    // A size the style does not offer: the smallest offered one.
    QCOMPARE(dialog.sizes()->currentIndex(), 0);
    // No colour was stored here, so black is the expected default.
    QCOMPARE(dialog.findChild<QTaveloLabel *>(QStringLiteral("lblColor"))->property("color_rgb").toString(),
             QStringLiteral("#000000"));
    Press(dialog, QDialogButtonBox::Ok);
    // OK stores what the dialog shows, so the unknown family name is replaced by the first
    // family's.
    QCOMPARE(Stored("font_family2").toString(), dialog.families()->item(0)->text());
}

void TestFontDialog::sizeFollowsFamilyChanges()
{
    FontDialog dialog;
    if (dialog.families()->count() < 2)
        QSKIP("needs two font families");
    // findText gives -1 when 15 is not offered. The last entry is used then: with nine sizes,
    // index 8.
    const int fifteen = dialog.sizes()->findText(QStringLiteral("15"));
    const int chosen = fifteen >= 0 ? fifteen : dialog.sizes()->count() - 1;
    const QString size = dialog.sizes()->itemText(chosen);
    dialog.sizes()->setCurrentIndex(chosen);
    // Another family returns to its first style; the size stays when offered.
    const int other = dialog.families()->currentRow() == 0 ? 1 : 0;
    dialog.families()->setCurrentRow(other);
    QCOMPARE(dialog.styles()->currentRow(), 0);
    // Which sizes exist depends on the machine's fonts. When the new style lacks the chosen one,
    // 12, 11 or the first entry is accepted.
    if (Sizes(dialog).contains(size))
        QCOMPARE(dialog.sizes()->currentText(), size);
    else
        QVERIFY(dialog.sizes()->currentText() == QLatin1String("12") || dialog.sizes()->currentText() == QLatin1String("11") ||
                dialog.sizes()->currentIndex() == 0);
    QCOMPARE(dialog.sample()->font().family(), dialog.families()->currentItem()->text());
}

void TestFontDialog::okWritesCancelDoesNot()
{
    QString family, regular, bold;
    if (!FamilyWithBold(&family, &regular, &bold))
        QSKIP("no font family with a bold style on this machine");
    {
        SetSettingsValue(QStringLiteral("font_family2"), family);
        SetSettingsValue(QStringLiteral("font_style2"), regular);
        FontDialog dialog;
        // The exact match keeps "Bold" from also finding "Bold Italic". The call to first() needs
        // a match, which the stored family provides.
        dialog.styles()->setCurrentRow(dialog.styles()->row(dialog.styles()->findItems(bold, Qt::MatchExactly).first()));
        Press(dialog, QDialogButtonBox::Cancel);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(Stored("font_style2").toString(), regular);
    // The settings were cleared and this test stored no weight, so an invalid value shows that
    // Cancel did not write the key.
    QVERIFY(!Stored("font_weight2").isValid());
    // Bold goes first on purpose: the second pass must then replace the "bold" weight left by the
    // first. In the other order a leftover weight would go unnoticed.
    for (const QString &style : {bold, regular}) {
        FontDialog dialog;
        dialog.styles()->setCurrentRow(dialog.styles()->row(dialog.styles()->findItems(style, Qt::MatchExactly).first()));
        Press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Stored("font_family2").toString(), family);
        QCOMPARE(Stored("font_style2").toString(), style);
        QCOMPARE(Stored("font_size2").toInt(), dialog.sizes()->currentText().toInt());
        QCOMPARE(Stored("font_color2").toString(), QStringLiteral("#000000"));
        QCOMPARE(Stored("font_weight2").toString(), style == bold ? QStringLiteral("bold") : QString());
    }
}

void TestFontDialog::colourChoice()
{
    FontDialog dialog;
    auto *colour = dialog.findChild<QTaveloLabel *>(QStringLiteral("lblColor"));
    // Replaces the colour chooser, so no modal window opens. An invalid QColor stands for a
    // cancelled choice and must leave the colour as it was.
    dialog.pickColor = [](const QColor &, QWidget *) { return QColor(); };
    emit colour->clicked();
    QCOMPARE(colour->property("color_rgb").toString(), QStringLiteral("#000000"));
    // Red is returned only when the current black is passed in as the initial colour. With any
    // other initial colour the result is invalid and the checks for #ff0000 fail.
    dialog.pickColor = [](const QColor &initial, QWidget *) {
        return initial == QColor(Qt::black) ? QColor(255, 0, 0) : QColor();
    };
    emit colour->clicked();
    QCOMPARE(colour->property("color_rgb").toString(), QStringLiteral("#ff0000"));
    QCOMPARE(colour->styleSheet(), QStringLiteral("background-color: #ff0000;"));
    // The colour is looked for in the sample's rich text, so this also covers the preview and not
    // just the label.
    QVERIFY(dialog.sample()->toHtml().contains(QStringLiteral("#ff0000")));
    Press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(Stored("font_color2").toString(), QStringLiteral("#ff0000"));
}

void TestFontDialog::defaultButtonWritesNothing()
{
    SetSettingsValue(QStringLiteral("font_color2"), QStringLiteral("#123456"));
    SetSettingsValue(QStringLiteral("font_size2"), 20);
    FontDialog dialog;
    dialog.findChild<QPushButton *>(QStringLiteral("BtnDefault"))->click();
    QCOMPARE(dialog.findChild<QTaveloLabel *>(QStringLiteral("lblColor"))->property("color_rgb").toString(),
             QStringLiteral("#000000"));
    QCOMPARE(dialog.sizes()->currentText(), QStringLiteral("13"));
    QCOMPARE(dialog.styles()->currentRow(), 0);
    // The button has reset the controls only; the stored colour is still the old one while the
    // dialog is open.
    QCOMPARE(Stored("font_color2").toString(), QStringLiteral("#123456"));
    Press(dialog, QDialogButtonBox::Cancel);
    QCOMPARE(Stored("font_size2").toInt(), 20);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc output is included after it; the
// meta-object code needs the full class definition.
TAVELO_TEST_MAIN(TestFontDialog)
#include "tst_fontdialog.moc"
