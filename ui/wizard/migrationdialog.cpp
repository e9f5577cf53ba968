/*
 * Drives the migration of one old profile as a small state machine. onStart opens a connection,
 * connectionStateChanged sends the request once it is up, and dataReceived waits for the matching
 * answer, stores the account and ends in StatusDone. Errors lead to StatusFailed, from which the
 * same button retries. UpdateStatus is the one place that changes m_status and the widgets
 * depending on it, and CloseConnection the one place that gives up the client; m_client is null
 * whenever no connection is in use.
 */
#include "ui/wizard/migrationdialog.h"

#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/base/password.h"
#include "core/base/settings.h"
#include "ui/wizard/polycomsetup.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qint64 kAnswerLineLimit = 64 * 1024;

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

QString oldGroup(const QString &profile)
{
    return QStringLiteral("profiles/") + profile;
}

// Reads a value from the profile's own group, such as "profiles/Work"; a missing key gives an
// empty string, which the callers treat as not set.
QString oldValue(const QString &profile, const char *key)
{
    return GetSettingsValue(QString::fromLatin1(key), QString(), oldGroup(profile)).toString();
}

} // namespace

MigrationDialog::MigrationDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MigrationDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setStyleSheet(QStringLiteral(".MigrationDialog {\nbackground-color: white;\n}"));
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setFixedSize(64, 64);
    label_2->setScaledContents(true);
    label_2->setPixmap(QPixmap(QStringLiteral(":/images/migration.png")));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    label_4 = new QLabel(this);
    label_4->setObjectName(QStringLiteral("label_4"));
    cboProfile = new QComboBox(this);
    cboProfile->setObjectName(QStringLiteral("cboProfile"));
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    lblStatusImage = new QLabel(this);
    lblStatusImage->setObjectName(QStringLiteral("lblStatusImage"));
    lblStatusImage->setFixedSize(22, 22);
    lblStatusImage->setScaledContents(true);
    lblStatusImage->setPixmap(QPixmap(QStringLiteral(":/images2/ok_new.png")));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    btnStart = new QPushButton(this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setMinimumWidth(100);

    auto *top = new QHBoxLayout;
    top->addWidget(label_2, 0, Qt::AlignTop);
    top->addWidget(label, 1);
    auto *profile = new QHBoxLayout;
    profile->addWidget(label_4);
    profile->addWidget(cboProfile, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblStatusImage);
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(btnStart);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(profile);
    layout->addWidget(line);
    layout->addLayout(bottom);
    resize(498, 189);

    connect(btnStart, &QPushButton::clicked, this, &MigrationDialog::onStart);
    RetranslateUi();
    // Runs after the combo exists and before the dialog is shown, so isMigrationPossible can be
    // asked right after construction.
    FillProfiles();
    UpdateStatus(StatusReady, QString());
}

MigrationDialog::~MigrationDialog()
{
    CloseConnection();
}

void MigrationDialog::RetranslateUi()
{
    setWindowTitle(tr("Migration Assistant"));
    label->setText(tr("Application will help you migrate your profile settings from previous version. If you don't "
                      "complete migration, you will have to use Profile Wizard and manually setup new profile."));
    label_4->setText(tr("Profile:"));
    // The caption follows m_status, so a language change in the middle of a migration still leaves
    // "Cancel" on the button.
    switch (m_status) {
    case StatusReady: btnStart->setText(tr("Start")); break;
    case StatusRunning: btnStart->setText(tr("Cancel")); break;
    case StatusDone: btnStart->setText(tr("Close")); break;
    case StatusFailed: btnStart->setText(tr("Retry")); break;
    }
}

void MigrationDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void MigrationDialog::FillProfiles()
{
    const QStringList groups = SettingsChildGroups(QStringLiteral("profiles"));
    for (const QString &name : groups) {
        // Profiles without a server or an extension are left out: the first is the address to
        // connect to, the second names the account in the request.
        if (!oldValue(name, "server").isEmpty() && !oldValue(name, "extension").isEmpty())
            cboProfile->addItem(name);
    }
    if (cboProfile->count() == 0)
        return;
    const QString last = GetSettingsValue(QStringLiteral("LastLoginProfile"), QString()).toString();
    // The last used profile is matched exactly, with case; when it is unset or was left out above,
    // -1 comes back and the first profile is selected.
    const int index = cboProfile->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive);
    cboProfile->setCurrentIndex(index >= 0 ? index : 0);
}

