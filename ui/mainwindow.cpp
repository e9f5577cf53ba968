#include "ui/mainwindow.h"

#include "core/globals.h"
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
    if (!IsLoggedIn())
        return;
    m_pages->setCurrentWidget(m_loginView);
    LoginView::Profile.clear();
}
