/*
 * Shows the stored login profiles and lets the user choose between the single login and several
 * named ones. The list is only a view of the settings store: Add, Edit and Remove work through a
 * wizard, a dialog or direct key removal, then rebuild the rows and refresh the login page. The
 * mode check box differs, because its state stays in the widget until SaveMultipleProfiles writes
 * it. A login or the shared configuration locks the whole block, and the enabled state of
 * m_loginMode carries that decision from the constructor to the save.
 */
#include "ui/preferences/profilespage.h"

#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/profiledialog.h"
#include "ui/wizard/profilewizard.h"

// Qt
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

void Inform(const QString &text)
{
    MsgBoxInformation(text, QMessageBox::Ok, DisplayName());
}

QPushButton *NewButton(QWidget *parent, const char *name, const QString &text, const char *icon)
{
    auto *button = new QPushButton(QIcon(QLatin1String(icon)), text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The login page offers the same profiles, so it has to hear of each change made here; without a
// login view there is nothing to refresh.
void RefreshLoginPage()
{
    if (g_pLoginView)
        g_pLoginView->UpdateProfiles(false);
}

} // namespace

ProfilesPage::ProfilesPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_profiles"));
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(tr("Profiles"), this);
    group->setObjectName(QStringLiteral("groupBox_11"));
    group->setMinimumHeight(350);
    auto *layout = new QVBoxLayout(group);
    m_note = new QLabel(group);
    m_note->setObjectName(QStringLiteral("lblLoginMode"));
    m_note->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(m_note);
    // Everything that can be locked sits in this one widget, so disabling it also disables the
    // check box, the tree and the buttons, while m_note outside it stays readable.
    m_loginMode = new QWidget(group);
    m_loginMode->setObjectName(QStringLiteral("widgetLoginMode"));
    auto *modeLayout = new QVBoxLayout(m_loginMode);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    m_multiple = new QCheckBox(tr("Enable multiple login profiles mode"), m_loginMode);
    m_multiple->setObjectName(QStringLiteral("chkLoginProfiles"));
    auto *explanation = new QLabel(tr("By enabling this option, you can configure multiple profiles each with "
                                      "different Login account, phone mode and server. These profiles will be "
                                      "accessible on Login screen."),
                                   m_loginMode);
    explanation->setObjectName(QStringLiteral("label_49"));
    explanation->setWordWrap(true);
    m_tree = new QTreeWidget(m_loginMode);
    m_tree->setObjectName(QStringLiteral("treeProfiles"));
    m_tree->setRootIsDecorated(false);
    m_tree->setHeaderLabels({tr("Profile Name"), tr("E-mail"), tr("Login server")});
    m_tree->setColumnWidth(0, 150);
    m_tree->setColumnWidth(1, 250);
    m_tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *buttons = new QHBoxLayout;
    m_add = NewButton(m_loginMode, "btnAddProfile", tr("Add"), ":/images2/plus_new.png");
    m_edit = NewButton(m_loginMode, "btnEditProfile", tr("Edit"), ":/images2/pen_new.png");
    m_remove = NewButton(m_loginMode, "btnRemoveProfile", tr("Remove"), ":/images2/cancel-gray_new.png");
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    modeLayout->addWidget(m_multiple);
    modeLayout->addWidget(explanation);
    modeLayout->addWidget(m_tree, 1);
    modeLayout->addLayout(buttons);
    layout->addWidget(m_loginMode, 1);
    outer->addWidget(group);
    outer->addStretch(1);
    for (QPushButton *button : {m_add, m_edit, m_remove})
        connect(button, &QPushButton::clicked, this, &ProfilesPage::OnButtonClicked);

    UpdateProfilesTree();
    connect(m_multiple, &QCheckBox::toggled, this, &ProfilesPage::onMultipleProfilesToggled);
    // The box starts unchecked, so setChecked emits toggled only when several profiles are in use.
    // In simple login mode no signal comes, and the direct call below is what disables the tree
    // and the buttons.
    m_multiple->setChecked(!IsSimpleLoginMode());
    onMultipleProfilesToggled(m_multiple->isChecked());
    if (IsLoggedIn() || SharedConfig::IsEnabled()) {
        m_loginMode->setEnabled(false);
        // The shared configuration is tested first, so its text wins when the user is logged in as
        // well.
        m_note->setText(SharedConfig::IsEnabled()
                            ? tr("Multiple profiles are not available in Shared Configuration mode.")
                            : tr("You need to Logout in order to change Login settings."));
        m_note->show();
    } else {
        m_note->hide();
    }
}

ProfilesPage::~ProfilesPage() = default;

