/*
 * Passes desktop operations on to the DesktopIntegration singleton and stores new contacts as
 * vCards. Both AddContact() overloads end in vcardwriter::AddPerson() with the folder of
 * VCardAddressBook; they differ in how they obtain the name parts and the phone types. The class
 * keeps no state of its own, so its static methods need no instance of it. The functions at the
 * end answer questions about the system version.
 */
#include "core/desktop/cocoainitializer.h"

#include "core/contacts/contactmanager.h"
#include "core/contacts/vcardaddressbook.h"
#include "core/desktop/desktopintegration.h"
#include "core/desktop/vcardwriter.h"

// Qt
#include <QImage>

// POSIX
#include <sys/utsname.h>

CocoaInitializer::CocoaInitializer() = default;
CocoaInitializer::~CocoaInitializer() = default;

void CocoaInitializer::Uninitialize() {}

void CocoaInitializer::SetTaveloUrlHandler()
{
    DesktopIntegration::instance()->InstallUrlHandler();
}

void CocoaInitializer::SetModuleDialogNSWindowLevels(bool raise)
{
    DesktopIntegration::instance()->ApplyModuleWindowLevels(raise);
}

void CocoaInitializer::UpdateApplicationIconBadge(const QString &badge)
{
    DesktopIntegration::instance()->SetBadge(badge);
}

bool CocoaInitializer::IsDarkModeOn()
{
    return DesktopIntegration::instance()->IsDarkModeOn();
}

bool CocoaInitializer::PauseiTunes(bool pause)
{
    return DesktopIntegration::instance()->PauseMusicPlayer(pause);
}

bool CocoaInitializer::AddContact(const QString &firstName, const QString &lastName, const QString &number, int type)
{
    // The order of this table is the meaning of the type argument: 3 gives "FAX,WORK". The range
    // check keeps -1 or 5 from reading outside it and gives "WORK" instead.
    const char *const types[] = {"HOME", "WORK", "CELL", "FAX,WORK", "PAGER"};
    const QString vcardType = QLatin1String(type >= 0 && type < 5 ? types[type] : "WORK");
    return vcardwriter::AddPerson(VCardAddressBook::Folder(), firstName, lastName, {{vcardType, number}}, {});
}

QString CocoaInitializer::AddressBookPhoneType(const QString &labelKey)
{
    // Lowered because the table's keys are lower case and QHash compares them exactly.
    const QString type = ContactManager::GetPhoneType(labelKey, false).toLower();
    static const QHash<QString, QString> types{
        {QStringLiteral("work"), QStringLiteral("WORK")},       {QStringLiteral("home"), QStringLiteral("HOME")},
        {QStringLiteral("mobile"), QStringLiteral("CELL")},     {QStringLiteral("work_fax"), QStringLiteral("FAX,WORK")},
        {QStringLiteral("home_fax"), QStringLiteral("FAX,HOME")}, {QStringLiteral("main"), QStringLiteral("MAIN")},
        {QStringLiteral("pager"), QStringLiteral("PAGER")},
    };
    // An unknown label falls back to "MAIN", unlike the numeric overload of AddContact(), which
    // falls back to "WORK".
    return types.value(type, QStringLiteral("MAIN"));
}

bool CocoaInitializer::AddContact(const QString &name, const QHash<QString, QString> &numbers,
                                  const QStringList &emails)
{
    // "Anna Maria Berg" splits into "Anna Maria" and "Berg". A name without a blank becomes the
    // first name and leaves the last name empty.
    const int blank = name.lastIndexOf(QLatin1Char(' '));
    const QString firstName = blank < 0 ? name : name.left(blank);
    const QString lastName = blank < 0 ? QString() : name.mid(blank + 1);
    QList<vcardwriter::Number> list;
    // QHash has no defined order, so the numbers may be passed on in a different order than they
    // were added.
    for (auto it = numbers.constBegin(); it != numbers.constEnd(); ++it)
        list.append({AddressBookPhoneType(it.key()), it.value()});
    // mid() copes with a shorter list, so zero or one address needs no check.
    return vcardwriter::AddPerson(VCardAddressBook::Folder(), firstName, lastName, list, emails.mid(0, 2));
}

void CocoaInitializer::CocoaNotify(const QString &title, const QString &text)
{
    DesktopIntegration::instance()->ShowNotification(title, text, QImage(), {});
}

void CocoaInitializer::ExecuteAppleScript(const QString &source)
{
    Q_UNUSED(source)
}

void CocoaInitializer::CheckAccessibility() {}

namespace tavelo {
bool IsYosemiteOrAbove()
{
    // The macOS version test; no macOS release applies on Linux.
    return false;
}

bool IsMojaveOrAbove()
{
    return false;
}

int GetKernelRelease()
{
    struct utsname name {};
    if (::uname(&name) != 0)
        return 0;
    // Only the digits before the first dot count: "5.15.0-generic" gives 5. A release without a
    // dot, or with other text before it, gives 0, the same result as a failed uname().
    const QString release = QString::fromLatin1(name.release);
    const int dot = release.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    bool ok = false;
    const int major = release.left(dot).toInt(&ok);
    return ok ? major : 0;
}
} // namespace tavelo
