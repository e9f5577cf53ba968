/*
 * Runs the crop editor for the own avatar. BuildForm creates the widgets, EditImage puts a picture
 * under the square frame, and the slider and mouse handlers then resize or move those two child
 * widgets directly, so widget geometry and slider values are the editing state. No crop exists
 * until grabImage renders that geometry into a pixmap, for onSave or GetPixmap. The constructor
 * depends on its order: widgets, size range, picture, then connections.
 */
#include "ui/mainwindow/avatardialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/common/imageloader.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/avatarmanager.h"

// Qt
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

// std
#include <cmath>

namespace {

const int kView = 512;

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

AvatarDialog::AvatarDialog(QWidget *parent, bool save, const QString &avatarPath)
    : QDialog(parent)
    , m_save(save)
{
    BuildForm();
    // Set before EditImage: a fresh QSlider ends at 99 and would clamp the crop size that
    // EditImage stores in it.
    sliderImageSize->setRange(256, 512);
    // A file that cannot be read is reported, and the editor starts with
    // the default avatar and is set up in full all the same.
    QImage start = ImageLoader::ImageAvatarDefault;
    if (!avatarPath.isEmpty()) {
        QImage loaded;
        if (loaded.load(avatarPath))
            start = loaded;
        else
            MsgBoxError(tr("Failed to load image."), QMessageBox::Ok, DisplayName(), this);
    }
    slider->setValue(100);
    EditImage(start);
    connect(slider, &QSlider::valueChanged, this, &AvatarDialog::sliderZoomMoved);
    connect(sliderImageSize, &QSlider::valueChanged, this, &AvatarDialog::sliderSizeMoved);
    connect(BtnSet, &QPushButton::clicked, this, &AvatarDialog::onSave);
    connect(lblBrowse, &QTaveloLabel::clicked, this, &AvatarDialog::onChooseImage);
    connect(lblBrowse2, &QTaveloLabel::clicked, this, &AvatarDialog::onChooseImage);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lblDefaultImageSize, &QTaveloLabel::clicked, this, &AvatarDialog::onDefaultSize);
    connect(lblDefaultAvatarSize, &QTaveloLabel::clicked, this, &AvatarDialog::onDefaultSize);
    // OK with the save flag: the avatar manager stores the crop and uploads it.
    if (m_save && g_pAvatarManager)
        connect(this, &AvatarDialog::changeAvatarRequested, g_pAvatarManager,
                [](const QImage &avatar) { g_pAvatarManager->ChangeAvatar(QPixmap::fromImage(avatar)); });
    // The frame covers part of the picture and receives the mouse there, so both widgets need the
    // filter for a drag to start on either.
    frameAvatar->installEventFilter(this);
    lblImage->installEventFilter(this);
    adjustSize();
    setFixedSize(size());
}

// Serves as the constructor's default argument, so it is evaluated at each call that leaves the
// path out. Without a server or an own user the path is empty, which starts the default avatar
// with no error box.
QString AvatarDialog::OwnAvatarPath()
{
    const User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    return own ? own->GetAvatarPath(false) : QString();
}

