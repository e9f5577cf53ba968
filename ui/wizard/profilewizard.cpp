/*
 * Leads through the account pages and stores the result once the wizard is accepted. nextId
 * chooses the path: a new profile adds the name page, and the edition page comes up when no
 * edition is stored and the count on offer is not one. SaveConfiguration then collects registered
 * fields and page widgets, writes them to the profile's group or to the single-account keys, and
 * last sends changed mobile numbers over the account page's session.
 */
#include "ui/wizard/profilewizard.h"

#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/qnclient.h"
#include "core/base/settings.h"
#include "ui/wizard/accountdetailspage.h"
#include "ui/wizard/editionpage.h"
#include "ui/wizard/phonemodewidget.h"
#include "ui/wizard/phoneselectionpage.h"
#include "ui/wizard/profilenamepage.h"
#include "ui/wizard/summarypage.h"
#include "ui/wizard/welcomepage.h"

// Qt
#include <QCloseEvent>
#include <QKeyEvent>

namespace {

constexpr int kMobilePhonesTimeoutSeconds = 10;

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

ProfileWizard::ProfileWizard(bool newProfile, QWidget *parent, bool firstRun)
    : QWizard(parent)
    , m_newProfile(newProfile)
    , m_firstRun(firstRun)
{
    setObjectName(QStringLiteral("ProfileWizard"));
    resize(680, 500);
    m_accountPage = new AccountDetailsPage(this);
    m_editionPage = new EditionPage(this);
    m_phonePage = new PhoneSelectionPage(this);
    setPage(PageWelcome, new WelcomePage(this));
    setPage(PageProfileName, new ProfileNamePage(this));
    setPage(PageAccount, m_accountPage);
    setPage(PageEdition, m_editionPage);
    setPage(PagePhones, m_phonePage);
    setPage(PageSummary, new SummaryPage(this));
    setStartId(PageWelcome);
    setWindowTitle(tr("Profile Wizard"));
    // MacStyle is the wizard style that draws the background pixmap set next.
    setWizardStyle(QWizard::MacStyle);
    setPixmap(QWizard::BackgroundPixmap, QPixmap(QStringLiteral(":/images3/wizard_background.png")));
    // Saving hangs on accepted alone, so a cancelled wizard stores nothing.
    connect(this, &QWizard::accepted, this, &ProfileWizard::SaveConfiguration);
}

ProfileWizard::~ProfileWizard() = default;

int ProfileWizard::nextId() const
{
    switch (currentId()) {
    case PageWelcome: return m_newProfile ? PageProfileName : PageAccount;
    case PageProfileName: return PageAccount;
    case PageAccount:
        // The value -1 means no edition is stored. With 2 stored the phones come next; with -1 and
        // three editions on offer the edition page does.
        if (GetSettingsValue(QStringLiteral("edition"), -1).toInt() != -1 || m_editionPage->GetEditionsCount() == 1)
            return PagePhones;
        return PageEdition;
    case PageEdition: return PagePhones;
    case PagePhones: return PageSummary;
    // For QWizard -1 marks the last page, which gets Finish in place of Next.
    default: return -1;
    }
}

QString ProfileWizard::GetProfileName() const
{
    // Must stay the text the name page checked: trimming it here could turn " Office" into the
    // name of an existing profile.
    return field(QStringLiteral("profileName")).toString();
}

void ProfileWizard::SaveConfiguration()
{
    // An edition stored earlier is kept. If the edition page was skipped because there is one
    // edition, GetEdition is still asked for it.
    if (GetSettingsValue(QStringLiteral("edition"), -1).toInt() == -1)
        SetSettingsValue(QStringLiteral("edition"), m_editionPage->GetEdition());
    const QString email = field(QStringLiteral("extension")).toString().trimmed();
    const QString server = field(QStringLiteral("server")).toString().trimmed();
    // Unlike the other fields the password is not trimmed, since spaces can belong to it.
    const QString password = field(QStringLiteral("secret")).toString();
    const QString sipProxy = field(QStringLiteral("sipProxy")).toString().trimmed();
    // The password goes to the keyring, keyed by the group; the settings
    // store keeps no secret.
    QString group;
    // A profile named "Office" gets "server" and "email" below "profiles/Office". The single
    // account uses other key names, "login_server" and "login_email", and leaves the group unset
    // for the secret and the phones too.
    if (m_newProfile) {
        group = QStringLiteral("profiles/") + GetProfileName();
        SetSettingsValue(QStringLiteral("server"), server, group);
        SetSettingsValue(QStringLiteral("email"), email, group);
        SetSettingsValue(QStringLiteral("sip_proxy"), sipProxy, group);
    } else {
        SetSettingsValue(QStringLiteral("login_server"), server);
        SetSettingsValue(QStringLiteral("login_email"), email);
        SetSettingsValue(QStringLiteral("sip_proxy"), sipProxy);
    }
    StoreLoginSecret(group, QStringLiteral("login_password"), password);
    PhoneModeWidget *phones = m_phonePage->getPhonesWidget();
    phones->SaveSettings(group);
    bool changed = false;
    const QList<QVariant> mobiles = phones->GetMobilePhones(changed);
    QNClient *session = m_accountPage->TestSession();
    // The local settings are already written here; without a change or a session just the sending
    // is left out.
    if (!changed || !session)
        return;
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_set_mobile_phones")},
                        {QStringLiteral("phones"), mobiles}};
    const QVariantMap reply = session->SendQNSyncCommand(request, kMobilePhonesTimeoutSeconds);
    // A reply that lacks "success", such as an empty map, reads as 0 and is reported as a failure.
    // The stored settings stay as they are.
    if (reply.value(QStringLiteral("success")).toInt() == 0)
        MsgBoxError(tr("Failed to set mobile phones: %1. It is possible that your service provider does not support "
                       "this option.")
                        .arg(reply.value(QStringLiteral("message")).toString()),
                    QMessageBox::Ok, displayName());
}

void ProfileWizard::keyPressEvent(QKeyEvent *event)
{
    // Neither Escape nor Return reaches the dialog's own handling: Escape
    // goes on to the parent, every other key stays here.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void ProfileWizard::closeEvent(QCloseEvent *event)
{
    // Ends a lookup or test login in progress; the window hides, and exec()
    // returns Rejected.
    m_accountPage->Cancel();
    event->accept();
}
