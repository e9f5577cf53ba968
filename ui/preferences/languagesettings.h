#pragma once

// Qt
#include <QStringList>
#include <QWidget>

/// The General page's language group: the languages of the installed
/// translation files, the stored choice and the button that adds a
/// translation file.
class LanguageSettings final : public QWidget
{
    Q_OBJECT

public:
    explicit LanguageSettings(QWidget *parent = nullptr);
    ~LanguageSettings() override;

    /// Writes "language".
    void Save();

private:
    /// The language table handed to the add-language dialog.
    QStringList m_languages;
};
