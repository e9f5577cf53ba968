#pragma once

// Qt
#include <QGroupBox>
#include <QStringList>

class QComboBox;
class QPushButton;

/// The General page's language group: the languages whose translation file
/// is in the languages folder and that the table "languages.txt" names, the
/// stored choice ("language", used from the next start) and the button that
/// adds a translation file.
class LanguageSettings final : public QGroupBox
{
    Q_OBJECT

public:
    explicit LanguageSettings(QWidget *parent = nullptr);
    ~LanguageSettings() override;

    /// Refills the chooser from both languages folders (the program's and the
    /// user's) and selects the stored language.
    void LoadLanguages();
    /// Writes "language": the chosen code, empty for English.
    void Save();

    /// The lines of "languages.txt" ("<code> <name>"), read once.
    QStringList lines() const { return m_lines; }
    /// The lines of a languages table, split at any line break, blank lines dropped.
    static QStringList ReadTable(const QString &path);
    /// The translation file of a language code: the one the user added
    /// (g_UserLanguagesPath) when there is one, else the program's own.
    static QString LanguageFile(const QString &code);
    QComboBox *chooser() const { return m_languages; }

public slots:
    void OnAddLanguageClicked();

private:
    QStringList m_lines;
    QComboBox *m_languages = nullptr;
    QPushButton *m_add = nullptr;
};
