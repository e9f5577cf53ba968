/*
 * Builds the contacts settings page, fills it from the settings store and the keyring, and writes
 * it back in separate steps. While loading, it keeps the starting values as dynamic properties
 * ("old_value", "old_email", "old_password") on the controls, and the saving steps compare against
 * them to decide whether the contacts panel or the contact store must be told. Some controls are
 * hidden but still loaded and saved, so they carry stored values through unchanged.
 * SaveGoogleAccount must run before CheckGoogleAccountChange, which reads the e-mail back from the
 * store.
 */
#include "ui/preferences/contactspage.h"

#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/settings.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

/// The keyring name of the Google account's password (global, not per profile).
const char kGooglePassword[] = "google_password";

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Any non-zero number counts as set, and text that is not a number reads as 0, so as not set. The
// default applies only when the key is missing.
bool StoredFlag(const char *key, int defaultValue)
{
    return GetSettingsValue(QLatin1String(key), defaultValue).toInt() != 0;
}

} // namespace

ContactsPage::ContactsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageContacts"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidgetContacts"));
    layout->addWidget(m_tabs);

    // "General"
    auto *general = new QWidget(m_tabs);
    general->setObjectName(QStringLiteral("tab_5"));
    auto *generalLayout = new QVBoxLayout(general);
    auto *gridGroup = new QGroupBox(tr("Grid view options"), general);
    gridGroup->setObjectName(QStringLiteral("groupBox_20"));
    auto *gridLayout = new QVBoxLayout(gridGroup);
    m_gridView = NewCheckBox(gridGroup, "chkEnableGridView", tr("Enable grid view"));
    m_gridNames = NewCheckBox(gridGroup, "chkShowGridViewNames", tr("Show user name"));
    m_gridMessages = NewCheckBox(gridGroup, "chkShowGridViewPM", tr("Show personal message"));
    for (QCheckBox *box : {m_gridView, m_gridNames, m_gridMessages})
        gridLayout->addWidget(box);
    generalLayout->addWidget(gridGroup);

    auto *online = new QGroupBox(tr("Online users"), general);
    online->setObjectName(QStringLiteral("groupBox_4"));
    online->setMinimumHeight(100);
    auto *onlineLayout = new QVBoxLayout(online);
    auto *onlineLabel = new QLabel(tr("A user is Online when the following conditions are met:"), online);
    onlineLabel->setObjectName(QStringLiteral("label_16"));
    m_onlineUsers = new QComboBox(online);
    m_onlineUsers->setObjectName(QStringLiteral("cboOnlineUsers"));
    m_onlineUsers->setMaximumWidth(350);
    // The position is the number stored as "online_users_condition": 0 for both, 1 for either, 2
    // for IM, 3 for Phone. Reordering the entries would change the meaning of values already
    // stored.
    m_onlineUsers->addItems({tr("Online on IM and Phone"), tr("Online on IM or Phone"), tr("Online on IM"),
                             tr("Online on Phone")});
    m_onlineOnly = NewCheckBox(online, "chkOnlineUsersOnly", tr("Show only Online users"));
    onlineLayout->addWidget(onlineLabel);
    onlineLayout->addWidget(m_onlineUsers);
    onlineLayout->addWidget(m_onlineOnly);
    generalLayout->addWidget(online);

    // The label and the combo box share this widget so that SetChatAvailable can hide the row as a
    // whole.
    m_defaultAction = new QWidget(general);
    m_defaultAction->setObjectName(QStringLiteral("widgetDefaultAction"));
    auto *actionRow = new QHBoxLayout(m_defaultAction);
    actionRow->setContentsMargins(0, 0, 0, 0);
    auto *actionLabel = new QLabel(tr("Default contact double-click action:"), m_defaultAction);
    actionLabel->setObjectName(QStringLiteral("label_15"));
    m_doubleClick = new QComboBox(m_defaultAction);
    m_doubleClick->setObjectName(QStringLiteral("cboDoubleClickAction"));
    // Stored by position as well: 0 is Chat, 1 is Call.
    m_doubleClick->addItems({tr("Chat"), tr("Call")});
    actionRow->addWidget(actionLabel);
    actionRow->addWidget(m_doubleClick);
    actionRow->addStretch(1);
    generalLayout->addWidget(m_defaultAction);
    m_syncDaily = NewCheckBox(general, "chkSyncContacts", tr("Sync my contacts daily"));
    m_hideTrunks = NewCheckBox(general, "chkHideTrunks", tr("Hide users which are not a member of any department"));
    generalLayout->addWidget(m_syncDaily);
    generalLayout->addWidget(m_hideTrunks);
    generalLayout->addStretch(1);
    m_tabs->addTab(general, tr("General"));

    // "Google"
    auto *google = new QWidget(m_tabs);
    google->setObjectName(QStringLiteral("tabGoogleContacts"));
    auto *googleLayout = new QVBoxLayout(google);
    auto *googleGroup = new QGroupBox(tr("Google"), google);
    googleGroup->setObjectName(QStringLiteral("groupBox_15"));
    auto *googleGrid = new QGridLayout(googleGroup);
    m_googleEnabled = NewCheckBox(googleGroup, "chkGoogleEnabled", tr("Enable Google Contacts integration"));
    auto *emailLabel = new QLabel(tr("E-mail:"), googleGroup);
    emailLabel->setObjectName(QStringLiteral("label_25"));
    emailLabel->setFixedWidth(60);
    m_googleEmail = new QLineEdit(googleGroup);
    m_googleEmail->setObjectName(QStringLiteral("txtGoogleEmail"));
    auto *passwordLabel = new QLabel(tr("Password:"), googleGroup);
    passwordLabel->setObjectName(QStringLiteral("label_26"));
    m_googlePassword = new QLineEdit(googleGroup);
    m_googlePassword->setObjectName(QStringLiteral("txtGooglePassword"));
    m_googlePassword->setEchoMode(QLineEdit::Password);
    m_saveGooglePassword = NewCheckBox(googleGroup, "chkSaveGooglePassword", tr("Save Google password"));
    auto *interval = new QWidget(googleGroup);
    interval->setObjectName(QStringLiteral("widgetGoogleSyncInterval"));
    auto *intervalRow = new QHBoxLayout(interval);
    intervalRow->setContentsMargins(0, 0, 0, 0);
    m_googleRefresh = new QSpinBox(interval);
    m_googleRefresh->setObjectName(QStringLiteral("spinBoxGoogle"));
    // Set before the value is loaded, since the spin box clamps to its range: a stored 5 would
    // show, and be saved again, as 10.
    m_googleRefresh->setRange(10, 7200);
    m_googleRefresh->setSingleStep(10);
    m_googleRefresh->setFixedWidth(70);
    intervalRow->addWidget(new QLabel(tr("Google contacts refresh rate:"), interval));
    intervalRow->addWidget(m_googleRefresh);
    intervalRow->addWidget(new QLabel(tr("seconds."), interval));
    googleGrid->addWidget(m_googleEnabled, 0, 0, 1, 2);
    googleGrid->addWidget(emailLabel, 1, 0);
    googleGrid->addWidget(m_googleEmail, 1, 1);
    googleGrid->addWidget(passwordLabel, 2, 0);
    googleGrid->addWidget(m_googlePassword, 2, 1);
    googleGrid->addWidget(m_saveGooglePassword, 3, 0, 1, 2);
    googleGrid->addWidget(interval, 4, 0, 1, 2);
    googleLayout->addWidget(googleGroup);
    googleLayout->addStretch(1);
    m_tabs->addTab(google, tr("Google"));
    m_tabs->setCurrentIndex(0);

    // Loading.
    m_doubleClick->setCurrentIndex(GetSettingsValue(QStringLiteral("default_doubleclick_action"), 0).toInt());
    m_syncDaily->setChecked(StoredFlag("sync_contacts_daily_2", 1));
    const int condition = GetSettingsValue(QStringLiteral("online_users_condition"), 1).toInt();
    m_onlineUsers->setCurrentIndex(condition);
    // The condition at load time; SaveOnlineUsersCondition writes and informs the panel only if
    // the selection differs from it.
    m_onlineUsers->setProperty("old_value", condition);
    // Only exactly 1 ticks this box, whereas StoredFlag accepts any non-zero number.
    m_onlineOnly->setChecked(GetSettingsValue(QStringLiteral("show_only_online_users"), 1).toInt() == 1);

    const QString email = GetSettingsValue(QStringLiteral("google_email")).toString();
    const QString password = ReadLoginSecret(QString(), QLatin1String(kGooglePassword));
    passwordLabel->hide();
    // Hidden, yet still in use: the field carries the stored password from loading to saving.
    m_googlePassword->hide();
    // Both old values are taken from storage and not from the fields, which stay empty when the
    // integration is off.
    m_googleEmail->setProperty("old_email", email);
    m_googlePassword->setProperty("old_password", password);
    interval->hide();
    // There is no separate on/off setting: the integration is on when an e-mail address is stored,
    // and SaveGoogleAccount switches it off by storing an empty one.
    m_googleEnabled->setChecked(!email.isEmpty());
    // Ticked whatever "google_save_password" holds and then hidden, so the user cannot change it
    // here and SaveGoogleAccount goes by the text of the password field.
    m_saveGooglePassword->setChecked(true);
    m_saveGooglePassword->hide();
    if (m_googleEnabled->isChecked()) {
        m_googleEmail->setText(email);
        // Needed although the field is hidden: SaveGoogleAccount writes this text back, and an
        // empty field would remove the password from the keyring.
        m_googlePassword->setText(password);
    } else {
        // OnGoogleToggled is not connected yet, so the fields are disabled here by hand. The list
        // names its type because the controls are of different classes and the compiler could not
        // deduce a common one.
        for (QWidget *field : std::initializer_list<QWidget *>{m_googleEmail, m_googlePassword,
                                                               m_saveGooglePassword, m_googleRefresh})
            field->setEnabled(false);
    }
    m_googleRefresh->setValue(GetSettingsValue(QStringLiteral("google_refresh"), 30).toInt());
    connect(m_googleEnabled, &QCheckBox::toggled, this, &ContactsPage::OnGoogleToggled);

    m_gridView->setChecked(StoredFlag("grid_view3", 0));
    m_gridNames->setChecked(StoredFlag("grid_view_show_names", 1));
    m_gridMessages->setChecked(StoredFlag("grid_view_show_pm", 1));
    // The starting point for SaveGridView, which informs the panel only if one of the three boxes
    // has changed since.
    for (QCheckBox *box : {m_gridView, m_gridNames, m_gridMessages})
        box->setProperty("old_value", box->isChecked());
    // The connections below react only to later toggles, so the first state is set directly. Both
    // options depend on the grid view being on.
    m_gridNames->setEnabled(m_gridView->isChecked());
    m_gridMessages->setEnabled(m_gridView->isChecked());
    connect(m_gridView, &QCheckBox::toggled, m_gridNames, &QWidget::setEnabled);
    connect(m_gridView, &QCheckBox::toggled, m_gridMessages, &QWidget::setEnabled);

    m_hideTrunks->setChecked(StoredFlag("hide_trunks", 0));
    // A hidden box keeps its tick, so SaveHideTrunks writes the loaded choice back as 0 or 1.
    m_hideTrunks->hide();
    // The grid view is the panel's own switch in this build; its options stay hidden.
    gridGroup->hide();
    m_gridMessages->hide();
}

