/*
 * Shows a call's remote video and the user's camera preview in one window, each in its own
 * QSDLWidget. ShowVideo opens the dialog; showing it asks the softphone, after a delay, for a
 * preview, whose window arrives through the ShowPreview overload that takes a handle.
 * m_VideoCallID (-1 for none) ties the status line and the start label to the shown call, and
 * m_remoteVideoShown filters repeated requests. Closing and hiding both go through StopVideo,
 * which must stop sending before ShowVideo forgets the call.
 */
#include "ui/calls/videodialog.h"

#include "core/base/msgbox.h"
#include "core/sip/softphone.h"
#include "core/sip/videowindowhandle.h"
#include "ui/calls/qsdlwidget.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

VideoDialog *g_pVideoDialog = nullptr;

namespace {
constexpr int kInitialWidth = 480;
constexpr int kInitialHeight = 360;
/// The preview strip below a call's video.
constexpr int kPreviewStripHeight = 120;
constexpr int kPreviewMinimumWidth = 160;
constexpr int kPreviewStartDelayMs = 500;
constexpr int kCloseDelayMs = 100;
constexpr int kStatusRefreshMs = 500;
constexpr double kAspect = 1.3333333333;
// Set on the start label: 1 while video is being sent, so that a click stops it, and 0 when a
// click starts it.
const char *const kStopProperty = "stop_property";
const char *const kPanelStyle = "background-color: rgb(71, 71, 71); border-radius: 10px;";
/// A dark rounded panel holding one video host.
QFrame *VideoPanel(QWidget *parent, const char *name, const char *hostName, const VideoWindowOwnership *ownership,
                   QSDLWidget **host)
{
    // The panel belongs to its parent and the host to the panel, so Qt deletes both with the
    // dialog. The host is returned through the pointer because the dialog attaches windows to it,
    // while the panel is what gets shown and hidden.
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    *host = new QSDLWidget(panel, ownership);
    (*host)->setObjectName(QLatin1String(hostName));
    layout->addWidget(*host);
    return panel;
}

} // namespace

VideoDialog::VideoDialog(QWidget *parent, const VideoWindowOwnership *ownership)
    : QDialog(parent)
{
    BuildForm(ownership);
    g_pVideoDialog = this;
    // Until a call's video arrives the dialog holds the preview alone; ShowVideo brings back the
    // container, the host and the spacer.
    widgetVideoContainer->hide();
    widgetVideo->hide();
    widgetSpacer->hide();
    lblBeta->hide();
    m_statusTimer.setInterval(kStatusRefreshMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &VideoDialog::UpdateStatus);
    UpdateStatus();
}

VideoDialog::~VideoDialog()
{
    // Both native windows are taken out of the dialog before it goes, since X would destroy them
    // along with the top-level window they are children of.
    widgetVideo->Detach(true);
    widgetPreview->Detach(true);
    // Cleared only if it still points here, so destroying an older dialog leaves a newer one
    // registered.
    if (g_pVideoDialog == this)
        g_pVideoDialog = nullptr;
}

