/*
 * Edits the login server, the SIP proxy and the phone choice in two tabs and writes them to the
 * settings on Ok. The constructor builds the widgets, sets their texts and then loads the stored
 * values; accept checks the phones first and saves all three parts or none. The phone editor
 * reports changes of its size, and the dialog follows them through resizeRequired, which also runs
 * once after showing.
 */
#include "ui/wizard/loginconfigurationdialog.h"

#include "core/base/settings.h"
#include "ui/wizard/phonemodewidget.h"

// Qt
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

LoginConfigurationDialog::LoginConfigurationDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginConfigurationDialog"));
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto *phones = new QWidget(tabWidget);
    phones->setObjectName(QStringLiteral("tabPhones"));
    auto *phonesLayout = new QVBoxLayout(phones);
    widgetPhones = new PhoneModeWidget(phones);
    widgetPhones->setObjectName(QStringLiteral("widgetPhones"));
    phonesLayout->addWidget(widgetPhones);
    // Added without a title; RetranslateUi sets the titles by position, 0 for the phones and 1 for
    // the advanced tab, so the two addTab calls must keep their order.
    tabWidget->addTab(phones, QString());
    auto *advanced = new QWidget(tabWidget);
    advanced->setObjectName(QStringLiteral("tabAdvanced"));
    auto *advancedLayout = new QVBoxLayout(advanced);
    label_3 = new QLabel(advanced);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setWordWrap(true);
    auto *form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    label = new QLabel(advanced);
    label->setObjectName(QStringLiteral("label"));
    txtServer = new QLineEdit(advanced);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    label_2 = new QLabel(advanced);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setWordWrap(true);
    txtSIPProxy = new QLineEdit(advanced);
    txtSIPProxy->setObjectName(QStringLiteral("txtSIPProxy"));
    form->addRow(label, txtServer);
    form->addRow(label_2, txtSIPProxy);
    advancedLayout->addWidget(label_3);
    advancedLayout->addLayout(form);
    advancedLayout->addStretch(1);
    tabWidget->addTab(advanced, QString());
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &LoginConfigurationDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabWidget);
    layout->addWidget(buttonBox);
    resize(530, 452);
    // Sets a floor for the later adjustSize calls, which may otherwise shrink the dialog to narrow
    // contents.
    setMinimumWidth(500);
    RetranslateUi();

    txtServer->setText(GetSettingsValue(QStringLiteral("login_server"), QString()).toString());
    txtSIPProxy->setText(GetSettingsValue(QStringLiteral("sip_proxy"), QString()).toString());
    tabWidget->setCurrentIndex(0);
    widgetPhones->LoadSettings(PhoneModeWidget::RootGroup());
    adjustSize();
    // Connected after LoadSettings, so size changes during loading do not resize the dialog; the
    // adjustSize before this line fits it once for the loaded state.
    connect(widgetPhones, &PhoneModeWidget::sizeChanged, this, &LoginConfigurationDialog::resizeRequired);
}

LoginConfigurationDialog::~LoginConfigurationDialog() = default;

void LoginConfigurationDialog::RetranslateUi()
{
    setWindowTitle(tr("Login options"));
    tabWidget->setTabText(0, tr("Phones"));
    tabWidget->setTabText(1, tr("Advanced"));
    label_3->setText(tr("You can specify Login server and/or SIP proxy manually. If not specified, application will "
                        "try to discover Login server automatically through DNS SRV record."));
    label->setText(tr("Login server:"));
    label_2->setText(tr("SIP proxy (leave empty to use server settings):"));
}

void LoginConfigurationDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// Replaces QDialog::accept, so the Ok button passes through the check before the dialog can close.
// The base call comes last, since it ends the dialog with the result Accepted.
void LoginConfigurationDialog::accept()
{
    // The phones are checked as the wizard and the Phones window check them
    // (a ticked Polycom phone needs its address): a refused choice stays on
    // screen, with its message, and nothing is saved. No phone at all is
    // saved as it is, without a question.
    if (!widgetPhones->ValidateSettings(nullptr, PhoneModeWidget::NoPhone::Accept))
        return;
    // Trimmed, so a field holding just spaces is stored as an empty string, which the labels
    // describe as automatic discovery or the server's own settings.
    SetSettingsValue(QStringLiteral("login_server"), txtServer->text().trimmed());
    SetSettingsValue(QStringLiteral("sip_proxy"), txtSIPProxy->text().trimmed());
    widgetPhones->SaveSettings(QString());
    QDialog::accept();
}

void LoginConfigurationDialog::resizeRequired()
{
    adjustSize();
}

void LoginConfigurationDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A zero timer fires once control is back in the event loop, after this show event has been
    // handled, so the fit is made on the shown dialog.
    QTimer::singleShot(0, this, &LoginConfigurationDialog::resizeRequired);
}
