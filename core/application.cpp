#include "core/application.h"

Application *gApp = nullptr;

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    gApp = this;
    setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

bool Application::event(QEvent *event)
{
    return QApplication::event(event);
}

void Application::UpdateDockIcon()
{
}

void Application::RemoveBadgeFromDockIcon()
{
}

void Application::appActivated()
{
    emit macApplicationActivated();
}
