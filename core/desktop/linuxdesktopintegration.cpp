/*
 * Carries out the desktop operations over D-Bus, the X server and the Qt palette. The D-Bus
 * operations get their connection from bus(), which picks the session bus or a private one, and
 * give up quietly when it is not connected. The notifier and the X display are made on first use
 * and kept for later calls. Pausing players records their bus names, and the following resume
 * consumes that record.
 */
#include "core/desktop/linuxdesktopintegration.h"

#include "core/desktop/freedesktopnotifier.h"
#include "core/phone/phone.h"

// Qt
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>
#include <QVariantMap>

// std
#include <cstring>

// X11 (after Qt: the X headers define macros such as None and Status)
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {
const char *const kLauncherPath = "/com/canonical/unity/launcherentry/tavelo";
const char *const kLauncherInterface = "com.canonical.Unity.LauncherEntry";
const char *const kAppUri = "application://tavelo.desktop";
} // namespace

// The object's address in the connection name keeps two live instances from sharing, and closing,
// each other's private connection.
LinuxDesktopIntegration::LinuxDesktopIntegration(const QString &busAddress)
    : m_busAddress(busAddress)
    , m_connectionName(QStringLiteral("tavelo_desktop_integration_%1").arg(reinterpret_cast<quintptr>(this)))
{
}

LinuxDesktopIntegration::~LinuxDesktopIntegration()
{
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
    // The application object owns the notifier and may already have deleted it, in which case the
    // QPointer is null and this does nothing. Otherwise it goes before the private connection
    // closes, because its destructor still uses that connection to unsubscribe.
    delete m_notifier.data();
    if (!m_busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void LinuxDesktopIntegration::SetBadge(const QString &text)
{
    // Stored before the bus is looked at, so Badge() reports the text even when no launcher can be
    // reached.
    m_badge = text;

    // The bus is reached only when a badge changes, so a process without a
    // desktop session never waits for one.
    const QDBusConnection bus = this->bus();
    if (!bus.isConnected())
        return;

    // Text that is not a whole number cannot be shown as a count, so it hides the badge. "5" sends
    // count 5, visible; an empty text or "new" sends count 0, hidden; "0" is a number and stays
    // visible.
    bool isNumber = false;
    const qint64 count = text.toLongLong(&isNumber);
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(isNumber ? count : 0));
    properties.insert(QStringLiteral("count-visible"), isNumber && !text.isEmpty());
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kLauncherPath),
                                                     QString::fromLatin1(kLauncherInterface), QStringLiteral("Update"));
    signal << QString::fromLatin1(kAppUri) << properties;
    // A signal has no reply, so nothing here waits for a launcher to react.
    bus.send(signal);
}

void LinuxDesktopIntegration::InstallUrlHandler()
{
    m_urlHandlerInstalled = true;
}

void LinuxDesktopIntegration::ApplyModuleWindowLevels(bool raise)
{
    // Before the phone exists no module window does either.
    if (!gPhone || !m_moduleWindowsHook)
        return;
    m_moduleWindowsHook(raise);
}

