/*
 * Carries out the desktop operations on Linux. Only the badge leaves the process, as a D-Bus
 * signal; the URL handler call sets a flag, window levels are ignored and dark mode is read from
 * the palette.
 */
#include "core/mac/linuxdesktopintegration.h"

// Qt
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>
#include <QVariantMap>

namespace {
const char *const kLauncherPath = "/com/canonical/unity/launcherentry/tavelo";
const char *const kLauncherInterface = "com.canonical.Unity.LauncherEntry";
const char *const kAppUri = "application://tavelo.desktop";
} // namespace

// The object's address in the connection name keeps two live instances on separate connections.
LinuxDesktopIntegration::LinuxDesktopIntegration(const QString &busAddress)
    : m_busAddress(busAddress)
    , m_connectionName(QStringLiteral("tavelo_desktop_integration_%1").arg(reinterpret_cast<quintptr>(this)))
{
}

LinuxDesktopIntegration::~LinuxDesktopIntegration()
{
    // Only the private connection is closed; the session bus connection is shared by the whole
    // process.
    if (!m_busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void LinuxDesktopIntegration::SetBadge(const QString &text)
{
    // Stored before the bus is tried, so Badge() is right even without one.
    m_badge = text;

    // The bus is reached only when a badge changes, so a process without a
    // desktop session never waits for one.
    const QDBusConnection bus =
        m_busAddress.isEmpty() ? QDBusConnection::sessionBus()
                               : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!bus.isConnected())
        return;

    bool isNumber = false;
    // "12" gives count 12, visible; "" or "new" fails to parse and gives count 0, hidden.
    const qint64 count = text.toLongLong(&isNumber);
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(isNumber ? count : 0));
    properties.insert(QStringLiteral("count-visible"), isNumber && !text.isEmpty());
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kLauncherPath),
                                                     QString::fromLatin1(kLauncherInterface), QStringLiteral("Update"));
    signal << QString::fromLatin1(kAppUri) << properties;
    bus.send(signal);
}

void LinuxDesktopIntegration::InstallUrlHandler()
{
    m_urlHandlerInstalled = true;
}

void LinuxDesktopIntegration::ApplyModuleWindowLevels(bool raise)
{
    Q_UNUSED(raise)
}

bool LinuxDesktopIntegration::IsDarkModeOn() const
{
    // The palette belongs to a GUI application; a console program reports light mode.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
