#pragma once

// Qt
#include <QUrl>

/// Puts Google's consent in front of the user: a modal window whose button
/// opens the consent page in the browser. A window implements it; the
/// contact store calls it on the GUI thread.
class GooglePermissionsPrompt
{
public:
    virtual ~GooglePermissionsPrompt() = default;

    /// Shows the window for this consent URL and returns once it has closed
    /// (the user cancelled, or Close() was called).
    virtual void Exec(const QUrl &url) = 0;
    /// Closes the shown window; nothing when none is shown.
    virtual void Close() = 0;
};