ContactsPage::~ContactsPage() = default;

// Only the visibility changes. The selected action stays in the combo box, and
// SaveDefaultActionAndDailySync still stores it.
void ContactsPage::SetChatAvailable(bool available)
{
    m_defaultAction->setVisible(available);
}

// Works only as a slot of the Google check box. A direct call has no matching sender() and returns
// without touching the fields.
void ContactsPage::OnGoogleToggled(bool enabled)
{
    if (sender() != m_googleEnabled)
        return;
    for (QWidget *field :
         std::initializer_list<QWidget *>{m_googleEmail, m_googlePassword, m_saveGooglePassword, m_googleRefresh})
        field->setEnabled(enabled);
}

void ContactsPage::SaveDefaultActionAndDailySync()
{
    SetSettingsValue(QStringLiteral("default_doubleclick_action"), m_doubleClick->currentIndex());
    SetSettingsValue(QStringLiteral("sync_contacts_daily_2"), m_syncDaily->isChecked() ? 1 : 0);
    // Comes after the write, because the contact manager is not handed the new choice.
    if (g_pContactManager)
        g_pContactManager->UpdateSyncTimer();
}

// The two choices travel differently: the condition is stored here, and only when changed, while
// the "only online" choice goes to the main window on every save.
void ContactsPage::SaveOnlineUsersCondition()
{
    if (m_onlineUsers->currentIndex() != m_onlineUsers->property("old_value").toInt()) {
        // Stored before the panel is called, since HideOfflineUsers receives no condition as an
        // argument.
        SetSettingsValue(QStringLiteral("online_users_condition"), m_onlineUsers->currentIndex());
        if (g_pContactsView)
            g_pContactsView->HideOfflineUsers();
    }
    if (g_pMainWindow)
        g_pMainWindow->UpdateOnlineUsersOption(m_onlineOnly->isChecked());
}

