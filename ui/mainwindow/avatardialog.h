#pragma once

// Qt
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPoint>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QTaveloLabel;

/// Cuts the own avatar out of a picture: the picture lies under a fixed
/// square crop frame in a 512 x 512 view; the user drags and zooms it (1 to
/// 300 %) and sizes the square (256 to 512 pixels). OK takes what lies inside
/// the square; with save set it becomes the own avatar at once, otherwise the
/// caller takes GetPixmap().
class AvatarDialog final : public QDialog
{
    Q_OBJECT

public:
    /// avatarPath: the picture to start with; by default the own avatar file.
    /// An empty path starts with the default avatar, and so does a file that
    /// cannot be read (after an error box).
    AvatarDialog(QWidget *parent, bool save, const QString &avatarPath = OwnAvatarPath());

    /// Puts a picture into the editor at its natural size; the crop size
    /// becomes the larger side, limited to 256..512.
    void EditImage(const QImage &picture);
    /// A crop of the current view, as OK takes it: size x size pixels.
    QPixmap GetPixmap();
    /// The own user's avatar file; empty without one.
    static QString OwnAvatarPath();

signals:
    /// OK with save set: the crop is to become the own avatar (stored and uploaded).
    void changeAvatarRequested(const QImage &avatar);

public slots:
    void sliderZoomMoved(int value);
    void sliderSizeMoved(int value);
    void onChooseImage();
    void onSave();
    void onDefaultSize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void retranslateUi();
    void Centre(QWidget *widget);
    QPixmap grabImage();

    QTaveloLabel *lblBrowse = nullptr;
    QTaveloLabel *lblBrowse2 = nullptr;
    QLabel *lblAvatarSize = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QLabel *lblImage = nullptr;
    QFrame *frameAvatar = nullptr;
    QTaveloLabel *lblDefaultImageSize = nullptr;
    QSlider *slider = nullptr;
    QTaveloLabel *lblDefaultAvatarSize = nullptr;
    QSlider *sliderImageSize = nullptr;
    QPushButton *BtnSet = nullptr;
    QPushButton *BtnCancel = nullptr;

    bool m_save = false;
    int m_defaultSize = 512;
    QPoint m_dragFrom;
};
