#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

/// The Modules page's CRM tab: whether the client uses the CRM service the
/// PBX configures, the account (the password in the keyring), when the CRM
/// pop-up opens and which calls are logged. Editable only while logged in.
class CrmTab final : public QWidget
{
    Q_OBJECT

public:
    explicit CrmTab(QWidget *parent = nullptr);
    ~CrmTab() override;

    /// Writes the CRM keys and updates the CRM client's session; returns
    /// whether the account changed (so the contacts are refreshed once).
    /// Nothing is written when the tab was opened while logged out.
    bool Save();

public slots:
    void OnCRMToggled(bool on);
    void OnCRMServerValuesToggled(bool);

private:
    QLabel *m_note = nullptr;
    QWidget *m_crm = nullptr;
    QCheckBox *m_enabled = nullptr;
    QGroupBox *m_popupGroup = nullptr;
    QGroupBox *m_authGroup = nullptr;
    QGroupBox *m_logGroup = nullptr;
    QComboBox *m_inbound = nullptr;
    QComboBox *m_outbound = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_appliedEpic = nullptr;
    QCheckBox *m_serverLogOptions = nullptr;
    QCheckBox *m_logInbound = nullptr;
    QCheckBox *m_logOutbound = nullptr;
    QCheckBox *m_logAnswered = nullptr;
    QCheckBox *m_logUnanswered = nullptr;
    QCheckBox *m_uploadRecordings = nullptr;
};