// Trims the address, so one made only of spaces is stored as empty and the integration loads as
// off next time. The refresh rate is in seconds.
void ContactsPage::SaveGoogleAccount()
{
    SetSettingsValue(QStringLiteral("google_email"),
                     m_googleEnabled->isChecked() ? m_googleEmail->text().trimmed() : QString());
    // The password goes to the keyring, never into the settings.
    const QString password = m_saveGooglePassword->isChecked() ? m_googlePassword->text() : QString();
    // An empty password removes the keyring entry instead of storing an empty one.
    if (password.isEmpty())
        ForgetLoginSecret(QString(), QLatin1String(kGooglePassword));
    else
        StoreLoginSecret(QString(), QLatin1String(kGooglePassword), password);
    SetSettingsValue(QStringLiteral("google_refresh"), m_googleRefresh->value());
    SetSettingsValue(QStringLiteral("google_save_password"), m_saveGooglePassword->isChecked() ? 1 : 0);
}

void ContactsPage::CheckGoogleAccountChange(bool crmChanged)
{
    bool refresh = crmChanged;
    const QString email = GetSettingsValue(QStringLiteral("google_email")).toString();
    if (m_googleEmail->property("old_email").toString().compare(email, Qt::CaseInsensitive) != 0)
        refresh = true;
    else if (m_googlePassword->property("old_password").toString().compare(m_googlePassword->text(),
                                                                            Qt::CaseInsensitive) != 0)
        refresh = true;
    if (refresh && g_pContactManager)
        g_pContactManager->RefreshContacts(false);
}

// Writes all three values every time but calls the panel only after a change, and only once they
// are stored, because UpdateGridModeSettings takes no arguments.
void ContactsPage::SaveGridView()
{
    SetSettingsValue(QStringLiteral("grid_view3"), m_gridView->isChecked() ? 1 : 0);
    SetSettingsValue(QStringLiteral("grid_view_show_names"), m_gridNames->isChecked() ? 1 : 0);
    SetSettingsValue(QStringLiteral("grid_view_show_pm"), m_gridMessages->isChecked() ? 1 : 0);
    bool changed = false;
    // Once one box differs, the flag stays true for the rest of the loop.
    for (QCheckBox *box : {m_gridView, m_gridNames, m_gridMessages})
        changed = changed || box->isChecked() != box->property("old_value").toBool();
    if (changed && g_pContactsView)
        g_pContactsView->UpdateGridModeSettings();
}

void ContactsPage::SaveHideTrunks()
{
    SetSettingsValue(QStringLiteral("hide_trunks"), m_hideTrunks->isChecked() ? 1 : 0);
}
