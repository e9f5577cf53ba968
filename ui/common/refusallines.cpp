#include "ui/common/refusallines.h"

// Qt
#include <QLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QVariant>

namespace {

/// The lines a box keeps (newest last), and whether their update waits.
const char kLinesProperty[] = "tavelo_refusal_lines";
const char kPendingProperty[] = "tavelo_refusal_update_pending";

} // namespace

QString RefusalLines::Line(const QString &text)
{
    QString line;
    line.reserve(qMin(text.size(), kLength));
    bool afterSpace = true;
    for (const QChar ch : text) {
        if (line.size() >= kLength)
            break;
        if (ch.isSpace() || ch.category() == QChar::Other_Control) {
            if (!afterSpace)
                line.append(QLatin1Char(' '));
            afterSpace = true;
            continue;
        }
        line.append(ch);
        afterSpace = false;
    }
    if (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    // Never half a character at the cut.
    if (!line.isEmpty() && line.at(line.size() - 1).isHighSurrogate())
        line.chop(1);
    return line;
}

bool RefusalLines::AddTo(QMessageBox *box, const QString &text)
{
    if (!box || !box->isVisible())
        return false;
    const QVariant kept = box->property(kLinesProperty);
    QStringList lines = kept.isValid() ? kept.toStringList() : box->text().split(QLatin1Char('\n'));
    lines.append(Line(text));
    while (lines.size() > kShown)
        lines.removeFirst();
    box->setProperty(kLinesProperty, lines);
    if (box->property(kPendingProperty).toBool())
        return true;
    // Laying the box out again is what costs: once for all the refusals of
    // this turn of the event loop.
    box->setProperty(kPendingProperty, true);
    QPointer<QMessageBox> guarded(box);
    QMetaObject::invokeMethod(
        box,
        [guarded] {
            if (guarded)
                Show(guarded);
        },
        Qt::QueuedConnection);
    return true;
}

void RefusalLines::Open(QMessageBox *box, const QString &text)
{
    const QString line = Line(text);
    box->setProperty(kLinesProperty, QStringList{line});
    box->setText(line);
    box->show();
    Fit(box);
}

void RefusalLines::Show(QMessageBox *box)
{
    box->setProperty(kPendingProperty, false);
    box->setText(box->property(kLinesProperty).toStringList().join(QLatin1Char('\n')));
    Fit(box);
}

void RefusalLines::Fit(QMessageBox *box)
{
    const QScreen *screen = box->screen();
    if (!screen || !box->isVisible())
        return;
    const QRect available = screen->availableGeometry();
    // The box fixes its size as it takes a text (wrapping it at most as wide
    // as the screen); the frame adds its own.
    const QSize frame(qMax(0, box->frameGeometry().width() - box->width()),
                      qMax(0, box->frameGeometry().height() - box->height()));
    const auto narrowed = [&] {
        const int width = available.width() - frame.width();
        if (box->minimumWidth() > width && box->layout()) {
            const int height = box->layout()->hasHeightForWidth() ? box->layout()->totalHeightForWidth(width)
                                                                  : box->minimumHeight();
            box->setFixedSize(width, height);
        }
        return box->minimumHeight() + frame.height() <= available.height();
    };
    QStringList lines = box->property(kLinesProperty).toStringList();
    while (!narrowed() && lines.size() > 1) {
        lines.removeFirst();
        box->setText(lines.join(QLatin1Char('\n')));
    }
    box->setProperty(kLinesProperty, lines);
    // Grown downwards, it is moved back onto the screen, OK included.
    const QRect placed = box->frameGeometry();
    const int width = box->minimumWidth() + frame.width();
    const int height = box->minimumHeight() + frame.height();
    const int x = qMax(available.left(), qMin(placed.x(), available.right() + 1 - width));
    const int y = qMax(available.top(), qMin(placed.y(), available.bottom() + 1 - height));
    if (x != placed.x() || y != placed.y())
        box->move(x, y);
}
