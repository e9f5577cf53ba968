// The language chooser of the General page and the add-language dialog: the
// table "languages.txt", which translation files are offered (the program's
// and those the user added), the stored choice, and copying a translation
// file into the user's folder, never the program's (a failed copy keeps the
// file that was there).

#include "core/base/globals.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/preferences/addlanguagedialog.h"
#include "ui/preferences/languagesettings.h"

// Qt
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

// POSIX
#include <csignal>
#include <sys/resource.h>

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Items(const QComboBox *chooser)
{
    QStringList items;
    for (int i = 0; i < chooser->count(); ++i)
        items << chooser->itemText(i) + QLatin1Char('=') + chooser->itemData(i).toString();
    return items;
}

} // namespace

class TestLanguages final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tableLines();
    void chooserOffersInstalledLanguages();
    void storedLanguageWithoutItsFile();
    void languagesOfBothFolders();
    void addLanguageCopiesTheFile();
    void addLanguageNeedsASelection();
    void failedCopyKeepsTheEarlierFile();

private:
    QString m_saved;
    QString m_savedUser;
};

void TestLanguages::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_saved = g_LanguagesPath;
    m_savedUser = g_UserLanguagesPath;
    g_LanguagesPath = testkit::TestEnvironment::NewFolder(QStringLiteral("lang"));
    // The user's folder does not exist until a language is added.
    g_UserLanguagesPath = testkit::TestEnvironment::NewFolder(QStringLiteral("data")) + QStringLiteral("/lang");
    Write(g_LanguagesPath + QStringLiteral("/languages.txt"),
          "de Deutsch\r\nnoname\n\rfr Fran\xc3\xa7" "ais\rpt_BR Portugu\xc3\xaas do Brasil\n\n\nit Italiano\n");
}

void TestLanguages::cleanup()
{
    g_LanguagesPath = m_saved;
    g_UserLanguagesPath = m_savedUser;
}

void TestLanguages::tableLines()
{
    const QStringList lines = LanguageSettings::ReadTable(g_LanguagesPath + QStringLiteral("/languages.txt"));
    QCOMPARE(lines, (QStringList{"de Deutsch", "noname", QString::fromUtf8("fr Fran\xc3\xa7" "ais"),
                                 QString::fromUtf8("pt_BR Portugu\xc3\xaas do Brasil"), "it Italiano"}));
    QVERIFY(LanguageSettings::ReadTable(g_LanguagesPath + QStringLiteral("/missing.txt")).isEmpty());
}

void TestLanguages::chooserOffersInstalledLanguages()
{
    // Offered: files the table names (any case), in file-name order; fr.lang has a line, xx.lang none.
    for (const char *name : {"it.lang", "DE.lang", "xx.lang", "pt_BR.lang"})
        Write(g_LanguagesPath + QLatin1Char('/') + QLatin1String(name), "qm");
    SetSettingsValue(QStringLiteral("language"), QStringLiteral("it"));
    LanguageSettings group;
    QCOMPARE(Items(group.chooser()), (QStringList{"English (default)=", "Deutsch=de", "Italiano=it",
                                                  QString::fromUtf8("Portugu\xc3\xaas do Brasil=pt_BR")}));
    QCOMPARE(group.chooser()->currentText(), QStringLiteral("Italiano"));
    group.chooser()->setCurrentIndex(0);
    group.Save();
    QCOMPARE(GetSettingsValue(QStringLiteral("language")).toString(), QString());
}

void TestLanguages::storedLanguageWithoutItsFile()
{
    SetSettingsValue(QStringLiteral("language"), QStringLiteral("de"));
    LanguageSettings group;
    QCOMPARE(group.chooser()->count(), 1);
    QCOMPARE(group.chooser()->currentIndex(), -1);
    group.Save();
    QCOMPARE(GetSettingsValue(QStringLiteral("language")).toString(), QString());
}

