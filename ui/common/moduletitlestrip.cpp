/*
 * Assembles the top of a module window: a column layout on the window and, as its first entry, a
 * bar holding the optional lock, the title and the optional action picture. The parts are owned by
 * the bar, and the caller fills in texts, pictures and click handlers.
 */
#include "ui/common/moduletitlestrip.h"

#include "ui/common/qtavelolabel.h"

// Qt
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QTaveloLabel *NewPicture(QWidget *parent, const char *name)
{
    auto *picture = new QTaveloLabel(parent);
    picture->setObjectName(QLatin1String(name));
    picture->setFixedSize(18, 18);
    picture->setScaledContents(true);
    picture->setCursor(Qt::PointingHandCursor);
    return picture;
}

} // namespace

ModuleTitleStrip CreateModuleTitleStrip(QWidget *window, QVBoxLayout **column, const char *titleName, bool withLock,
                                        const char *actionName)
{
    // This becomes the window's layout, so the window must not have one yet.
    auto *layout = new QVBoxLayout(window);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    *column = layout;

    ModuleTitleStrip strip;
    strip.bar = new QWidget(window);
    strip.bar->setObjectName(QStringLiteral("widgetTop"));
    strip.bar->setAttribute(Qt::WA_StyledBackground, true);
    strip.bar->setStyleSheet(QStringLiteral("#widgetTop { background-color: #1588C9; }"));
    auto *row = new QHBoxLayout(strip.bar);
    if (withLock) {
        strip.lock = NewPicture(strip.bar, "lblLockWindow");
        row->addWidget(strip.lock);
    }
    strip.title = new QLabel(strip.bar);
    strip.title->setObjectName(QLatin1String(titleName));
    strip.title->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    // The stretch of 1 gives the title all the spare width and so pushes the pictures to the
    // edges.
    row->addWidget(strip.title, 1, Qt::AlignCenter);
    if (actionName) {
        strip.action = NewPicture(strip.bar, actionName);
        row->addWidget(strip.action);
    }
    layout->addWidget(strip.bar);
    return strip;
}
