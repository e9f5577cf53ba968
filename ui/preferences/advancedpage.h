#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QSpinBox;

/// The Advanced page: the port of the Polycom desk-phone listener and
/// whether network connections use the system's proxy settings.
class AdvancedPage final : public QWidget
{
    Q_OBJECT

public:
    explicit AdvancedPage(QWidget *parent = nullptr);
    ~AdvancedPage() override;

    /// Writes "use_os_proxy_settings" and applies it to new connections at once.
    void SaveProxy();
    /// Writes "polycom_port" (the listener uses it from its next start).
    void SavePolycomPort();

private:
    QSpinBox *m_polycomPort = nullptr;
    QCheckBox *m_systemProxy = nullptr;
};
