#pragma once

/// Something whose count adds to the application's badge: unseen chat
/// notifications, missed calls. The windows that keep such counts implement
/// it and register with the application object.
class BadgeCounter
{
public:
    virtual ~BadgeCounter() = default;
    /// The count this part adds to the badge (0 for none).
    virtual int BadgeCount() const = 0;
};
