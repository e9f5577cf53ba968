/*
 * Shows the phone mode editor in a fixed-width window and carries its result on to the settings
 * store, the server and the running phone. The constructor loads the login's group into the editor
 * and, when logged in, fetches the mobile list with a blocking request. OK runs accept, whose
 * early returns leave the window open with nothing stored; once the checks pass, the keys are
 * saved first, the mobile list is sent next and the phone is told last. The fetch sets
 * m_pbxListDiffers and accept reads it.
 */
#include "ui/wizard/phonemodedialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/sharedconfig.h"
#include "ui/wizard/phonemodewidget.h"

// Qt
#include <QDialogButtonBox>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMobilePhonesTimeoutSeconds = 10;

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

PhoneModeDialog::PhoneModeDialog(const QString &group, QWidget *parent)
    : QDialog(parent)
    , m_group(group)
{
    setObjectName(QStringLiteral("PhoneModeDialog"));
    widgetPhones = new PhoneModeWidget(this);
    widgetPhones->setObjectName(QStringLiteral("widgetPhones"));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &PhoneModeDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                               layout->contentsMargins().right(), 19);
    layout->addWidget(widgetPhones);
    layout->addWidget(buttonBox);
    resize(500, 396);
    // Equal minimum and maximum pin the width at 500, so the adjustSize calls can change just the
    // height.
    setMinimumWidth(500);
    setMaximumWidth(500);
    setWindowTitle(tr("Phones"));
    // The group is always a real one here: an empty group is the root.
    widgetPhones->LoadSettings(m_group.isEmpty() ? PhoneModeWidget::RootGroup() : m_group);
    // Has to follow LoadSettings, which closes the Polycom panel and so settles the height.
    adjustSize();
    if (IsLoggedIn())
        LoadMobilePhones();
}

PhoneModeDialog::~PhoneModeDialog() = default;

void PhoneModeDialog::LoadMobilePhones()
{
    if (!g_pServer)
        return;
    // 1-2.
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_get_mobile_phones")}};
    const QVariantMap reply = g_pServer->SendSyncCommandUI(request, kMobilePhonesTimeoutSeconds);
    const QVariantList phones = reply.value(QStringLiteral("phones")).toList();
    widgetPhones->SetMobilePhones(phones);
    if (const User *own = g_pServer->FindTaveloUser()) {
        // A failed request may yield an empty list that differs from the directory copy; testing
        // success keeps accept from sending that empty list without an edit by the user.
        if (own->GetMobileNumbers() != phones && reply.value(QStringLiteral("success")).toInt() != 0)
            m_pbxListDiffers = true;
    }
}

void PhoneModeDialog::accept()
{
    if (SharedConfig::IsEnabled()) {
        MsgBoxInformation(tr("You cannot modify phone settings in Shared Configuration mode. For more information "
                             "please contact your Administrator."),
                          QMessageBox::Ok, displayName(), this);
        return;
    }
    const bool loggedIn = IsLoggedIn();
    if (loggedIn && gPhone && !gPhone->callMap().isEmpty()) {
        MsgBoxInformation(tr("You cannot change phone mode while there are active calls."), QMessageBox::Ok,
                          displayName(), this);
        return;
    }
    // 3-4.
    if (!widgetPhones->ValidateSettings())
        return;
    widgetPhones->SaveSettings(m_group);
    if (loggedIn && g_pServer) {
        bool changed = false;
        const QList<QVariant> mobiles = widgetPhones->GetMobilePhones(changed);
        if (changed || m_pbxListDiffers) {
            QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_set_mobile_phones")},
                                {QStringLiteral("phones"), mobiles}};
            const QVariantMap reply = g_pServer->SendSyncCommandUI(request, kMobilePhonesTimeoutSeconds);
            if (ValidateQNProxyResponse(reply)) {
                // Brings the directory copy in line with the list just sent, as LoadMobilePhones
                // compares against it.
                if (User *own = g_pServer->FindTaveloUser())
                    own->SetMobileNumbers(mobiles);
            } else {
                // A refused list is reported but stops nothing: the keys are already stored, so
                // the phone still gets its mode and the window closes.
                DisplayQNProxyError(tr("Failed to set mobile phones."), reply);
            }
        }
    }
    if (loggedIn && gPhone)
        gPhone->SetPhoneMode();
    QDialog::accept();
}

void PhoneModeDialog::resizeRequired()
{
    adjustSize();
}

void PhoneModeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A zero timer fires once control is back in the event loop, so the fit happens after the show
    // event has been handled, not inside it.
    QTimer::singleShot(0, this, &PhoneModeDialog::resizeRequired);
}

void PhoneModeDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Phones"));
    QDialog::changeEvent(event);
}