void TestLanguages::languagesOfBothFolders()
{
    // German and Italian come with the program, French and a newer German
    // the user added: each offered once, the user's file used.
    QVERIFY(QDir().mkpath(g_UserLanguagesPath));
    Write(g_LanguagesPath + QStringLiteral("/de.lang"), "program's");
    Write(g_LanguagesPath + QStringLiteral("/it.lang"), "program's");
    Write(g_UserLanguagesPath + QStringLiteral("/de.lang"), "user's");
    Write(g_UserLanguagesPath + QStringLiteral("/fr.lang"), "user's");
    LanguageSettings group;
    QCOMPARE(Items(group.chooser()), (QStringList{"English (default)=", "Deutsch=de",
                                                  QString::fromUtf8("Fran\xc3\xa7" "ais=fr"), "Italiano=it"}));
    QCOMPARE(Read(LanguageSettings::LanguageFile(QStringLiteral("de"))), QByteArray("user's"));
    QCOMPARE(Read(LanguageSettings::LanguageFile(QStringLiteral("fr"))), QByteArray("user's"));
    QCOMPARE(Read(LanguageSettings::LanguageFile(QStringLiteral("it"))), QByteArray("program's"));
}

void TestLanguages::addLanguageCopiesTheFile()
{
    const QString source = testkit::TestEnvironment::NewFolder(QStringLiteral("download")) + QStringLiteral("/any.qm");
    Write(source, "german translation");
    LanguageSettings group;
    QCOMPARE(group.chooser()->count(), 1);
    testkit::OnNextModal<AddLanguageDialog>([source](AddLanguageDialog *dialog) {
        // Every language of the table is offered, the one without a space not.
        QCOMPARE(dialog->languages()->count(), 4);
        dialog->languages()->setCurrentRow(0);
        dialog->languages()->item(0)->setSelected(true);
        dialog->chooseFile = [source](QWidget *) { return source; };
        testkit::MessageBoxDriver boxes;
        boxes.pressOnce(QStringLiteral("OK"));
        dialog->findChild<QPushButton *>(QStringLiteral("BtnOK"))->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Language file was added successfully.")});
    });
    group.findChild<QPushButton *>(QStringLiteral("BtnAddLanguage"))->click();
    // Installed in the user's folder under the language's code, not the
    // chosen file's name; the program's folder is left alone; listed at once.
    QCOMPARE(Read(g_UserLanguagesPath + QStringLiteral("/de.lang")), QByteArray("german translation"));
    QVERIFY(!QFile::exists(g_LanguagesPath + QStringLiteral("/de.lang")));
    QCOMPARE(LanguageSettings::LanguageFile(QStringLiteral("de")), g_UserLanguagesPath + QStringLiteral("/de.lang"));
    QCOMPARE(Items(group.chooser()), (QStringList{"English (default)=", "Deutsch=de"}));
    // The stored language stays selected.
    QCOMPARE(group.chooser()->currentIndex(), 0);
}

void TestLanguages::addLanguageNeedsASelection()
{
    AddLanguageDialog dialog(LanguageSettings::ReadTable(g_LanguagesPath + QStringLiteral("/languages.txt")));
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    dialog.OnOK();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Please select language to add first.")});
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // A cancelled file chooser copies nothing and keeps the dialog open.
    dialog.languages()->item(1)->setSelected(true);
    dialog.chooseFile = [](QWidget *) { return QString(); };
    dialog.OnOK();
    QVERIFY(!QFile::exists(g_LanguagesPath + QStringLiteral("/fr.lang")));
    QVERIFY(!QFile::exists(g_UserLanguagesPath + QStringLiteral("/fr.lang")));
}

void TestLanguages::failedCopyKeepsTheEarlierFile()
{
    QVERIFY(QDir().mkpath(g_UserLanguagesPath));
    const QString target = g_UserLanguagesPath + QStringLiteral("/de.lang");
    Write(target, "earlier");
    const QString source = testkit::TestEnvironment::NewFolder(QStringLiteral("download")) + QStringLiteral("/big.qm");
    Write(source, QByteArray(256 * 1024, 'x'));
    AddLanguageDialog dialog(LanguageSettings::ReadTable(g_LanguagesPath + QStringLiteral("/languages.txt")));
    dialog.languages()->item(0)->setSelected(true);
    dialog.chooseFile = [source](QWidget *) { return source; };
    // Writes beyond 4 KiB fail (also for root): the copy breaks off half-way.
    struct rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    dialog.OnOK();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Could not copy language file into languages folder. Perhaps you "
                                                       "should try running application with administrative privileges.")});
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(Read(target), QByteArray("earlier"));
    // No half-written file is left beside it.
    QCOMPARE(QDir(g_UserLanguagesPath).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TAVELO_TEST_MAIN(TestLanguages)
#include "tst_languages.moc"
