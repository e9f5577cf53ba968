#include "ui/common/qtavelolabel.h"

// Qt
#include <QMouseEvent>

QTaveloLabel::QTaveloLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

QTaveloLabel::~QTaveloLabel() = default;

void QTaveloLabel::mousePressEvent(QMouseEvent *event)
{
    // The label base is not called and the event stays accepted, so the
    // press goes no further.
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit leftMouseDown();
}

void QTaveloLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit clicked();
    else
        emit rightClicked();
}

void QTaveloLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
}
