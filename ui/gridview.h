#pragma once

// Qt
#include <QString>

class User;

/// The presence grid page's mappings of a user to the values its pages
/// (the grid and the chat side panel) draw.
class GridView final
{
public:
    /// Chat status: 1 online, 2 away, 3 do not disturb, 4 busy, 0 offline,
    /// 5 no presence mark.
    static int GetJabberStatus(const User *user);
    /// Phone status: 4 phone DND, else from the extension hint (0 offline,
    /// 1 idle, 2 on a call, 3 ringing).
    static int GetPhoneStatus(const User *user);
    /// The avatar URL: the blocked image, the avatar file, or the default
    /// image for online and offline users (paths relative to the pages).
    static QString GetAvatarPath(const User *user);
};
