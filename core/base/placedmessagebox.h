#pragma once

// Qt
#include <QMessageBox>

/// A message box that, without a parent, opens over the window the user
/// works in (the active one when it is shown) rather than in the middle of
/// the screen, and stays a window of its own, so that window may go away
/// while the box is open. With a parent Qt centres it on that.
///
/// The place is taken when the box is shown, once it has its final size:
/// a message box fixes its size (wrapping a long text) only then.
class PlacedMessageBox final : public QMessageBox
{
    Q_OBJECT

public:
    explicit PlacedMessageBox(QWidget *parent = nullptr);
    PlacedMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons = NoButton,
                     QWidget *parent = nullptr);
    ~PlacedMessageBox() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void PlaceOverActiveWindow();
};
