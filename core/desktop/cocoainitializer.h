#pragma once

// Qt
#include <QHash>
#include <QString>
#include <QStringList>

/// Desktop operations of the platform: badge, window levels, notifications,
/// URL hand-off. The static operations go to DesktopIntegration::instance().
class CocoaInitializer final
{
public:
    CocoaInitializer();
    ~CocoaInitializer();

    static void Uninitialize();
    /// Makes the program the handler of its URL schemes.
    static void SetTaveloUrlHandler();
    /// Re-applies the visible module windows' always-on-top level; raises them first when raise is true.
    static void SetModuleDialogNSWindowLevels(bool raise);
    /// Sets the application icon's badge; empty removes it.
    static void UpdateApplicationIconBadge(const QString &badge);
    static bool IsDarkModeOn();
    /// Pauses (true) a playing music player or resumes (false) a paused one;
    /// true only when that command was sent.
    static bool PauseiTunes(bool pause);
    /// Adds a person with one number to the desktop address book; type 0 home,
    /// 1 work, 2 mobile, 3 work fax, 4 pager, any other value work.
    static bool AddContact(const QString &firstName, const QString &lastName, const QString &number, int type);
    /// Adds a person with numbers by label key and e-mail addresses (the first
    /// two: work, then home); the name splits at its last blank.
    static bool AddContact(const QString &name, const QHash<QString, QString> &numbers, const QStringList &emails);
    /// The vCard TYPE values of a number with the given label key.
    static QString AddressBookPhoneType(const QString &labelKey);
    /// A desktop notification with the title and text (nothing when none can be shown).
    static void CocoaNotify(const QString &title, const QString &text);
    /// Scripts of the macOS desktop have no counterpart here: nothing runs.
    static void ExecuteAppleScript(const QString &source);
    /// Typing remote DTMF digits needs no permission under X11: nothing to ask.
    static void CheckAccessibility();
};

namespace tavelo {
/// macOS 10.10 or later; always false on Linux.
bool IsYosemiteOrAbove();
/// macOS 10.14 or later; always false on Linux.
bool IsMojaveOrAbove();
/// The major number of the kernel release (uname); 0 when it cannot be read.
int GetKernelRelease();
} // namespace tavelo
