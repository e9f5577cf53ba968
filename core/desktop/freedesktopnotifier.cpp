/*
 * Sends desktop notifications over D-Bus and runs a stored handler when one is clicked. Notify
 * subscribes to the service's two signals, then makes a blocking call whose reply carries the
 * notification's id, under which the handler is kept. The signals come back with that id: a click
 * takes the handler out and runs it, a close discards it. Pictures travel as a registered D-Bus
 * structure inside the hints.
 */
#include "core/desktop/freedesktopnotifier.h"

#include "core/base/globals.h"

// Qt
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

namespace {

const char *const kService = "org.freedesktop.Notifications";
const char *const kPath = "/org/freedesktop/Notifications";
const char *const kInterface = "org.freedesktop.Notifications";

/// The "image-data" hint: raw RGBA rows (iiibiiay).
struct NotificationImage {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

} // namespace

// The macro has to stand at global scope, which is why the unnamed namespace is closed before it
// and reopened after.
Q_DECLARE_METATYPE(NotificationImage)

namespace {

// The order of the fields here is the wire format, so it must stay in step with the signature
// above and with the reading operator.
QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    argument.endStructure();
    return argument;
}

// Converting to RGBA8888 is what makes the defaults of 8 bits, 4 channels and alpha true. A 10 by
// 10 picture gives a stride of 40 and 400 bytes. The byte array copies the pixels, so it outlives
// the local image.
NotificationImage toNotificationImage(const QImage &picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    NotificationImage image;
    image.width = rgba.width();
    image.height = rgba.height();
    image.rowStride = rgba.bytesPerLine();
    image.data = QByteArray(reinterpret_cast<const char *>(rgba.constBits()), int(rgba.sizeInBytes()));
    return image;
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // The static makes the registration run once per process; without it QtDBus could not marshal
    // the picture in the hints.
    static const int registered = qDBusRegisterMetaType<NotificationImage>();
    Q_UNUSED(registered)
}

FreedesktopNotifier::~FreedesktopNotifier()
{
    if (m_listening) {
        m_bus.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                         QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        m_bus.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                         QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    }
}

bool FreedesktopNotifier::Notify(const QString &title, const QString &text, const QImage &image,
                                 std::function<void()> onClicked)
{
    if (!m_bus.isConnected())
        return false;
    // Subscribed once per object, as a repeated connection would deliver each signal twice.
    if (!m_listening) {
        m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                      QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                      QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
        m_listening = true;
    }

    QVariantMap hints;
    if (!image.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(toNotificationImage(image)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The "default" action is the click on the notification itself. The
    // servers render the body as markup (links, pictures, styles), and the
    // body is other people's text: it goes as text. The summary is plain
    // text by the protocol.
    call << QString::fromLatin1(tavelo::kDisplayName) << uint(0) << QString() << title << text.toHtmlEscaped()
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    // The wait runs no event loop, so a click signal for this object's thread is handled only
    // after the handler is stored below.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const uint id = reply.arguments().constFirst().toUInt();
    if (onClicked)
        m_handlers.insert(id, std::move(onClicked));
    return true;
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    if (action != QLatin1String("default"))
        return;
    // Signals may carry ids of other programs' notifications; for those take() yields an empty
    // function. Removing the handler before running it means it runs at most once and may itself
    // call Notify.
    const std::function<void()> handler = m_handlers.take(id);
    if (handler)
        handler();
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    // The click's "ActionInvoked" comes before the close; what closes unclicked is forgotten.
    m_handlers.remove(id);
}