bool MigrationDialog::isMigrationPossible() const
{
    return cboProfile->count() > 0;
}

void MigrationDialog::UpdateStatus(MIGRATION_STATUS status, const QString &text)
{
    lblStatus->setStyleSheet(status == StatusFailed ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
    // Locked while running, so the profile on screen stays the one being migrated.
    cboProfile->setEnabled(status != StatusRunning);
    // Must be set before RetranslateUi below, which picks the button's caption from it.
    m_status = status;
    lblStatus->setText(text);
    lblStatus->setVisible(status != StatusReady);
    lblStatusImage->setVisible(status == StatusDone);
    RetranslateUi();
}

// Lets go of the client and may be called with none. m_client is cleared first, so a slot that
// still runs finds no connection; the signals are cut before Disconnect, so the closing is not
// reported as a failure. deleteLater is needed because this is also reached from slots called by
// the client's own signals, where deleting it at once would destroy the sender.
void MigrationDialog::CloseConnection()
{
    if (!m_client)
        return;
    QNClient *client = m_client;
    m_client = nullptr;
    client->disconnect(this);
    client->Disconnect();
    client->deleteLater();
}

// The single button's action depends on the state: start or retry, cancel, or close.
void MigrationDialog::onStart()
{
    switch (m_status) {
    case StatusReady:
    case StatusFailed: {
        if (cboProfile->currentText().isEmpty()) {
            MsgBoxInformation(tr("Please select a profile."), QMessageBox::Ok, displayName(), this);
            return;
        }
        CloseConnection();
        // Kept apart from the combo, as the later steps read the old values by this name.
        m_profile = cboProfile->currentText();
        m_client = new QNClient(QString(), QString(), QString(), QString(), QNClient::ProxyPort(), this);
        // The one answer awaited is a short line.
        m_client->SetLineLimit(kAnswerLineLimit);
        connect(m_client, &QNClient::connectionFailed, this, &MigrationDialog::connectionFailed);
        connect(m_client, &QNClient::connectionStateChanged, this, &MigrationDialog::connectionStateChanged);
        connect(m_client, &QNClient::qnDataReceived, this, &MigrationDialog::dataReceived);
        // Shown before connecting, so a failure reported from within the connect call is not
        // overwritten by the waiting text.
        UpdateStatus(StatusRunning, tr("Migrating, please wait..."));
        m_client->ConnectAnonymous(oldValue(m_profile, "server"), QNClient::ProxyPort());
        return;
    }
    case StatusRunning:
        CloseConnection();
        // A cancelled run returns to the start state, so the profile can be changed and the
        // migration started again.
        UpdateStatus(StatusReady, QString());
        return;
    case StatusDone: close(); return;
    }
}

void MigrationDialog::connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                             QString text, int code)
{
    Q_UNUSED(code)
    if (!m_client)
        return;
    // A connection that ends before the answer came ends the migration too
    // (a failed connection attempt is reported through connectionFailed).
    if (oldState == QNClient::StateConnected && newState == QNClient::StateDisconnected) {
        connectionFailed(text, code);
        return;
    }
    // The request goes out on the one step from connecting to connected; other changes need no
    // action.
    if (oldState != QNClient::StateConnecting || newState != QNClient::StateConnected)
        return;
    // The stored password is decoded first, since the request carries it in plain form.
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_migration_credentials")},
                        {QStringLiteral("extension"), oldValue(m_profile, "extension")},
                        {QStringLiteral("password"), DecodePassword(oldValue(m_profile, "password"))}};
    m_client->SendCommand(request);
}

// Ends the running attempt, both for a failed connect and for a connection lost before the answer.
// The text given is shown if there is one, and the button then offers a retry.
void MigrationDialog::connectionFailed(QString text, int code)
{
    Q_UNUSED(code)
    UpdateStatus(StatusFailed, text.isEmpty() ? tr("Connecton failed") : text);
    CloseConnection();
}

