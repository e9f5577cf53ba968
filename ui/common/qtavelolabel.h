#pragma once

// Qt
#include <QLabel>

/// A label that turns mouse presses and releases into signals, so that it can
/// serve as a link or a button. Presses and releases over it stay with it:
/// they reach neither its parent nor the label's own text interaction.
class QTaveloLabel : public QLabel
{
    Q_OBJECT

public:
    explicit QTaveloLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QTaveloLabel() override;

signals:
    /// The left button was released over the label.
    void clicked();
    /// Any other button was released over the label. No form listens today:
    /// the labels that have a menu open it from a left click.
    void rightClicked();
    /// The left button was pressed over the label.
    void leftMouseDown();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
