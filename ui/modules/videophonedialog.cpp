/*
 * Shows a camera's web page, or a hint when no address is set, in a window that manages its own
 * lifetime. The constructor registers the global pointer, applies the stay-on-top setting, which
 * already shows the window, and then sizes it and loads the page. Hiding leads to closeEvent,
 * which stores the geometry and schedules deletion. Two flags keep that path from running twice or
 * during a change of window flags.
 */
#include "ui/modules/videophonedialog.h"

#include "core/base/globals.h"
#include "core/base/settings.h"
#include "ui/common/webview.h"

// Qt
#include <QCloseEvent>
#include <QHideEvent>
#include <QLabel>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

VideophoneDialog *g_pVideoPhoneDialog = nullptr;

VideophoneDialog::VideophoneDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("VideophoneDialog"));
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    resize(400, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new WebView(this, WebView::Kind::Plain);
    m_webView->setObjectName(QStringLiteral("webView"));
    layout->addWidget(m_webView);
    m_noAddress = new QLabel(this);
    m_noAddress->setObjectName(QStringLiteral("noAddressLabel"));
    m_noAddress->setAlignment(Qt::AlignCenter);
    m_noAddress->setWordWrap(true);
    m_noAddress->setMargin(24);
    m_noAddress->hide();
    layout->addWidget(m_noAddress);
    g_pVideoPhoneDialog = this;
    RetranslateUi();
    UpdateAlwaysOnTop();
    RestartStreaming();
}

VideophoneDialog::~VideophoneDialog()
{
    // Deletion is deferred, so a newer dialog may have registered itself by now; its pointer must
    // survive.
    if (g_pVideoPhoneDialog == this)
        g_pVideoPhoneDialog = nullptr;
}

void VideophoneDialog::RetranslateUi()
{
    setWindowTitle(tr("Surveillance Camera - %1").arg(QLatin1String(tavelo::kDisplayName)));
    m_noAddress->setText(tr("No surveillance camera address is set.\n\nEnter the camera's address in "
                            "Preferences, Video, on the Surveillance tab (\"URL:\")."));
}

QSize VideophoneDialog::SizeForAddress(const QString &address)
{
    // The order decides when several sizes occur: an address with both "800x600" and "320x240"
    // gives 320x240.
    for (const QSize size : {QSize(320, 240), QSize(640, 480), QSize(800, 600)}) {
        if (address.contains(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), Qt::CaseInsensitive))
            return size;
    }
    return QSize();
}

void VideophoneDialog::UpdateAlwaysOnTop()
{
    const bool onTop = GetSettingsValue(QStringLiteral("videophone_camera_always_on_top"), 0).toInt() != 0;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // A flag change hides the window for a moment: that is no close.
    m_changingFlags = true;
    setWindowFlags(flags);
    m_changingFlags = false;
    // setWindowFlags leaves the window hidden, so it has to be shown again.
    show();
}

void VideophoneDialog::RestartStreaming()
{
    const QString address = GetSettingsValue(QStringLiteral("videophone_camera_url"), QString()).toString().trimmed();
    // Set before the branch below because closeEvent uses an empty m_url to tell the hint window
    // from the camera window.
    m_url = address;
    if (address.isEmpty()) {
        // Nothing to show but where to set the address: a small window,
        // centred; the camera's own place and size stay as they were.
        m_webView->hide();
        m_noAddress->show();
        resize(460, 200);
        const QScreen *holder = screen();
        const QSize area = holder ? holder->size() : QSize(800, 600);
        // On a 1920x1080 screen the 460x200 window goes to (730, 440).
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
        return;
    }
    m_noAddress->hide();
    m_webView->show();
    const QByteArray geometry = GetSettingsValue(QStringLiteral("surveillance_camera_geometry")).toByteArray();
    // With no stored geometry, or one Qt can't restore, the window falls back to 800x600 in the
    // centre of the screen.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        resize(800, 600);
        const QScreen *holder = screen();
        const QSize area = holder ? holder->size() : QSize(800, 600);
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    // Comes after the restore so that a size named in the address overrides the remembered size,
    // while the remembered position stays.
    const QSize named = SizeForAddress(address);
    if (named.isValid())
        resize(named);
    m_webView->load(QUrl(address, QUrl::TolerantMode));
}

void VideophoneDialog::closeEvent(QCloseEvent *event)
{
    // The base handler hides the dialog, which calls hideEvent; with m_closing already set, that
    // does not call close() again.
    if (!m_closing) {
        m_closing = true;
        // The hint window's geometry is not stored, or it would replace the one kept for the
        // camera.
        if (!m_url.isEmpty()) {
            SetSettingsValue(QStringLiteral("surveillance_camera_size"), size());
            SetSettingsValue(QStringLiteral("surveillance_camera_geometry"), saveGeometry());
        }
        // Deletion waits for the event loop, since this object is still used by the base handler
        // and by the callers of close().
        deleteLater();
    }
    QDialog::closeEvent(event);
}

void VideophoneDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Hiding, also minimising, ends the window like a close.
    if (!m_closing && !m_changingFlags)
        close();
}

void VideophoneDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}
