/*
 * Builds the empty blue bar and hands its row back through the out parameter, which must not be
 * null.
 */
#include "ui/common/moduleheaderbar.h"

// Qt
#include <QHBoxLayout>
#include <QWidget>

QWidget *CreateModuleHeaderBar(QWidget *parent, QHBoxLayout **row)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("widgetTop"));
    // A plain QWidget paints a style sheet background with this attribute.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#widgetTop { background-color: #1588C9; }"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 6, 10, 6);
    *row = layout;
    return bar;
}