bool LinuxDesktopIntegration::IsDarkModeOn() const
{
    // The palette belongs to the GUI application; with no application, or only a core one, the
    // answer is light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Lightness runs from 0 to 255: a window colour of #202020 gives 32 and counts as dark,
    // #f0f0f0 gives 240 and does not.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QDBusConnection LinuxDesktopIntegration::bus() const
{
    // Connecting again under the same name returns the connection already open, so calling this
    // for each operation does not pile up private connections.
    return m_busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                  : QDBusConnection::connectToBus(m_busAddress, m_connectionName);
}

std::optional<quint64> LinuxDesktopIntegration::IdleSeconds() const
{
    // Only when Qt itself runs on X11 is the X server asked; under another platform plugin a
    // DISPLAY may exist without seeing all of the user's input.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    // The attempt is remembered apart from its result, so a failed open is not repeated at every
    // idle query.
    if (!m_displayTried) {
        m_displayTried = true;
        m_display = XOpenDisplay(nullptr);
    }
    auto *display = static_cast<Display *>(m_display);
    if (!display)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return std::nullopt;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<quint64> seconds;
    // The X server reports milliseconds and the division rounds down: 59999 becomes 59 seconds. A
    // failed query leaves the result empty, and the structure is freed either way.
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        seconds = static_cast<quint64>(info->idle / 1000);
    XFree(info);
    return seconds;
}

bool LinuxDesktopIntegration::ShowNotification(const QString &title, const QString &text, const QImage &image,
                                               std::function<void()> onClicked)
{
    if (!QCoreApplication::instance())
        return false;
    // The pointer turns null when the application object deletes the notifier. An unconnected bus
    // leaves it null too, so the next notification tries again.
    if (!m_notifier) {
        const QDBusConnection connection = bus();
        if (!connection.isConnected())
            return false;
        m_notifier = new FreedesktopNotifier(connection, QCoreApplication::instance());
    }
    return m_notifier->Notify(title, text, image, std::move(onClicked));
}

bool LinuxDesktopIntegration::CanShowNotifications() const
{
    if (!QCoreApplication::instance())
        return false;
    const QDBusConnection connection = bus();
    if (!connection.isConnected())
        return false;
    // A short look: the bus daemon answers at once, or there is no desktop to ask.
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // First whether the service is running, then whether the bus could start it. The first yes
    // ends the loop; a failed call ends it with false. Each call waits at most one second, so the
    // two can block for about two.
    for (const char *method : {"NameHasOwner", "ListActivatableNames"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
        if (std::strcmp(method, "NameHasOwner") == 0)
            call << service;
        const QDBusMessage reply = connection.call(call, QDBus::Block, 1000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QVariant answer = reply.arguments().constFirst();
        // (X11's headers define "Bool": the type is compared by its meta-type id.)
        const bool found = answer.userType() == QMetaType::QStringList ? answer.toStringList().contains(service)
                                                                       : answer.toBool();
        if (found)
            return true;
    }
    return false;
}

bool LinuxDesktopIntegration::PauseMusicPlayer(bool pause)
{
    const QDBusConnection connection = bus();
    // The bus interface is used below to list the names and can be null, so it is checked along
    // with the connection.
    if (!connection.isConnected() || !connection.interface())
        return false;
    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
    // Properties.Get wraps its value in a D-Bus variant, hence the double unwrapping. A failure
    // gives an empty string, which matches neither "Playing" nor "Paused", so that player is
    // skipped.
    const auto status = [&](const QString &name) {
        QDBusMessage get = QDBusMessage::createMethodCall(name, playerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << playerInterface << QStringLiteral("PlaybackStatus");
        const QDBusMessage reply = connection.call(get, QDBus::Block, 1000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    };
    const auto command = [&](const QString &name, const QString &method) {
        const QDBusMessage call = QDBusMessage::createMethodCall(name, playerPath, playerInterface, method);
        return connection.call(call, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
    };

    bool sent = false;
    if (pause) {
        const QStringList names = connection.interface()->registeredServiceNames().value();
        for (const QString &name : names) {
            if (!name.startsWith(QLatin1String("org.mpris.MediaPlayer2.")))
                continue;
            // A name is recorded only after the player was playing and acknowledged the command.
            // Players the user had already paused are therefore never started by the resume.
            if (status(name) == QLatin1String("Playing") && command(name, QStringLiteral("Pause"))) {
                m_pausedPlayers.append(name);
                sent = true;
            }
        }
        return sent;
    }
    // Only what was paused for a call is resumed, and only while it is still paused.
    const QStringList paused = std::exchange(m_pausedPlayers, QStringList());
    // The record was emptied before this loop, so a second resume sends nothing, even for players
    // that failed to answer. A player listed twice is started once, as it no longer reports
    // "Paused" the second time.
    for (const QString &name : paused) {
        if (status(name) == QLatin1String("Paused") && command(name, QStringLiteral("Play")))
            sent = true;
    }
    return sent;
}
