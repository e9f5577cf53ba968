#pragma once

// Qt
#include <QDialog>
#include <QSize>
#include <QString>

class QLabel;
class WebView;

/// "Surveillance Camera": the page of a network camera (the setting
/// "videophone_camera_url") in a free-standing window. The window takes the
/// picture size its address names ("320x240", "640x480", "800x600"),
/// remembers where the user put it, can stay on top, and deletes itself when
/// it is closed or hidden. Without an address it says that none is set and
/// where to set one, in a window of its own size.
class VideophoneDialog final : public QDialog
{
    Q_OBJECT

public:
    /// The window is visible when the constructor returns.
    explicit VideophoneDialog(QWidget *parent = nullptr);
    ~VideophoneDialog() override;

    /// The size an address names, the first marker in the order 320x240,
    /// 640x480, 800x600 (any case, anywhere); invalid when it names none.
    static QSize SizeForAddress(const QString &address);

    /// The address last loaded.
    QString GetUrl() const { return m_url; }
    WebView *webView() const { return m_webView; }
    /// The text shown instead of the page while no address is set.
    QLabel *noAddressLabel() const { return m_noAddress; }

public slots:
    /// Sizes and places the window and loads the camera address.
    void RestartStreaming();
    /// Applies "videophone_camera_always_on_top" and shows the window.
    void UpdateAlwaysOnTop();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    WebView *m_webView = nullptr;
    QLabel *m_noAddress = nullptr;
    QString m_url;
    bool m_closing = false;
    bool m_changingFlags = false;
};

/// The camera window while it exists, else null.
extern VideophoneDialog *g_pVideoPhoneDialog;
