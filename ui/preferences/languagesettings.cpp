/*
 * Offers the interface languages in a chooser and stores the chosen code. The constructor reads
 * the names table once into m_lines; LoadLanguages then matches those lines with the translation
 * files in both folders, and runs again after a file was added. A selection takes no effect by
 * itself: it is stored when the owner calls Save.
 */
#include "ui/preferences/languagesettings.h"

#include "core/base/globals.h"
#include "core/base/settings.h"
#include "ui/preferences/addlanguagedialog.h"

// Qt
#include <QComboBox>
#include <QDir>
#include <QMap>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextStream>
#include <QVBoxLayout>

LanguageSettings::LanguageSettings(QWidget *parent)
    : QGroupBox(tr("Language"), parent)
{
    setObjectName(QStringLiteral("groupBox_3"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_languages = new QComboBox(this);
    m_languages->setObjectName(QStringLiteral("cboLanguages"));
    m_languages->setMinimumWidth(160);
    m_add = new QPushButton(tr("Add language"), this);
    m_add->setObjectName(QStringLiteral("BtnAddLanguage"));
    row->addWidget(m_languages);
    row->addWidget(m_add);
    row->addStretch(1);
    layout->addLayout(row);
    auto *note = new QLabel(tr("(Note: application restart is required)"), this);
    note->setObjectName(QStringLiteral("label_11"));
    layout->addWidget(note);

    m_lines = ReadTable(g_LanguagesPath + QStringLiteral("/languages.txt"));
    LoadLanguages();
    connect(m_add, &QPushButton::clicked, this, &LanguageSettings::OnAddLanguageClicked);
}

LanguageSettings::~LanguageSettings() = default;

QStringList LanguageSettings::ReadTable(const QString &path)
{
    QFile file(path);
    // A table that cannot be opened counts as empty. The chooser then offers English only, since a
    // translation file needs a line in the table to be listed.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The table is small; a larger file is no languages table.
    if (file.size() > 1024 * 1024)
        return {};
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll().split(QRegularExpression(QStringLiteral("(\r\n)|(\n\r)|\r|\n")), Qt::SkipEmptyParts);
}

// Only the user's file is checked for existence; the program's path is returned as the fallback
// even if no such file is there.
QString LanguageSettings::LanguageFile(const QString &code)
{
    const QString name = code + QStringLiteral(".lang");
    if (!g_UserLanguagesPath.isEmpty() && QFileInfo::exists(g_UserLanguagesPath + QLatin1Char('/') + name))
        return g_UserLanguagesPath + QLatin1Char('/') + name;
    return g_LanguagesPath + QLatin1Char('/') + name;
}

void LanguageSettings::LoadLanguages()
{
    m_languages->clear();
    m_languages->addItem(tr("English (default)"), QString());
    // The program's languages and those the user added, each code once, in file-name order.
    QMap<QString, QString> codes;
    for (const QString &folder : {g_LanguagesPath, g_UserLanguagesPath}) {
        if (folder.isEmpty())
            continue;
        for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.lang")}, QDir::Files)) {
            const QString code = file.fileName().remove(QStringLiteral(".lang"));
            // The lower-case key makes "de.lang" and "DE.lang" one entry, and the map sorts by it.
            codes.insert(code.toLower(), code);
        }
    }
    for (const QString &code : qAsConst(codes)) {
        for (const QString &line : qAsConst(m_lines)) {
            // The first space separates code and name: "de Deutsch" gives "de" as item data and
            // "Deutsch" as text. The first matching line wins.
            const int space = line.indexOf(QLatin1Char(' '));
            if (space < 0 || line.left(space).compare(code, Qt::CaseInsensitive) != 0)
                continue;
            m_languages->addItem(line.mid(space + 1), line.left(space));
            break;
        }
    }
    const QString stored = GetSettingsValue(QStringLiteral("language"), QString()).toString();
    if (stored.isEmpty()) {
        m_languages->setCurrentIndex(0);
        return;
    }
    // findData returns -1 for a code that is not listed, which leaves nothing selected.
    m_languages->setCurrentIndex(m_languages->findData(stored, Qt::UserRole, Qt::MatchExactly));
}

// The reload selects the stored language again, so a choice not yet saved is dropped.
void LanguageSettings::OnAddLanguageClicked()
{
    AddLanguageDialog dialog(m_lines, window());
    if (dialog.exec() == QDialog::Accepted)
        LoadLanguages();
}

void LanguageSettings::Save()
{
    SetSettingsValue(QStringLiteral("language"), m_languages->currentData().toString());
}
