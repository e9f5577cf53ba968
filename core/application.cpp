/*
 * Tracks whether the application is active and shows the sum of the registered counters on its
 * icon. Counters are held as plain pointers and read only in UpdateDockIcon, so adding or removing
 * one leaves the badge unchanged until that is called.
 */
#include "core/application.h"

#include "core/badgecounter.h"
#include "core/mac/cocoainitializer.h"

// Qt
#include <QEvent>

Application *gApp = nullptr;

namespace {
// Set once in the life of the process, whatever application object is current.
bool g_urlHandlerInstalled = false;
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    gApp = this;
    // The event loop keeps running with no window open; ending the program takes an explicit quit.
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
    // The base class still gets every event, the two handled above included.
    return QApplication::event(event);
}

void Application::UpdateDockIcon()
{
    int count = 0;
    for (const BadgeCounter *counter : qAsConst(m_badgeCounters))
        count += counter->BadgeCount();
    // Counts of 2 and 3 show "5"; a sum of 0 passes an empty string.
    CocoaInitializer::UpdateApplicationIconBadge(count > 0 ? QString::number(count) : QString());
}

void Application::AddBadgeCounter(BadgeCounter *counter)
{
    // A counter listed twice would be summed twice: 3 would show as 6.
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
