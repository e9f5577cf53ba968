/*
 * Builds the CRM preferences page in code, fills it from the settings, the keyring and the running
 * CRM object, and writes it back in Save. Two slots keep the enabled states in step: the CRM
 * switch governs three group boxes, and the server settings box governs the call logging boxes
 * inside one of them. Login is checked once, at construction, and the enabled state of the
 * container m_crm carries that answer to Save. An "old_value" property on the account controls
 * holds what was loaded, so that Save can tell whether the account was edited.
 */
#include "ui/preferences/crmtab.h"

#include "core/crm/crm.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

/// The keyring name of the CRM account's password (global).
const char kCrmPassword[] = "crm_password";

// Like the two helpers below, it hands the control to its parent widget, which deletes it. That is
// why the class keeps plain pointers and its destructor has nothing to free.
QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit *NewLineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

CrmTab::CrmTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tab_2"));
    auto *layout = new QVBoxLayout(this);
    // The text is only a placeholder: the end of the constructor either hides this label or
    // replaces the text with the request to log in.
    m_note = NewLabel(this, "lblCRMNote", tr("Note"));
    m_note->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(m_note);
    auto *intro = new QWidget(this);
    intro->setObjectName(QStringLiteral("widget_8"));
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(0, 0, 0, 0);
    auto *picture = NewLabel(intro, "label_53", QString());
    picture->setPixmap(QPixmap(QStringLiteral(":/images2/crm_telephony_integration_new.png")));
    picture->setMaximumSize(48, 48);
    picture->setScaledContents(true);
    auto *description =
        NewLabel(intro, "label_54",
                 tr("CRM module provides full integration with supported CRM systems like: Salesforce, SugarCRM, Zoho, "
                    "Microsoft Dynamics, Bullhorn, Zendesk. These are some of the included features: call popup and "
                    "logging, automatic contact sync, click to dial, search, CDR upload etc..."));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    introRow->addWidget(picture, 0, Qt::AlignTop);
    introRow->addWidget(description, 1);
    layout->addWidget(intro);

    // Everything the user can edit sits under this one widget, so disabling it locks the whole
    // page. Save also reads its enabled state, so a new CRM control belongs inside it.
    m_crm = new QWidget(this);
    m_crm->setObjectName(QStringLiteral("widgetCrm"));
    auto *crmLayout = new QVBoxLayout(m_crm);
    crmLayout->setContentsMargins(0, 0, 0, 0);
    m_enabled = NewCheckBox(m_crm, "chkEnableSugarCRM", tr("Enable CRM integration"));
    crmLayout->addWidget(m_enabled);

    m_popupGroup = new QGroupBox(tr("Popup options"), m_crm);
    m_popupGroup->setObjectName(QStringLiteral("gbCRMPopup"));
    auto *popupOptions = new QWidget(m_popupGroup);
    popupOptions->setObjectName(QStringLiteral("widgetCRMPopupOptions"));
    auto *popupGrid = new QGridLayout(popupOptions);
    m_inbound = new QComboBox(popupOptions);
    m_inbound->setObjectName(QStringLiteral("cboInboundPopup"));
    // The position in the list is what gets stored, so inserting or reordering choices would
    // change the meaning of values already saved. The two lists also number their choices
    // differently: "Never" is 2 here but 0 in the outbound list.
    m_inbound->addItems({tr("I answer the call"), tr("I receive a call"), tr("Never"),
                         tr("Call is finished (if talk time was more than 5 seconds)")});
    m_outbound = new QComboBox(popupOptions);
    m_outbound->setObjectName(QStringLiteral("cboOutboundPopup"));
    m_outbound->addItems({tr("Never"), tr("Call is started"), tr("Call is answered"),
                          tr("Call is finished (if talk time was more than 5 seconds)")});
    popupGrid->addWidget(NewLabel(popupOptions, "label_42", tr("Popup on inbound calls when:")), 0, 0);
    popupGrid->addWidget(m_inbound, 0, 1);
    popupGrid->addWidget(NewLabel(popupOptions, "label_43", tr("Popup on outbound calls when:")), 1, 0);
    popupGrid->addWidget(m_outbound, 1, 1);
    (new QVBoxLayout(m_popupGroup))->addWidget(popupOptions);
    crmLayout->addWidget(m_popupGroup);

    auto *groups = new QWidget(m_crm);
    groups->setObjectName(QStringLiteral("widget"));
    auto *groupsRow = new QHBoxLayout(groups);
    groupsRow->setContentsMargins(0, 0, 0, 0);
    m_authGroup = new QGroupBox(tr("Authentication"), groups);
    m_authGroup->setObjectName(QStringLiteral("gbCRMAuthentication"));
    auto *authLayout = new QVBoxLayout(m_authGroup);
    m_username = NewLineEdit(m_authGroup, "txtSugarCRMUsername");
    m_password = NewLineEdit(m_authGroup, "txtSugarCRMPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_server = NewLineEdit(m_authGroup, "txtSugarCRMServer");
    // This field and its label are hidden at the end of the constructor. The stored path is still
    // loaded into it and written back by Save, so it survives unchanged.
    m_appliedEpic = NewLineEdit(m_authGroup, "txtAppliedEpicPath");
    auto *appliedEpicLabel = NewLabel(m_authGroup, "lblAppliedEpicPath", tr("Applied Epic path:"));
    authLayout->addWidget(NewLabel(m_authGroup, "label_291", tr("Username:")));
    authLayout->addWidget(m_username);
    authLayout->addWidget(NewLabel(m_authGroup, "label_30", tr("Password:")));
    authLayout->addWidget(m_password);
    authLayout->addWidget(
        NewLabel(m_authGroup, "lblSugarCRMUrl", tr("URL (leave empty to use URL configured on the server):")));
    authLayout->addWidget(m_server);
    authLayout->addWidget(appliedEpicLabel);
    authLayout->addWidget(m_appliedEpic);
    m_logGroup = new QGroupBox(tr("Logging options"), groups);
    m_logGroup->setObjectName(QStringLiteral("gbCRMLog"));
    auto *logLayout = new QVBoxLayout(m_logGroup);
    m_serverLogOptions = NewCheckBox(m_logGroup, "chkCRMServerLogOptions", tr("Use settings from server"));
    m_logInbound = NewCheckBox(m_logGroup, "chkCRMLogInboundCalls", tr("Log inbound calls"));
    m_logOutbound = NewCheckBox(m_logGroup, "chkCRMLogOutboundCalls", tr("Log outbound calls"));
    m_logAnswered = NewCheckBox(m_logGroup, "chkCRMLogAnsweredCalls", tr("Log answered calls"));
    m_logUnanswered = NewCheckBox(m_logGroup, "chkCRMLogUnansweredCalls", tr("Log unanswered calls"));
    m_uploadRecordings = NewCheckBox(m_logGroup, "chkCRMUploadRecordings", tr("Upload recordings"));
    for (QCheckBox *box :
         {m_serverLogOptions, m_logInbound, m_logOutbound, m_logAnswered, m_logUnanswered, m_uploadRecordings})
        logLayout->addWidget(box);
    groupsRow->addWidget(m_authGroup);
    groupsRow->addWidget(m_logGroup);
    crmLayout->addWidget(groups);
    layout->addWidget(m_crm);
    layout->addStretch(1);

    // Loading.
    const QString username = GetSettingsValue(QStringLiteral("crm_username")).toString();
    const QString password = ReadLoginSecret(QString(), QLatin1String(kCrmPassword));
    m_enabled->setChecked(GetSettingsValue(QStringLiteral("crm_enabled"), 0).toInt() != 0);
    m_username->setText(username);
    m_password->setText(password);
    m_server->setText(GetSettingsValue(QStringLiteral("crm_server")).toString());
    m_appliedEpic->setText(GetSettingsValue(QStringLiteral("crm_applied_epic_path")).toString());
    // Records the loaded state as the baseline for Save. It has to follow the setChecked and
    // setText calls above; taken earlier, it would hold empty values and an untouched account
    // would count as changed.
    m_enabled->setProperty("old_value", m_enabled->isChecked());
    for (QLineEdit *edit : {m_username, m_password, m_server})
        edit->setProperty("old_value", edit->text());
    // The default is 1, so without a stored value the server's settings apply and the individual
    // logging boxes start out locked.
    m_serverLogOptions->setChecked(GetSettingsValue(QStringLiteral("crm_server_log_options"), 1).toInt() != 0);
    // With nothing stored, both lists start at index 0, which means a popup when an inbound call
    // is answered and no popup for outbound calls.
    m_inbound->setCurrentIndex(GetSettingsValue(QStringLiteral("inbound_url_popup"), 0).toInt());
    m_outbound->setCurrentIndex(GetSettingsValue(QStringLiteral("outbound_url_popup"), 0).toInt());
    // The logging boxes show what the CRM object currently reports, not the "crm_log_" keys that
    // Save writes. Without a CRM object they stay unticked.
    if (g_pCRM) {
        m_logInbound->setChecked(g_pCRM->LogsInbound());
        m_logOutbound->setChecked(g_pCRM->LogsOutbound());
        m_logAnswered->setChecked(g_pCRM->LogsAnswered());
        m_logUnanswered->setChecked(g_pCRM->LogsUnanswered());
        m_uploadRecordings->setChecked(g_pCRM->UploadsRecordings());
    }
    // Connected only after loading, so the setChecked calls above do not run the slots. The
    // initial enabled states are therefore set by hand below.
    connect(m_enabled, &QCheckBox::toggled, this, &CrmTab::OnCRMToggled);
    connect(m_serverLogOptions, &QCheckBox::toggled, this, &CrmTab::OnCRMServerValuesToggled);
    for (QGroupBox *group : {m_authGroup, m_logGroup, m_popupGroup})
        group->setEnabled(m_enabled->isChecked());
    if (IsLoggedIn()) {
        m_note->hide();
    } else {
        m_note->setText(tr("Please Login in order to change CRM settings."));
        // Disabling the container disables its descendants too, and it is the condition on which
        // Save later refuses to write.
        m_crm->setEnabled(false);
    }
    // Has to come after the group boxes and m_crm have their final state, because it asks whether
    // the server settings box is enabled, and that depends on its parents. The argument is
    // ignored.
    OnCRMServerValuesToggled(false);
    appliedEpicLabel->hide();
    m_appliedEpic->hide();
}

