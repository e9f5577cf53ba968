#include "core/desktop/keyinjection.h"

// Qt
#include <QByteArray>
#include <QHash>

// X11 (after Qt: the X headers define macros such as None and Status)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

QString g_lastKey;

/// Key name to X keysym: the digit keys only.
const QHash<QString, unsigned long> &KeyTable()
{
    static const QHash<QString, unsigned long> table{
        {QStringLiteral("0"), XK_0}, {QStringLiteral("1"), XK_1}, {QStringLiteral("2"), XK_2},
        {QStringLiteral("3"), XK_3}, {QStringLiteral("4"), XK_4}, {QStringLiteral("5"), XK_5},
        {QStringLiteral("6"), XK_6}, {QStringLiteral("7"), XK_7}, {QStringLiteral("8"), XK_8},
        {QStringLiteral("9"), XK_9},
    };
    return table;
}

} // namespace

unsigned long KeysymForKey(const QString &key)
{
    return KeyTable().value(key, 0);
}

void processKeyEventMac(const QString &key)
{
    g_lastKey = key;
    const unsigned long keysym = KeysymForKey(key);
    if (keysym == 0)
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;

    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
        if (code != 0) {
            // The release follows at once: a key left down on the XTest
            // keyboard would be auto-repeated by the X server.
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            XFlush(display);
        }
    }
    XCloseDisplay(display);
}

QString LastInjectedKey()
{
    return g_lastKey;
}
