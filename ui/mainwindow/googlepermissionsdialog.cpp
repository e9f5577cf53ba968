#include "ui/mainwindow/googlepermissionsdialog.h"

#include "core/base/desktoplauncher.h"
#include "core/base/globals.h"

// Qt
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

GooglePermissionsDialog::GooglePermissionsDialog(const QUrl &url, QWidget *parent)
    : QDialog(parent)
    , url(url)
{
    setObjectName(QStringLiteral("GooglePermissionsDialog"));
    resize(639, 378);
    setStyleSheet(QStringLiteral("QDialog{background: white;}"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    const QMargins margins = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(35, margins.top(), 35, 0);

    auto *title = new QLabel(tr("Google Contacts Integration"), this);
    title->setObjectName(QStringLiteral("lblGoogleSyncTitle"));
    title->setStyleSheet(QStringLiteral("QLabel{font-size: 24px; color: #525252;}"));
    title->setAlignment(Qt::AlignCenter);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    verticalLayout->addWidget(title);

    auto *description = new QLabel(
        tr("<html><head/><body><p>To sync Google contacts you need to authenticate and grant permissions for your "
           "Google account through your web browser.</p></body></html>"),
        this);
    description->setObjectName(QStringLiteral("lblGoogleSyncDescription"));
    description->setStyleSheet(QStringLiteral("QLabel{font-size: 16px; color: #525252;}"));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    verticalLayout->addWidget(description);

    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("widgetButtons"));
    buttons->setStyleSheet(QStringLiteral("QPushButton {color:white;font-size:13px;border-radius: 2px; font-size: "
                                          "13px;font-family: 'Roboto Medium';font-weight: bold}"));
    buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *horizontalLayout = new QHBoxLayout(buttons);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);

    auto *browser = new QPushButton(buttons);
    browser->setObjectName(QStringLiteral("btnContinueViaBrowser"));
    browser->setFixedSize(180, 40);
    browser->setCursor(Qt::PointingHandCursor);
    const QIcon signIn(QStringLiteral(":/images3/google_signin_button.png"));
    if (signIn.availableSizes().isEmpty()) {
        // Without the sign-in artwork the button says what it does.
        browser->setText(tr("Sign in with Google"));
        browser->setStyleSheet(QStringLiteral("background-color: #4285F4;"));
    } else {
        browser->setIcon(signIn);
        browser->setIconSize(QSize(200, 42));
    }
    horizontalLayout->addWidget(browser);

    auto *cancel = new QPushButton(tr("Cancel"), buttons);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setFixedSize(174, 38);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("background-color: #4285F4;"));
    horizontalLayout->addWidget(cancel);
    verticalLayout->addWidget(buttons);

    connect(browser, &QPushButton::clicked, this, &GooglePermissionsDialog::onContinueViaBrowserClicked);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        setGeometry((area.width() - 600) / 2, (area.height() - 400) / 2, 600, 400);
    }
    setWindowTitle(QString::fromLatin1(tavelo::kDisplayName));
}

void GooglePermissionsDialog::onContinueViaBrowserClicked()
{
    DesktopLauncher::instance()->OpenUrl(url);
}
