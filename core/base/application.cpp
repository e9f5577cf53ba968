#include "core/base/application.h"

#include "core/base/badgecounter.h"
#include "core/desktop/cocoainitializer.h"

// Qt
#include <QEvent>
#include <QImageReader>
#include <QSqlDatabase>
#include <QSslConfiguration>
#include <QThreadPool>

// OpenSSL
#include <openssl/crypto.h>

// std
#include <atomic>

Application *gApp = nullptr;

namespace {
// Set once in the life of the process, whatever application object is current.
bool g_urlHandlerInstalled = false;
} // namespace

void Application::PrepareLibrariesInBackground()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    // In the order start-up needs them: the image cache, the application
    // database, the session's socket.
    QThreadPool::globalInstance()->start([] {
        QImageReader::supportedImageFormats();
        const QString connection = QStringLiteral("tavelo_driver_preload");
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        QSqlDatabase::removeDatabase(connection);
        // The library, its ciphers and the look-up of the system authorities.
        QSslConfiguration::defaultConfiguration();
        // The TLS library keeps state for each thread that used it (its
        // error queue, its random generators) and frees it as the thread
        // ends. A pool thread ends as late as the process's exit, and then
        // after the library's own clean-up at exit may have run (a Qt thread
        // is not joined; waiting for it returns before its clean-up runs):
        // its state would stay, or be freed while the library is torn down.
        // This thread is done with the library: its state goes now.
        OPENSSL_thread_stop();
    });
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    gApp = this;
    // Qt's network access managers follow its bearer management: the
    // system's network service (NetworkManager, connman) and the generic
    // engine, which lists the network interfaces themselves. Without the
    // generic engine, where NetworkManager reports no connection while an
    // interface it does not manage carries the traffic, a manager starts on
    // a link that is down and every request to another machine fails
    // ("Unknown session error."). The generic engine lists the interfaces
    // again once a minute here (Qt's own pace is every 10 s, on a thread of
    // its own for as long as a manager exists). Before the first manager is
    // made (Qt reads the variable then); a value the environment gives is kept.
    if (qEnvironmentVariableIsEmpty("QT_BEARER_POLL_TIMEOUT"))
        qputenv("QT_BEARER_POLL_TIMEOUT", "60000");
    setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

bool Application::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationActivate:
        // The URL schemes are taken over at the first activation, not at start-up.
        if (!g_urlHandlerInstalled) {
            CocoaInitializer::SetTaveloUrlHandler();
            g_urlHandlerInstalled = true;
        }
        m_active = true;
        CocoaInitializer::SetModuleDialogNSWindowLevels(false);
        break;
    case QEvent::ApplicationDeactivate:
        m_active = false;
        break;
    default:
        break;
    }
    return QApplication::event(event);
}

void Application::UpdateDockIcon()
{
    int count = 0;
    for (const BadgeCounter *counter : qAsConst(m_badgeCounters))
        count += counter->BadgeCount();
    CocoaInitializer::UpdateApplicationIconBadge(count > 0 ? QString::number(count) : QString());
}

void Application::AddBadgeCounter(BadgeCounter *counter)
{
    if (counter && !m_badgeCounters.contains(counter))
        m_badgeCounters.append(counter);
}

void Application::RemoveBadgeCounter(BadgeCounter *counter)
{
    m_badgeCounters.removeAll(counter);
}

void Application::RemoveBadgeFromDockIcon()
{
    CocoaInitializer::UpdateApplicationIconBadge(QString());
}

void Application::appActivated()
{
    emit macApplicationActivated();
    CocoaInitializer::SetModuleDialogNSWindowLevels(false);
}
