#include "ui/supervisor/pagescript.h"

// Qt
#include "ui/common/webview.h"

namespace pagescript {

QString Literal(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
        case '`':
        case '$':
        case '\'':
            out.append(QLatin1Char('\\'));
            out.append(c);
            break;
        case '\r':
            out.append(QLatin1String("\\r"));
            break;
        case '\n':
            out.append(QLatin1String("\\n"));
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

QString RecordField(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('|'), QLatin1String("%7C"));
    return out;
}

void Run(WebView *view, const QString &script)
{
    if (view)
        view->runJavaScript(script);
}

} // namespace pagescript
