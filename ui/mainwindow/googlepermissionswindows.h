#pragma once

#include "core/contacts/googlepermissionsprompt.h"

// Qt
#include <QPointer>

class GooglePermissionsDialog;

/// The windows' side of Google's consent: one modal permissions dialog per
/// request, over the main window.
class GooglePermissionsWindows final : public GooglePermissionsPrompt
{
public:
    void Exec(const QUrl &url) override;
    void Close() override;

private:
    QPointer<GooglePermissionsDialog> m_dialog;
};
