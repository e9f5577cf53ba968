#include "ui/common/refusallines.h"

// Qt
#include <QMessageBox>
#include <QStringList>

QString RefusalLines::Line(const QString &text)
{
    return text.left(kLength);
}

bool RefusalLines::AddTo(QMessageBox *box, const QString &text)
{
    if (!box || !box->isVisible())
        return false;
    QStringList lines = box->text().split(QLatin1Char('\n'));
    lines.append(Line(text));
    while (lines.size() > kShown)
        lines.removeFirst();
    box->setText(lines.join(QLatin1Char('\n')));
    return true;
}
