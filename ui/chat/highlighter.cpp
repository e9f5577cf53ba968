#include "ui/chat/highlighter.h"

Highlighter::Highlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{
    m_format.setFontWeight(75);
    m_format.setForeground(Qt::white);
    m_format.setBackground(QColor(0x15, 0x88, 0xC9));
}

void Highlighter::SetKeywords(const QStringList &words)
{
    m_words = words;
    // The words are pattern text as typed; an invalid pattern marks nothing.
    m_pattern = QRegularExpression(words.join(QLatin1Char('|')), QRegularExpression::CaseInsensitiveOption);
}

void Highlighter::highlightBlock(const QString &text)
{
    if (m_words.isEmpty())
        return;
    const QRegularExpression &pattern = m_pattern;
    if (!pattern.isValid())
        return;
    int from = 0;
    while (from <= text.length()) {
        const QRegularExpressionMatch match = pattern.match(text, from);
        if (!match.hasMatch())
            break;
        const int start = match.capturedStart();
        const int length = match.capturedLength();
        if (length > 0)
            setFormat(start, length, m_format);
        // An empty match ("a*", "x|") marks nothing and the scan moves on by
        // one character, so it always ends.
        from = start + qMax(length, 1);
    }
}
