#pragma once

// Qt
#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

/// Marks the search words in the chat-history preview: bold white text on
/// #1588C9 wherever the words, joined into one case-insensitive regular
/// expression, match.
class Highlighter final : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit Highlighter(QTextDocument *parent);

    /// Replaces the words; the document is not redrawn.
    void SetKeywords(const QStringList &words);
    QStringList Keywords() const { return m_words; }

protected:
    void highlightBlock(const QString &text) override;

private:
    QStringList m_words;
    /// The words joined with "|", compiled once per word list.
    QRegularExpression m_pattern;
    QTextCharFormat m_format;
};
