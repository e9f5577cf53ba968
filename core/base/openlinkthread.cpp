#include "core/base/openlinkthread.h"

#include "core/base/desktoplauncher.h"

OpenLinkThread::OpenLinkThread(const QString &link, QObject *parent)
    : QThread(parent)
    , m_link(link)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void OpenLinkThread::run()
{
    // The opener's output and exit code tell nothing useful: they are ignored.
    DesktopLauncher::instance()->Execute(QStringLiteral("xdg-open"), QStringList{m_link});
}
