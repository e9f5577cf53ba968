#pragma once

// What the parts of the chat window share: its tab marks and the quoting of a text for the side panel's scripts.

#include "core/base/texthelpers.h"

// Qt
#include <QString>

namespace chatwindow {

inline constexpr char kTypingIcon[] = ":/images3/typing.png";
inline constexpr char kUnreadIcon[] = ":/images2/newmsg_im_new.png";
inline constexpr char kGroupIcon[] = ":/images2/muc_im_new.png";

/// The text between single quotes, escaped for a script's string argument.
inline QString Quoted(const QString &text)
{
    return QLatin1Char('\'') + JSEscapeString(text) + QLatin1Char('\'');
}

} // namespace chatwindow
