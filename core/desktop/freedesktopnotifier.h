#pragma once

// Qt
#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

/// Desktop notifications through the "org.freedesktop.Notifications" service
/// of a D-Bus session bus. A click on a notification ("ActionInvoked" with its
/// id) runs the handler given with it, on the thread of this object.
class FreedesktopNotifier final : public QObject
{
    Q_OBJECT

public:
    explicit FreedesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~FreedesktopNotifier() override;

    /// Sends the notification; false when no notification service answers.
    bool Notify(const QString &title, const QString &text, const QImage &image, std::function<void()> onClicked);

    /// Longest wait for the service's answer.
    static constexpr int kCallTimeoutMs = 3000;

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
    QHash<uint, std::function<void()>> m_handlers;
};
