/*
 * Edits the softphone's network settings and the encryption choice of the login profile. The
 * constructor builds the controls and loads them; the two save methods write them back separately,
 * the text fields in one and the check boxes in the other. Login state decides what the encryption
 * boxes mean: logged in they reflect the profile and the server, logged out they are fixed and
 * never stored. The box for the server's choice governs whether the user's own box can be changed.
 */
#include "ui/preferences/sipnetworktab.h"

#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using preferences::NewCheckBox;
using preferences::NewLabel;

namespace {

QLabel *SmallNote(QWidget *parent, const char *name, const QString &text)
{
    QLabel *label = NewLabel(parent, name, text);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

} // namespace

SipNetworkTab::SipNetworkTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tab_6"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 15, 7, 7);
    layout->setSpacing(15);
    auto *encryption = new QGroupBox(tr("Encryption"), this);
    encryption->setObjectName(QStringLiteral("frameEncryption"));
    auto *encryptionLayout = new QVBoxLayout(encryption);
    encryptionLayout->setSpacing(15);
    auto *loginNote =
        SmallNote(encryption, "lblEncryptionNote", tr("NOTE: You must Login to change encryption settings"));
    m_serverEncryption =
        NewCheckBox(encryption, "chkServerSIPEncryption", tr("Use settings from server (recommended)"));
    m_encryption =
        NewCheckBox(encryption, "chkSIPEncryption", tr("Use encryption for voice and video calls (TLS and SRTP)"));
    encryptionLayout->addWidget(loginNote);
    encryptionLayout->addWidget(m_serverEncryption);
    encryptionLayout->addWidget(m_encryption);
    layout->addWidget(encryption);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(15);
    m_registerInterval = new QLineEdit(this);
    m_registerInterval->setObjectName(QStringLiteral("txtSIPRegisterTimeout"));
    m_localPort = new QLineEdit(this);
    m_localPort->setObjectName(QStringLiteral("txtSIPLocalPort"));
    grid->addWidget(NewLabel(this, "label_6", tr("Register every:")), 0, 0);
    grid->addWidget(m_registerInterval, 0, 1);
    grid->addWidget(NewLabel(this, "label_7", tr("seconds")), 0, 2);
    grid->addWidget(NewLabel(this, "label_8", tr("Local SIP port:")), 1, 0);
    grid->addWidget(m_localPort, 1, 1);
    grid->addWidget(SmallNote(this, "label_9", tr("(Leave empty to use any available port)")), 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    m_keepAlives = NewCheckBox(this, "chkKeepAlives", tr("Send keep alives"));
    auto *ice = NewCheckBox(this, "chkICE", tr("Use ICE"));
    m_qos = NewCheckBox(this, "chkQos", tr("Enable QoS (Quality of Service)"));
    layout->addWidget(m_keepAlives);
    layout->addWidget(ice);
    layout->addWidget(m_qos);
    layout->addStretch(1);
    auto *nextLogin =
        NewLabel(this, "lblNoteSIPAdvanced",
                 tr("Changes on this page will apply next time you Log In, and they apply to the softphone."));
    nextLogin->setStyleSheet(QStringLiteral("font-size: 11px; color: red;"));
    layout->addWidget(nextLogin);

    // Loading.
    m_localPort->setText(GetSettingsValue(QStringLiteral("sip_local_port"), QString()).toString());
    m_registerInterval->setText(GetSettingsValue(QStringLiteral("sip_register_interval"), 300).toString());
    ice->hide();
    // A missing key counts as 1 here, and only exactly 1 ticks the box; the encryption keys below
    // accept any nonzero number.
    m_keepAlives->setChecked(GetSettingsValue(QStringLiteral("sip_keep_alive"), 1).toInt() == 1);
    m_qos->setChecked(GetSettingsValue(QStringLiteral("sip_qos"), 1).toInt() == 1);
    if (IsLoggedIn()) {
        loginNote->hide();
        // A profile without this key follows the server, because the default is 1.
        m_serverEncryption->setChecked(GetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 1).toInt() !=
                                       0);
        // With the PBX's choice the box shows it, not the stored own choice.
        if (m_serverEncryption->isChecked())
            m_encryption->setChecked(g_pServer && g_pServer->IsSipTls());
        else
            m_encryption->setChecked(GetProfileSettingsValue(QStringLiteral("sip_encryption"), 0).toInt() != 0);
    } else {
        // With nobody logged in there is no profile to read, so both boxes get a fixed, disabled
        // state. The note about the next login is hidden too, and the one asking the user to log
        // in stays visible.
        nextLogin->hide();
        m_serverEncryption->setChecked(true);
        m_serverEncryption->setEnabled(false);
        m_encryption->setChecked(false);
        m_encryption->setEnabled(false);
    }
    connect(m_serverEncryption, &QCheckBox::toggled, this, &SipNetworkTab::onServerSIPEncryptionServerChecked);
    // The connection is made after loading, so the starting state has to be set by hand. Logged
    // out, the server box is ticked, which keeps the encryption box disabled.
    onServerSIPEncryptionServerChecked(m_serverEncryption->isChecked());
}

SipNetworkTab::~SipNetworkTab() = default;

// Changes only whether the box can be used, not its tick. If the server uses TLS and the user
// unticks the server's choice, the encryption box becomes editable and is still ticked.
void SipNetworkTab::onServerSIPEncryptionServerChecked(bool checked)
{
    m_encryption->setEnabled(!checked);
}

// Both values are stored as the text in the fields, so an empty port stays empty. These keys are
// global and are written whether or not anyone is logged in.
void SipNetworkTab::SaveSipPorts()
{
    SetSettingsValue(QStringLiteral("sip_local_port"), m_localPort->text());
    SetSettingsValue(QStringLiteral("sip_register_interval"), m_registerInterval->text());
}

void SipNetworkTab::SaveSipNetwork()
{
    SetSettingsValue(QStringLiteral("sip_keep_alive"), m_keepAlives->isChecked() ? 1 : 0);
    SetSettingsValue(QStringLiteral("sip_qos"), m_qos->isChecked() ? 1 : 0);
    // The encryption keys are the login profile's: only while someone is logged in.
    if (!IsLoggedIn())
        return;
    // While the server decides, the encryption box shows the server's value, so "sip_encryption"
    // is not written. The user's earlier choice survives and is loaded again once the server's
    // choice is off.
    if (m_serverEncryption->isChecked()) {
        SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 1);
    } else {
        SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 0);
        SetProfileSettingsValue(QStringLiteral("sip_encryption"), m_encryption->isChecked() ? 1 : 0);
    }
}