void AvatarDialog::BuildForm()
{
    setObjectName(QStringLiteral("AvatarDialog"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setStyleSheet(QStringLiteral("QPushButton { border-radius: 4px; background-color: #E6E6E6; padding: 4px 12px; }"
                                 "QPushButton#BtnCancel { background-color: #1588C9; color: white; }"));
    auto *layout = new QVBoxLayout(this);

    auto *browse = new QHBoxLayout;
    lblBrowse = new QTaveloLabel(this);
    lblBrowse->setObjectName(QStringLiteral("lblBrowse"));
    lblBrowse->setPixmap(QPixmap(QStringLiteral(":/images3/browse-big.png")));
    lblBrowse2 = new QTaveloLabel(this);
    lblBrowse2->setObjectName(QStringLiteral("lblBrowse2"));
    lblAvatarSize = new QLabel(QStringLiteral("512 x 512"), this);
    lblAvatarSize->setObjectName(QStringLiteral("lblAvatarSize"));
    browse->addWidget(lblBrowse);
    browse->addWidget(lblBrowse2);
    browse->addStretch();
    browse->addWidget(lblAvatarSize);
    layout->addLayout(browse);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFixedSize(kView, kView);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setCursor(Qt::OpenHandCursor);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // As large as the scroll area, so there is nothing to scroll and child positions equal view
    // positions. The picture and the frame are in no layout; Centre and the mouse handler place
    // them.
    scrollAreaWidgetContents->setFixedSize(kView, kView);
    scrollArea->setWidget(scrollAreaWidgetContents);
    lblImage = new QLabel(scrollAreaWidgetContents);
    lblImage->setObjectName(QStringLiteral("lblImage"));
    // Lets the label stretch its pixmap to its own size, which is how resizing the label zooms the
    // picture.
    lblImage->setScaledContents(true);
    lblImage->setCursor(Qt::OpenHandCursor);
    frameAvatar = new QFrame(scrollAreaWidgetContents);
    frameAvatar->setObjectName(QStringLiteral("frameAvatar"));
    frameAvatar->setStyleSheet(QStringLiteral("border: 2px solid #1588C9;"));
    frameAvatar->setCursor(Qt::OpenHandCursor);
    frameAvatar->setMaximumSize(kView, kView);
    frameAvatar->raise();
    layout->addWidget(scrollArea);

    auto *zoom = new QHBoxLayout;
    lblDefaultImageSize = new QTaveloLabel(this);
    lblDefaultImageSize->setObjectName(QStringLiteral("lblDefaultImageSize"));
    lblDefaultImageSize->setPixmap(QPixmap(QStringLiteral(":/images3/zoom.png")));
    lblDefaultImageSize->setMaximumSize(22, 22);
    slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setRange(1, 300);
    slider->setPageStep(10);
    slider->setValue(100);
    zoom->addWidget(lblDefaultImageSize);
    zoom->addWidget(slider);
    layout->addLayout(zoom);

    auto *size = new QHBoxLayout;
    lblDefaultAvatarSize = new QTaveloLabel(this);
    lblDefaultAvatarSize->setObjectName(QStringLiteral("lblDefaultAvatarSize"));
    lblDefaultAvatarSize->setPixmap(QPixmap(QStringLiteral(":/images3/resize.png")));
    sliderImageSize = new QSlider(Qt::Horizontal, this);
    sliderImageSize->setObjectName(QStringLiteral("sliderImageSize"));
    size->addWidget(lblDefaultAvatarSize);
    size->addWidget(sliderImageSize);
    layout->addLayout(size);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnSet = new QPushButton(this);
    BtnSet->setObjectName(QStringLiteral("BtnSet"));
    BtnSet->setMinimumSize(80, 30);
    BtnSet->setAutoDefault(false);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setMinimumSize(80, 30);
    // Enter triggers Cancel; BtnSet has autoDefault off so that it does not become the default
    // button on focus.
    BtnCancel->setDefault(true);
    buttons->addWidget(BtnSet);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    retranslateUi();
}

void AvatarDialog::retranslateUi()
{
    setWindowTitle(tr("Set Avatar"));
    lblBrowse->setToolTip(tr("Click to open image file"));
    lblBrowse2->setText(tr("Choose Your Image"));
    lblBrowse2->setToolTip(tr("Click to open image file"));
    lblDefaultImageSize->setToolTip(tr("Zoom to original size"));
    lblDefaultAvatarSize->setToolTip(tr("Set default size"));
    BtnSet->setText(tr("OK"));
    BtnCancel->setText(tr("Cancel"));
}

// Can run while the dialog is still being built, since setPalette sends a change event before the
// labels exist; only a language change may touch them.
void AvatarDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

// Relies on the widget's current size, so callers resize first. A picture larger than the view
// gets negative coordinates: a width of 1920 gives x = (512 - 1920) / 2 = -704, which shows its
// middle.
void AvatarDialog::Centre(QWidget *widget)
{
    widget->move((kView - widget->width()) / 2, (kView - widget->height()) / 2);
}

void AvatarDialog::EditImage(const QImage &picture)
{
    lblImage->setPixmap(QPixmap::fromImage(picture));
    lblImage->resize(picture.size());
    Centre(lblImage);
    // A 300 x 200 picture gives 300, a 1920 x 1080 one 512, a 100 x 80 one 256.
    m_defaultSize = qBound(256, qMax(picture.width(), picture.height()), 512);
    sliderImageSize->setValue(m_defaultSize);
    // Called directly because the slider emits valueChanged only when its value differs and,
    // during construction, is not connected yet.
    sliderSizeMoved(m_defaultSize);
}

// Scales from the pixmap's own size, not the label's current one, so repeated zooming builds up no
// rounding error. Adding 0.5 before floor rounds to nearest: 301 pixels at 50 % give 150.5 and
// become 151. Centring again drops any drag offset.
void AvatarDialog::sliderZoomMoved(int value)
{
    const double factor = value / 100.0;
    const QPixmap *picture = lblImage->pixmap();
    if (!picture)
        return;
    lblImage->resize(int(std::floor(picture->width() * factor + 0.5)),
                     int(std::floor(picture->height() * factor + 0.5)));
    Centre(lblImage);
}

void AvatarDialog::sliderSizeMoved(int value)
{
    // Two pixels of border on each side: a size of 256 makes a 260 pixel frame at x = (512 - 260)
    // / 2 = 126. For 512 the maximum size set in BuildForm caps the frame at 512.
    frameAvatar->resize(value + 4, value + 4);
    Centre(frameAvatar);
    lblAvatarSize->setText(QStringLiteral("%1 x %2").arg(value).arg(value));
}

bool AvatarDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == frameAvatar || watched == lblImage) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragFrom = static_cast<QMouseEvent *>(event)->globalPos();
        } else if (event->type() == QEvent::MouseMove) {
            auto *move = static_cast<QMouseEvent *>(event);
            if (move->buttons() & Qt::LeftButton) {
                // Global positions are used because the label moves under the pointer, which would
                // shift local coordinates. The start point advances with each step, so a move adds
                // just the latest distance.
                lblImage->move(lblImage->pos() + move->globalPos() - m_dragFrom);
                m_dragFrom = move->globalPos();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Serves both reset labels and tells them apart by sender(), so a call from outside a signal takes
// the crop size branch.
void AvatarDialog::onDefaultSize()
{
    if (sender() == lblDefaultImageSize)
        slider->setValue(100);
    else
        sliderImageSize->setValue(m_defaultSize);
}

void AvatarDialog::onChooseImage()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Open File"), QDir::currentPath(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg)"));
    // Empty when the user cancels the file dialog; the current picture stays, as it does after a
    // failed load.
    if (file.isEmpty())
        return;
    QImage picture;
    if (!picture.load(file)) {
        MsgBoxError(tr("Failed to load image."), QMessageBox::Ok, DisplayName(), this);
        return;
    }
    EditImage(picture);
}

QPixmap AvatarDialog::grabImage()
{
    const int size = sliderImageSize->value();
    // What lies one pixel inside the frame's corner, the frame itself hidden;
    // where the picture does not reach, the view's background.
    QPixmap crop(size, size);
    crop.fill(scrollAreaWidgetContents->palette().color(scrollAreaWidgetContents->backgroundRole()));
    // The frame is a child of the rendered widget and would be drawn into the crop, so it is
    // hidden for the rendering.
    frameAvatar->hide();
    // Draws the children without the widget's own background, which is why the crop was filled
    // first.
    scrollAreaWidgetContents->render(&crop, QPoint(),
                                     QRegion(frameAvatar->x() + 1, frameAvatar->y() + 1, size, size),
                                     QWidget::DrawChildren);
    frameAvatar->show();
    return crop;
}

// Reads the live widgets, so the dialog object must still exist when the caller takes the crop.
QPixmap AvatarDialog::GetPixmap()
{
    return grabImage();
}

void AvatarDialog::onSave()
{
    if (m_save)
        emit changeAvatarRequested(grabImage().toImage());
    accept();
}