void VideoDialog::BuildForm(const VideoWindowOwnership *ownership)
{
    setObjectName(QStringLiteral("VideoDialog"));
    setStyleSheet(QStringLiteral("background-color:white; font-size:12px;"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    resize(kInitialWidth, kInitialHeight);

    mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(5);
    mainLayout->setContentsMargins(5, 5, 5, 3);

    widgetVideoContainer = VideoPanel(this, "widgetVideoContainer", "widgetVideo", ownership, &widgetVideo);
    mainLayout->addWidget(widgetVideoContainer, 1);

    widgetBottom = new QWidget(this);
    widgetBottom->setObjectName(QStringLiteral("widgetBottom"));
    auto *bottomLayout = new QHBoxLayout(widgetBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    widgetPreviewContainer =
        VideoPanel(widgetBottom, "widgetPreviewContainer", "widgetPreview", ownership, &widgetPreview);
    widgetPreview->setMinimumWidth(kPreviewMinimumWidth);
    bottomLayout->addWidget(widgetPreviewContainer, 1);
    widgetSpacer = new QWidget(widgetBottom);
    widgetSpacer->setObjectName(QStringLiteral("widgetSpacer"));
    auto *spacerLayout = new QVBoxLayout(widgetSpacer);
    spacerLayout->setContentsMargins(0, 0, 0, 0);
    spacerLayout->addStretch(1);
    auto *logo = new QLabel(widgetSpacer);
    logo->setObjectName(QStringLiteral("lblLogo"));
    logo->setPixmap(QPixmap(QStringLiteral(":/app/logo1.png")));
    spacerLayout->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignBottom);
    bottomLayout->addWidget(widgetSpacer, 1);
    mainLayout->addWidget(widgetBottom, 1);

    lblBeta = new QLabel(this);
    lblBeta->setObjectName(QStringLiteral("lblBeta"));
    lblBeta->setStyleSheet(QStringLiteral("font-weight: bold; color: red;"));
    mainLayout->addWidget(lblBeta);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    mainLayout->addWidget(line);

    auto *statusRow = new QHBoxLayout;
    lblStart = new QTaveloLabel(this);
    lblStart->setObjectName(QStringLiteral("lblStart"));
    lblStart->setFixedSize(20, 20);
    lblStart->setScaledContents(true);
    lblStart->setPixmap(QPixmap(QStringLiteral(":/images2/play_32_new.png")));
    lblStart->setCursor(Qt::PointingHandCursor);
    connect(lblStart, &QTaveloLabel::clicked, this, &VideoDialog::onStartClicked);
    statusRow->addWidget(lblStart);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    statusRow->addWidget(lblStatus, 1);
    mainLayout->addLayout(statusRow);

    RetranslateForm();
}

void VideoDialog::RetranslateForm()
{
    setWindowTitle(tr("Video"));
    lblBeta->setText(tr("Video is currently in BETA."));
    lblStatus->setText(tr("Not currently sending your video"));
    // Runs last because it replaces the neutral status text with the one that fits the current
    // call, and sets the tooltip in the new language.
    UpdateStatus();
}

// Gives the softphone only once it is initialized, otherwise null; callers test the result before
// each use.
Softphone *VideoDialog::SoftphoneIfRunning()
{
    return gSoftphone && gSoftphone->IsInitialized() ? gSoftphone : nullptr;
}

// ---------------------------------------------------------------------------
// Remote video and preview

void VideoDialog::ShowVideo(int callId, bool show, const VideoWindowHandle *handle)
{
    // A request to show without a native window does not count as showing, so it never opens the
    // dialog.
    const bool showing = show && handle && handle->window != 0;
    if (showing && m_remoteVideoShown && callId == m_VideoCallID) {
        // The shown call's video again: the stack may have made a new window
        // for it (a new stream after a re-INVITE), perhaps with the old
        // window's id; the window it names now is the one hosted.
        if (widgetVideo->Handle().window != handle->window)
            widgetVideo->Detach(true);
        widgetVideo->Attach(*handle, callId);
        return;
    }
    // Otherwise repeated requests change nothing.
    if (show == m_remoteVideoShown)
        return;
    // One call's video is shown at a time. While call 3 is on screen, ShowVideo(5, true, ...) has
    // already returned above because show equals m_remoteVideoShown, and ShowVideo(5, false, ...)
    // returns further down because the ids differ. Only call 3, or -1 for whichever is shown, gets
    // through to the hiding part.
    if (showing) {
        // Shown before attaching: the native window needs the top-level window to exist.
        m_remoteVideoShown = true;
        m_VideoCallID = callId;
        this->show();
        raise();
        widgetVideo->Attach(*handle, callId);
        widgetVideoContainer->show();
        widgetVideo->show();
        // Limits the lower part to a strip so that the remote video gets the remaining height; the
        // limit is lifted again when the video goes.
        widgetBottom->setMaximumHeight(kPreviewStripHeight);
        widgetSpacer->show();
        updateSize(-1);
        setWindowTitle(tr("Video"));
        lblStart->show();
        UpdateStatus();
        m_statusTimer.start();
        return;
    }
    // Another call's video going away leaves the shown one alone.
    if (callId != -1 && callId != m_VideoCallID)
        return;
    // Cleared before the close() at the end, which leads through closeEvent and StopVideo back
    // into this method: that inner call finds nothing shown and returns at once. StopVideo passes
    // -1, which skips the close(), so a dialog already closing is not closed again from here.
    m_remoteVideoShown = false;
    m_statusTimer.stop();
    widgetVideo->Detach(true);
    widgetVideoContainer->hide();
    widgetVideo->hide();
    widgetBottom->setMaximumHeight(QWIDGETSIZE_MAX);
    widgetSpacer->hide();
    updateSize(-1);
    m_VideoCallID = -1;
    setWindowTitle(tr("Video"));
    UpdateStatus();
    // The call's own video went: nothing is left to show.
    if (callId != -1)
        close();
}

void VideoDialog::ShowPreview(bool show, const VideoWindowHandle *handle)
{
    if (show && handle && handle->window != 0) {
        // Attach overwrites the stored handle, so the former preview window has to be given back
        // first or it would stay in the dialog with nothing keeping track of it.
        if (widgetPreview->IsVideoActive())
            widgetPreview->Detach(true);
        widgetPreview->Attach(*handle, -1);
    } else {
        widgetPreview->Detach(true);
    }
    updateSize(-1);
}

// Switches the camera preview on or off through the softphone. Starting only makes the request;
// the window is attached later by the other overload. A preview already on screen is left as it
// is, and a missing softphone is reported to the user only when starting.
void VideoDialog::ShowPreview(bool show)
{
    Softphone *softphone = SoftphoneIfRunning();
    if (!show) {
        // The window is given back before the softphone ends the preview. The preview host does
        // not ask who owns its window, so in the other order it could address one that is already
        // destroyed.
        widgetPreview->Detach(true);
        if (softphone)
            softphone->SetPreview(false);
        m_PreviewDeviceID = -1;
        return;
    }
    if (widgetPreview->IsVideoActive())
        return;
    if (!softphone) {
        MsgBoxError(tr("Failed to start camera preview: %1").arg(tr("the softphone is not running.")));
        return;
    }
    // The stack hands the preview's window over (ShowPreview with a handle) once it made it.
    m_PreviewDeviceID = softphone->GetCaptureDeviceID();
    softphone->SetPreview(true);
}

void VideoDialog::UpdatePreviewCaptureDevice()
{
}

// ---------------------------------------------------------------------------
// Status and sending

void VideoDialog::UpdateStatus()
{
    // RetranslateForm and the timer both lead here, so the label is tested before it is used.
    if (!lblStatus)
        return;
    // Without a call there is nothing to start or stop, so the label is hidden and the text is not
    // red.
    if (m_VideoCallID == -1) {
        lblStatus->setText(tr("Not currently sending your video"));
        lblStatus->setStyleSheet(QString());
        lblStart->hide();
        return;
    }
    lblStart->show();
    Softphone *softphone = SoftphoneIfRunning();
    if (softphone && softphone->IsSendingVideo(m_VideoCallID)) {
        lblStatus->setText(tr("Sending your video"));
        lblStatus->setStyleSheet(QString());
        lblStart->setProperty(kStopProperty, 1);
        lblStart->setToolTip(tr("Stop sending video to remote party"));
    } else {
        lblStatus->setText(tr("Not currently sending your video"));
        lblStatus->setStyleSheet(QStringLiteral("color: red;"));
        lblStart->setProperty(kStopProperty, 0);
        lblStart->setToolTip(tr("Start sending video to remote party"));
    }
}

// Asks for the opposite of the state last displayed: a property of 1 sends false and 0 sends true.
// The status is then read back from the softphone instead of being assumed.
void VideoDialog::onStartClicked()
{
    if (m_VideoCallID != -1) {
        if (Softphone *softphone = SoftphoneIfRunning())
            softphone->SetSendingVideo(m_VideoCallID, lblStart->property(kStopProperty).toInt() != 1);
    }
    UpdateStatus();
}

// Derives the dialog's height from its width, -1 meaning the current one, and adapts the side
// margins. Both ShowVideo and ShowPreview call it after attaching or detaching, because the result
// depends on which hosts are active.
void VideoDialog::updateSize(int width)
{
    if (width == -1)
        width = this->width();
    const bool both = widgetVideo->IsVideoActive() && widgetPreview->IsVideoActive();
    const int margin = width / 10;
    widgetVideoContainer->layout()->setContentsMargins(margin, 0, margin, 0);
    if (both)
        widgetPreviewContainer->layout()->setContentsMargins(20, 0, 20, 0);
    else
        widgetPreviewContainer->layout()->setContentsMargins(margin, 0, margin, 0);
    // For a width of 480 the panel margins are 48 on each side and the layout's are 5, leaving 374
    // for the video; divided by 4:3 that gives a height of 281.
    const int videoHeight = qRound((width - 2 * margin - 2 * mainLayout->contentsMargins().left()) / kAspect);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    int extra = 0;
    if (both) {
        // With both videos, the 281 from a width of 480 grows by three spacings of 5, the title
        // bar and the strip of 120, so 416 plus the title bar. With one video it is 291 plus the
        // title bar.
        extra = 3 * mainLayout->spacing() + titleBar + kPreviewStripHeight;
    } else {
        extra = 2 * mainLayout->spacing() + titleBar;
        widgetVideoContainer->layout()->setContentsMargins(margin, 0, margin, 0);
    }
    resize(width, videoHeight + extra);
    widgetBottom->adjustSize();
    // Setting the same sheet again makes Qt apply the panel's style anew after the change of size.
    widgetPreviewContainer->setStyleSheet(widgetPreviewContainer->styleSheet());
}

// ---------------------------------------------------------------------------
// Events

void VideoDialog::StopVideo()
{
    // Comes first because the last step resets m_VideoCallID to -1, after which the call could no
    // longer be named to the softphone.
    if (m_VideoCallID != -1) {
        if (Softphone *softphone = SoftphoneIfRunning())
            softphone->SetSendingVideo(m_VideoCallID, false);
    }
    ShowPreview(false);
    // The id -1 stands for whichever call is shown and, unlike a real id, does not make ShowVideo
    // close the dialog.
    ShowVideo(-1, false, nullptr);
}

void VideoDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The timer is bound to the dialog, so it does not fire once the dialog is destroyed. The
    // preview usually has no window yet when updateSize runs here; the size is worked out again
    // when the handle arrives.
    QTimer::singleShot(kPreviewStartDelayMs, this, [this] {
        // A window hidden meanwhile starts no camera.
        if (!isVisible())
            return;
        ShowPreview(true);
        UpdateStatus();
        updateSize(-1);
    });
}

void VideoDialog::hideEvent(QHideEvent *event)
{
    // Covers the ways of disappearing that send no close event, such as hide(). After a close it
    // runs a second time and finds no call and no attached window.
    StopVideo();
    QDialog::hideEvent(event);
}

void VideoDialog::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous()) {
        // The user's close takes effect a little later, from the program.
        event->ignore();
        // close() called from the program sends an event that is not spontaneous, so the second
        // pass takes the path below and really closes.
        QTimer::singleShot(kCloseDelayMs, this, &QWidget::close);
        return;
    }
    StopVideo();
    QDialog::closeEvent(event);
}

void VideoDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only the window system's resizes are followed; the program's own come from updateSize.
    if (!event->spontaneous())
        return;
    // Lets pending events run first, so other handlers of this dialog may be called before the
    // next line.
    QApplication::processEvents();
    // Only the width the user chose is kept; the height follows from it. The resize made by
    // updateSize is the program's own and is dropped by the test above, which keeps the two from
    // calling each other endlessly.
    updateSize(event->size().width());
}

void VideoDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateForm();
    QDialog::changeEvent(event);
}
