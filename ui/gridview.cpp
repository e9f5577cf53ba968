/*
 * Turns a user's chat, phone and avatar state into the small numbers and image URLs the pages
 * draw, without keeping any state.
 */
#include "ui/gridview.h"

#include "core/qnproxy/user.h"

// Qt
#include <QUrl>

int GridView::GetJabberStatus(const User *user)
{
    switch (user->GetJabberPresence()) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 4:
        return 2;
    case 3:
        return user->IsDND() ? 3 : 4;
    case 5:
    case 6:
    case 7:
    case 8:
        return 0;
    default:
        return 5;
    }
}

int GridView::GetPhoneStatus(const User *user)
{
    // Phone DND outranks the hint: a ringing extension (hint 8) on DND gives 4, not 3.
    if (user->IsPhoneDND())
        return 4;
    switch (user->GetHint()) {
    case -1:
    case 4:
        return 0;
    case 0:
        return 1;
    case 8:
        return 3;
    // Hints not listed above count as on a call.
    default:
        return 2;
    }
}

QString GridView::GetAvatarPath(const User *user)
{
    if (user->IsBlocked())
        return QStringLiteral("../../images3/block_user_grid.png");
    const QString file = user->GetAvatarPath(true);
    if (!file.isEmpty())
        return QUrl::fromLocalFile(file).toString();
    return user->IsJabberOnline() ? QStringLiteral("../../images2/default_avatar.png")
                                  : QStringLiteral("../../images2/default_avatar_offline.png");
}
