#include "ui/mainwindow.h"

#include "core/globals.h"
#include "core/log.h"
#include "core/server.h"
#include "ui/debuginfodialog.h"
#include "ui/contactsview.h"
#include "ui/loginview.h"

// Qt
#include <QCoreApplication>
#include <QStackedWidget>
#include <QVariant>

MainWindow *g_pMainWindow = nullptr;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    g_pMainWindow = this;
    setWindowTitle(QString::fromLatin1(tavelo::kDisplayName));
    m_pages = new QStackedWidget(this);
    m_loginView = new LoginView(m_pages);
    m_contactsView = new ContactsView(m_pages);
    m_pages->addWidget(m_loginView);
    m_pages->addWidget(m_contactsView);
    m_pages->setCurrentWidget(m_loginView);
    setCentralWidget(m_pages);
    resize(320, 640);
}

MainWindow::~MainWindow() = default;

bool MainWindow::IsLoggedIn() const
{
    return m_pages->currentWidget() == m_contactsView;
}

void MainWindow::RepositionModuleWindows()
{
}

void MainWindow::UpdateApplicationIcon()
{
}

void MainWindow::onExitAppClicked()
{
    setProperty("manual_logout", 1);
    setProperty("exit_app", 1);
    QCoreApplication::quit();
}

void MainWindow::onLogoutTimer()
{
    if ((!IsLoggedIn() && !m_loginInProgress) || m_logoutRunning)
        return;
    m_logoutRunning = true;
    const bool manual = property("manual_logout").toInt() == 1;
    if (g_pDebugInfoDialog)
        g_pDebugInfoDialog->LogGeneral(manual ? QStringLiteral("Logged out. User requested.")
                                              : QStringLiteral("Logged out due to connection error."),
                                       LogInfo);
    setProperty("manual_logout", 0);
    if (g_pServer)
        g_pServer->Disconnect();
    m_loginInProgress = false;
    m_pages->setCurrentWidget(m_loginView);
    LoginView::Profile.clear();
    UpdateApplicationIcon();
    m_logoutRunning = false;
}

void MainWindow::LogOut()
{
    onLogoutTimer();
}

void MainWindow::LogOut(bool manual)
{
    if (manual)
        setProperty("manual_logout", 1);
    LogOut();
}

void MainWindow::getBrowserAddons()
{
}

void MainWindow::ShowContactsView()
{
    m_loginInProgress = false;
    m_pages->setCurrentWidget(m_contactsView);
}

void MainWindow::showTrayIconMessage(const QString &title, const QString &text, const QString &extension, int msecs,
                                     QSystemTrayIcon::MessageIcon icon)
{
    Q_UNUSED(extension)
    m_lastTrayMessage = QStringLiteral("%1|%2|%3").arg(title, text).arg(msecs);
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        static QSystemTrayIcon *tray = nullptr;
        if (!tray) {
            tray = new QSystemTrayIcon(this);
            tray->show();
        }
        tray->showMessage(title, text, icon, msecs);
    }
}
