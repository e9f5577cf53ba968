#pragma once

// Qt
#include <QWidget>

/// The Advanced page: the system proxy and the Polycom listener port.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class AdvancedPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit AdvancedPage(QWidget *parent = nullptr);
    ~AdvancedPage() override;

    /// Writes "use_os_proxy_settings" and the process-wide system-proxy switch.
    void SaveProxy();
    /// Writes "polycom_port".
    void SavePolycomPort();

private:
};