CrmTab::~CrmTab() = default;

// The groups are switched first because the second call reads the result through the server
// settings box. That call is needed: a logging box that was disabled explicitly does not come back
// when its group is enabled again.
void CrmTab::OnCRMToggled(bool on)
{
    for (QGroupBox *group : {m_authGroup, m_logGroup, m_popupGroup})
        group->setEnabled(on);
    OnCRMServerValuesToggled(on);
}

// Works from the state of the server settings box and ignores the argument, so the constructor and
// both signals can share it.
void CrmTab::OnCRMServerValuesToggled(bool)
{
    // The logging boxes open only when the CRM is on and the server settings box is unticked. If
    // that box is ticked, or its group is disabled because the CRM is off, the result is false and
    // they are locked.
    const bool editable = !m_serverLogOptions->isChecked() && m_serverLogOptions->isEnabled();
    for (QCheckBox *box : {m_logInbound, m_logOutbound, m_logAnswered, m_logUnanswered, m_uploadRecordings})
        box->setEnabled(editable);
}

// An empty password field removes the keyring entry instead of storing an empty password.
bool CrmTab::Save()
{
    if (!m_crm->isEnabled())
        return false;
    // Only the CRM switch, user name, password and URL count as a change. Choosing another popup
    // moment, for example, is written below but still returns false.
    bool changed = m_enabled->isChecked() != m_enabled->property("old_value").toBool();
    for (const QLineEdit *edit : {m_username, m_password, m_server})
        changed = changed || edit->text() != edit->property("old_value").toString();
    SetSettingsValue(QStringLiteral("crm_enabled"), m_enabled->isChecked() ? 1 : 0);
    SetSettingsValue(QStringLiteral("crm_username"), m_username->text());
    // The password lives in the keyring, never in the settings.
    if (m_password->text().isEmpty())
        ForgetLoginSecret(QString(), QLatin1String(kCrmPassword));
    else
        StoreLoginSecret(QString(), QLatin1String(kCrmPassword), m_password->text());
    SetSettingsValue(QStringLiteral("crm_server"), m_server->text());
    SetSettingsValue(QStringLiteral("crm_applied_epic_path"), m_appliedEpic->text());
    SetSettingsValue(QStringLiteral("inbound_url_popup"), m_inbound->currentIndex());
    SetSettingsValue(QStringLiteral("outbound_url_popup"), m_outbound->currentIndex());
    SetSettingsValue(QStringLiteral("crm_server_log_options"), m_serverLogOptions->isChecked() ? 1 : 0);
    // While the server's settings are in use, the local logging keys are left as they are, so the
    // server's choices shown in the boxes do not replace the user's own.
    if (!m_serverLogOptions->isChecked()) {
        SetSettingsValue(QStringLiteral("crm_log_inbound"), m_logInbound->isChecked() ? 1 : 0);
        SetSettingsValue(QStringLiteral("crm_log_outbound"), m_logOutbound->isChecked() ? 1 : 0);
        SetSettingsValue(QStringLiteral("crm_log_answered"), m_logAnswered->isChecked() ? 1 : 0);
        SetSettingsValue(QStringLiteral("crm_log_unanswered"), m_logUnanswered->isChecked() ? 1 : 0);
        SetSettingsValue(QStringLiteral("crm_log_recordings"), m_uploadRecordings->isChecked() ? 1 : 0);
    }
    // Comes last, when the settings and the keyring already hold the new values. It runs even if
    // the account did not change, since popup and logging options may have.
    if (g_pCRM)
        g_pCRM->UpdateSession();
    return changed;
}
