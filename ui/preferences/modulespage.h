#pragma once

// Qt
#include <QWidget>

class QTabWidget;

/// The Modules page: its tab widget `tabModulesWidget` with the CRM, Skype, browser add-on and call pop-up tabs.
/// The preferences dialog runs its saving steps in the dialog's fixed order.
class ModulesPage final : public QWidget
{
    Q_OBJECT

public:
    /// Builds the page's controls and fills them from the settings store and
    /// the running components; their change signals are connected after that,
    /// so building the page starts nothing.
    explicit ModulesPage(QWidget *parent = nullptr);
    ~ModulesPage() override;

    /// Writes "show_call_contact_from_skype_dialog".
    void SaveSkype();
    /// The call pop-up keys.
    void SaveCallPopup();
    /// The CRM keys, then the CRM client's session.
    void SaveCrm();

    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs = nullptr;
};