void MigrationDialog::dataReceived(QString line)
{
    bool ok = false;
    const QVariantMap answer = json_parse(line.toUtf8(), &ok).toMap();
    // Other lines may arrive on the connection; those that do not parse or do not answer this
    // command are skipped and the wait goes on.
    if (!ok || answer.value(QStringLiteral("type")).toString() != QLatin1String("response")
        || answer.value(QStringLiteral("action")).toString() != QLatin1String("cmd_migration_credentials"))
        return;
    // Closed before the answer is handled: the reply is already parsed into its own map, and
    // storing it may open a message box, during which a dropped connection must not turn the
    // result into a failure.
    CloseConnection();
    // A missing field reads as 0 and so counts as failure.
    if (answer.value(QStringLiteral("success")).toInt() != 0) {
        StoreMigratedAccount(answer);
        UpdateStatus(StatusDone, tr("Migration successfull"));
        return;
    }
    const QString message = answer.value(QStringLiteral("message")).toString();
    QString text;
    // This refusal is taken to mean that the server does not offer the command without a login, so
    // it gets its own text; other messages are shown as received.
    if (message.contains(QLatin1String("Authorization required"), Qt::CaseInsensitive))
        text = tr("Migration not possible. Server does not support it.");
    else if (!message.isEmpty())
        text = message;
    else
        text = tr("Migration failed. Unknown error.");
    UpdateStatus(StatusFailed, text);
}

void MigrationDialog::StoreMigratedAccount(const QVariantMap &answer)
{
    // The old choice is split into two switches, of which exactly one is on: 1 gives softphone 1
    // and deskphone 0, while 0, 2 or a missing key give softphone 0 and deskphone 1.
    const int phone = GetSettingsValue(QStringLiteral("uad"), 0, oldGroup(m_profile)).toInt();
    SetSettingsValue(QStringLiteral("login_email"), answer.value(QStringLiteral("email")).toString());
    // The password goes to the keyring, where every login password is kept.
    StoreLoginSecret(QString(), QStringLiteral("login_password"), answer.value(QStringLiteral("password")).toString());
    SetSettingsValue(QStringLiteral("login_server"), oldValue(m_profile, "server"));
    SetSettingsValue(QStringLiteral("sip_proxy"), oldValue(m_profile, "sip_proxy"));
    SetSettingsValue(QStringLiteral("softphone_enabled"), phone == 1 ? 1 : 0);
    // Written as a number: every reader of the phone keys reads numbers.
    SetSettingsValue(QStringLiteral("deskphone_enabled"), phone != 1 ? 1 : 0);
    SetSettingsValue(QStringLiteral("RememberLoginPassword"), 1);

    QString polycomIp = oldValue(m_profile, "polycom_ip");
    bool polycom = false;
    // Set up again just for choice 2 with a known address. Run returns the address to keep, and an
    // empty result leaves the Polycom phone off; the desk phone switch written above stays on.
    if (phone == 2 && !polycomIp.isEmpty()) {
        MsgBoxInformation(tr("New version of %1 needs to re-configure your Polycom phone. Press OK to continue.")
                              .arg(displayName()),
                          QMessageBox::Ok, displayName(), this);
        polycomIp = PolycomSetup::Run(polycomIp, nullptr);
        polycom = !polycomIp.isEmpty();
    }
    SetSettingsValue(QStringLiteral("polycom_enabled"), polycom ? 1 : 0);
    // With another phone choice the old address is carried over as it was, though the Polycom
    // phone is off.
    SetSettingsValue(QStringLiteral("polycom_ip"), polycomIp);
}

// Asks in the ready state alone, where nothing has been migrated yet; a running migration is
// cancelled by closing, and a finished or failed one closes without a question. Any answer but Yes
// keeps the dialog open.
void MigrationDialog::closeEvent(QCloseEvent *event)
{
    if (m_status == StatusReady
        && MsgBoxInformation(tr("If you cancel Migration Assistant you will have to configure your profile manually. "
                                "Are you sure you want to continue?"),
                             QMessageBox::Yes | QMessageBox::No, displayName(), this)
               != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    CloseConnection();
    QDialog::closeEvent(event);
}