// Each profile is a settings group: for the name "Work" the e-mail and server are read from
// "profiles/Work". The old rows are deleted, so item pointers taken before this call must not be
// used after it.
void ProfilesPage::UpdateProfilesTree()
{
    const QStringList names = LoginView::ProfileNames();
    m_tree->clear();
    const QString last = GetSettingsValue(QStringLiteral("LastLoginProfile")).toString();
    for (const QString &name : names) {
        auto *row = new QTreeWidgetItem(m_tree);
        const QString group = QStringLiteral("profiles/") + name;
        row->setText(0, name);
        row->setText(1, GetSettingsValue(QStringLiteral("email"), QString(), group).toString());
        const QString server = GetSettingsValue(QStringLiteral("server"), QString(), group).toString().trimmed();
        // A blank server is replaced by a word in the row only; the stored value stays blank.
        row->setText(2, server.isEmpty() ? tr("Automatic") : server);
    }
    // Grey text is just a hint that the profile is in use. The row can still be selected, and
    // InUse is what refuses the change.
    if (IsLoggedIn() && !IsSimpleLoginMode()) {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = m_tree->topLevelItem(i);
            if (row->text(0) == last) {
                row->setForeground(0, QColor(150, 150, 150));
                row->setForeground(1, QColor(150, 150, 150));
                break;
            }
        }
    }
    // Gives Edit and Remove a target right after a rebuild. With no profiles there is no current
    // row, and SelectedProfile asks for one.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

// Acts on the widgets one by one so that the check box itself stays usable. While their parent
// m_loginMode is disabled they stay disabled, whatever is set here.
void ProfilesPage::onMultipleProfilesToggled(bool on)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{m_tree, m_add, m_edit, m_remove})
        widget->setEnabled(on);
}

// Tells the buttons apart by sender(), so a direct call that no signal started does nothing.
void ProfilesPage::OnButtonClicked()
{
    if (sender() == m_add)
        AddProfile();
    else if (sender() == m_edit)
        EditProfile();
    else if (sender() == m_remove)
        RemoveProfile();
}

// Both conditions must hold: once logged out, the last used profile may be changed like the
// others.
bool ProfilesPage::InUse(const QString &name)
{
    return IsLoggedIn() && name == GetSettingsValue(QStringLiteral("LastLoginProfile")).toString();
}

QString ProfilesPage::SelectedProfile()
{
    const QTreeWidgetItem *row = m_tree->currentItem();
    if (!row) {
        Inform(tr("Please select an item."));
        return QString();
    }
    return row->text(0);
}

void ProfilesPage::AddProfile()
{
    ProfileWizard wizard(true, window(), false);
    if (wizard.exec() != QDialog::Accepted)
        return;
    UpdateProfilesTree();
    RefreshLoginPage();
}

// An empty name means that SelectedProfile has already told the user, so the method just ends. The
// rows are rebuilt only after Accepted, since a cancelled dialog gives no reason to reread the
// store.
void ProfilesPage::EditProfile()
{
    const QString name = SelectedProfile();
    if (name.isEmpty())
        return;
    if (InUse(name)) {
        Inform(tr("You are currently logged into this profile. Log out to make changes."));
        return;
    }
    ProfileDialog dialog(name, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    UpdateProfilesTree();
    RefreshLoginPage();
}

// Nothing is touched until a row is selected, the profile is not in use and the user has answered
// Yes; any other answer leaves everything as it was.
void ProfilesPage::RemoveProfile()
{
    const QString name = SelectedProfile();
    if (name.isEmpty())
        return;
    if (InUse(name)) {
        Inform(tr("You are currently logged into this profile. Log out to remove it."));
        return;
    }
    if (MsgBoxInformation(tr("Are you sure that you want to remove the selected profile?"),
                          QMessageBox::Yes | QMessageBox::No, DisplayName()) != QMessageBox::Yes)
        return;
    // The group goes with every key under it; its secrets leave the keyring with it.
    const QString group = QStringLiteral("profiles/") + name;
    RemoveSettingsKey(group);
    for (const char *secret : {"login_password", "agent_pin"})
        ForgetLoginSecret(group, QLatin1String(secret));
    UpdateProfilesTree();
    RefreshLoginPage();
}

// The two tests look at different moments: m_loginMode keeps the state found when the page was
// built, IsLoggedIn asks again now. If either forbids the change, the key is left alone. The key
// is written before the login view is told to update its mode.
void ProfilesPage::SaveMultipleProfiles()
{
    if (IsLoggedIn() || !m_loginMode->isEnabled())
        return;
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), m_multiple->isChecked() ? 1 : 0);
    if (g_pLoginView)
        g_pLoginView->UpdateLoginMode();
}
