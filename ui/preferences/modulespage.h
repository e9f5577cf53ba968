#pragma once

// Qt
#include <QWidget>

class CallPopupTab;
class CrmTab;
class QCheckBox;
class QTabWidget;

/// The Modules page: its tab widget `tabModulesWidget` with the CRM, call
/// pop-up, Skype and browser click-to-dial tabs. The preferences dialog
/// runs its saving steps in the dialog's fixed order.
class ModulesPage final : public QWidget
{
    Q_OBJECT

public:
    explicit ModulesPage(QWidget *parent = nullptr);
    ~ModulesPage() override;

    /// Writes "show_call_contact_from_skype_dialog".
    void SaveSkype();
    /// Writes the call pop-up keys.
    void SaveCallPopup();
    /// Writes the CRM keys, then updates the CRM client's session; returns
    /// whether the CRM account changed.
    bool SaveCrm();

    QTabWidget *tabs() const { return m_tabs; }
    CrmTab *crmTab() const { return m_crm; }
    CallPopupTab *callPopupTab() const { return m_callPopup; }

public slots:
    void onBrowserAddonsBtnClicked();

private:
    QWidget *BuildSkypeTab();
    QWidget *BuildBrowserTab();

    QTabWidget *m_tabs = nullptr;
    CrmTab *m_crm = nullptr;
    CallPopupTab *m_callPopup = nullptr;
    QCheckBox *m_skypeConfirmation = nullptr;
};
