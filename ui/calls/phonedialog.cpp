#include "ui/calls/phonedialog.h"

#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "ui/calls/keypadwidget.h"
#include "ui/calls/phonenumberconfirmationdialog.h"
#include "ui/common/moduleheaderbar.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/preferences/preferencesdialog.h"

// Qt
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

PhoneDialog *g_pPhoneDialog = nullptr;

namespace {

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

QTaveloLabel *ClickableLabel(const char *name, QWidget *parent)
{
    auto *label = new QTaveloLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

const char kNumberStyle[] =
    "QLineEdit { font-size: 22px; font-style: italic; color: #1588C9; font-weight: 100; font-family: \"Helvetica "
    "Neue\"; margin-top: 15px; margin-bottom: 15px; border: none; }\n"
    "QLineEdit[text=\"\"] { font-size: 17px; color: #777; }";

/// The number and label of one caller-ID object of the PBX (its first member).
bool CallerIDEntry(const QVariant &entry, QString *number, QString *label)
{
    const QVariantMap map = entry.toMap();
    if (!map.isEmpty()) {
        *number = map.constBegin().key();
        *label = map.constBegin().value().toString();
        return true;
    }
    *number = entry.toString();
    label->clear();
    return !number->isEmpty();
}

} // namespace

PhoneDialog::PhoneDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    setObjectName(QStringLiteral("PhoneDialog"));
    BuildForm();
    m_deviceMenu = new QMenu(this);
    m_deviceMenu->setObjectName(QStringLiteral("deviceMenu"));
    m_accessCodeMenu = new QMenu(this);
    m_accessCodeMenu->setObjectName(QStringLiteral("accessCodeMenu"));
    g_pPhoneDialog = this;

    lblAttachDialog->setToolTip(tr("Attach to %1 window").arg(DisplayName()));
    setWindowTitle(tr("Phone"));
    setAcceptDrops(true);
    txtNumber->installEventFilter(this);

    UpdateCallerIDs(QVariantList(), false);

    connect(lblDND, &QTaveloLabel::clicked, this, &PhoneDialog::OnSetPhoneDND);
    connect(lblCall, &QTaveloLabel::clicked, this, &PhoneDialog::OnCallClicked);
    connect(lblDevice, &QTaveloLabel::clicked, this, &PhoneDialog::onDeviceMenuClicked);
    connect(lblAttachDialog, &QTaveloLabel::clicked, this, &QTaveloDialog::OnAttachDialogClicked);
    connect(lblPhoneStatus, &QTaveloLabel::clicked, this, &PhoneDialog::OnPhoneStatusClicked);
    connect(lblAccessCodes, &QTaveloLabel::clicked, this, &PhoneDialog::OnAccessCodeClicked);
    connect(lblAudio, &QTaveloLabel::clicked, this, &PhoneDialog::OnAudioDevicesClicked);
    connect(cboCallerID, QOverload<int>::of(&QComboBox::activated), this, &PhoneDialog::onCallerIdChange);
    connect(keypad, &KeypadWidget::keypadPress, this, &PhoneDialog::OnKeypadClicked);
    connect(lblLockWindow, &QTaveloLabel::clicked, this, &PhoneDialog::onLockWindowClicked);
    connect(txtNumber, &QLineEdit::textChanged, this, [this] {
        // The empty-text look is a selector evaluated at polish time.
        style()->unpolish(txtNumber);
        style()->polish(txtNumber);
    });
    connect(lblBlockCallerID, &QTaveloLabel::clicked, this, &PhoneDialog::onBlockCallerIDClicked);

    txtNumber->setAcceptDrops(false);
    cboCallerID->setFocusPolicy(Qt::NoFocus);
    txtNumber->setAttribute(Qt::WA_MacShowFocusRect, false);
    cboCallerID->setAttribute(Qt::WA_MacShowFocusRect, false);
    txtNumber->setStyleSheet(QLatin1String(kNumberStyle));
    lblAttachDialog->hide();
    adjustSize();
    m_lastCallNumber.clear();
    m_lastCallName.clear();

    ShowLockState();

    if (gPhone) {
        connect(gPhone, &Phone::phoneDevicesChanged, this, &PhoneDialog::updateDefaultDevice);
        connect(gPhone, &Phone::registrationStatusChanged, this, &PhoneDialog::UpdatePhoneRegistrationStatus);
        connect(gPhone, &Phone::callerIDBlockStatusChanged, this, &PhoneDialog::updateBlockCallerIDStatus);
        connect(gPhone, &Phone::callerIDResetRequested, this, &PhoneDialog::resetCalleridUI);
    }
}

PhoneDialog::~PhoneDialog()
{
    if (g_pPhoneDialog == this)
        g_pPhoneDialog = nullptr;
}

void PhoneDialog::BuildForm()
{
    setMinimumWidth(292);
    setMaximumWidth(292);
    resize(292, 362);
    setStyleSheet(QStringLiteral("PhoneDialog { background: white; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QHBoxLayout *top = nullptr;
    widgetTop = CreateModuleHeaderBar(this, &top);
    lblLockWindow = ClickableLabel("lblLockWindow", widgetTop);
    label = new QLabel(widgetTop);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    lblBlockCallerID = ClickableLabel("lblBlockCallerID", widgetTop);
    lblBlockCallerID->setPixmap(QPixmap(QStringLiteral(":/images3/unblock_callerid.png")));
    lblPhoneStatus = ClickableLabel("lblPhoneStatus", widgetTop);
    lblPhoneStatus->setPixmap(QPixmap(QStringLiteral(":/images2/info.png")));
    lblAudio = ClickableLabel("lblAudio", widgetTop);
    lblAudio->setPixmap(QPixmap(QStringLiteral(":/images2/audio.png")));
    lblAttachDialog = ClickableLabel("lblAttachDialog", widgetTop);
    lblAttachDialog->setPixmap(QPixmap(QStringLiteral(":/images2/attach.png")));
    top->addWidget(lblLockWindow);
    top->addWidget(label);
    top->addStretch();
    for (QTaveloLabel *icon : {lblBlockCallerID, lblPhoneStatus, lblAudio, lblAttachDialog}) {
        icon->setMinimumSize(16, 16);
        top->addWidget(icon);
    }
    root->addWidget(widgetTop);

    widgetCallerID = new QWidget(this);
    widgetCallerID->setObjectName(QStringLiteral("widgetCallerID"));
    auto *callerID = new QHBoxLayout(widgetCallerID);
    callerID->setContentsMargins(10, 0, 10, 0);
    cboCallerID = new QComboBox(widgetCallerID);
    cboCallerID->setObjectName(QStringLiteral("cboCallerID"));
    cboCallerID->setMinimumHeight(35);
    cboCallerID->setStyleSheet(QStringLiteral("QComboBox { color: #1588C9; font-size: 13px; border: none; }"));
    cboCallerID->setToolTip(tr("Click to change your Caller ID"));
    callerID->addWidget(cboCallerID);
    root->addWidget(widgetCallerID);

    txtNumber = new QLineEdit(this);
    txtNumber->setObjectName(QStringLiteral("txtNumber"));
    txtNumber->setMinimumHeight(65);
    txtNumber->setAlignment(Qt::AlignCenter);
    root->addWidget(txtNumber);

    keypad = new KeypadWidget(this);
    keypad->setMinimumHeight(50);
    root->addWidget(keypad, 0, Qt::AlignHCenter);

    lblCall = ClickableLabel("lblCall", this);
    lblCall->setFixedSize(50, 50);
    lblCall->setScaledContents(true);
    lblCall->setPixmap(QPixmap(QStringLiteral(":/images2/dial.png")));
    lblCall->setFocusPolicy(Qt::StrongFocus);
    root->addWidget(lblCall, 0, Qt::AlignHCenter);

    widget_4 = new QWidget(this);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    auto *bottom = new QHBoxLayout(widget_4);
    bottom->setContentsMargins(10, 6, 10, 6);
    lblAccessCodes = ClickableLabel("lblAccessCodes", widget_4);
    lblAccessCodes->setStyleSheet(QStringLiteral("font-size: 10px; color: #555555;"));
    lblDND = ClickableLabel("lblDND", widget_4);
    lblDND->setAlignment(Qt::AlignCenter);
    lblDND->setStyleSheet(QStringLiteral("font-size: 10px; color: red;"));
    lblDevice = ClickableLabel("lblDevice", widget_4);
    lblDevice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblDevice->setStyleSheet(QStringLiteral("QLabel { font-size: 10px; color: #555555; }"));
    bottom->addWidget(lblAccessCodes, 1);
    bottom->addWidget(lblDND, 1);
    bottom->addWidget(lblDevice, 1);
    root->addWidget(widget_4);

    RetranslateForm();
    lblBlockCallerID->setToolTip(tr("Block Caller ID"));
    lblDevice->setText(tr("SOFTPHONE"));
}

void PhoneDialog::RetranslateForm()
{
    label->setText(tr("Phone"));
    lblAudio->setToolTip(tr("Audio devices"));
    txtNumber->setPlaceholderText(tr("Enter number or drag-in people"));
    lblAccessCodes->setText(tr("ACCESS CODES"));
    lblDND->setText(tr("DND"));
}

void PhoneDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::callerIdNumbersChanged, this, &PhoneDialog::OnCallerIdNumbersChanged,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::accessCodesLoaded, this, &PhoneDialog::LoadAccessCodes, Qt::UniqueConnection);
    connect(g_pServer, &Server::ownPhoneDndChanged, this, &PhoneDialog::OnOwnPhoneDndChanged, Qt::UniqueConnection);
}

void PhoneDialog::OnCallerIdNumbersChanged(const QVariantList &numbers)
{
    UpdateCallerIDs(numbers, true);
}

void PhoneDialog::OnOwnPhoneDndChanged()
{
    UpdatePhoneDNDStatus(gPhone && gPhone->IsPhoneDND());
}

// ---------------------------------------------------------------------------
// Dialling

void PhoneDialog::HideWindow()
{
    if (gModuleWindowManager)
        gModuleWindowManager->ShowPhoneDialog(false);
    else
        hide();
}

void PhoneDialog::Call(const QString &number)
{
    if (GetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 1).toInt() != 0)
        HideWindow();
    else
        txtNumber->clear();
    if (gPhone)
        gPhone->PlaceCall(number, -1, false, false, true, false);
}

void PhoneDialog::FillLastCallFromRecents()
{
    if (!m_lastCallNumber.isEmpty() || !g_pContactsView)
        return;
    const QList<Recent> recents = g_pContactsView->Recents();
    for (const Recent &recent : recents) {
        if (recent.type == Recent::Outgoing) {
            m_lastCallNumber = recent.to;
            m_lastCallName = recent.name;
            return;
        }
    }
}

void PhoneDialog::OnCallClicked()
{
    if (!txtNumber->text().isEmpty()) {
        Call(txtNumber->text());
        return;
    }
    FillLastCallFromRecents();
    txtNumber->setText(m_lastCallNumber);
}

QString PhoneDialog::Redial()
{
    FillLastCallFromRecents();
    Call(m_lastCallNumber);
    return m_lastCallName;
}

void PhoneDialog::SetLastCallInfo(const QString &number, const QString &name)
{
    m_lastCallNumber = number;
    m_lastCallName = name;
}

void PhoneDialog::onShowWindow()
{
    txtNumber->clear();
    lblCall->setFocus();
}

void PhoneDialog::OnKeypadClicked(QString text)
{
    txtNumber->setText(txtNumber->text() + text);
    txtNumber->setFocus();
}

bool PhoneDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtNumber && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!txtNumber->text().isEmpty())
                Call(txtNumber->text());
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            txtNumber->clear();
            lblCall->setFocus();
            return true;
        }
    }
    return QTaveloDialog::eventFilter(watched, event);
}

void PhoneDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        HideWindow();
        return;
    }
    const QString text = event->text();
    if (text == QLatin1String("*") || text == QLatin1String("+") ||
        (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9)) {
        txtNumber->setText(txtNumber->text() + text);
        txtNumber->setFocus();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        const QString clipboard = QApplication::clipboard()->text();
        QString pasted = clipboard;
        PhoneUtils::FormatNumber(pasted);
        bool whole = false;
        pasted.toLongLong(&whole);
        // The number formatting turns letters into keypad digits; pasted words are not numbers.
        const bool hasLetters = std::any_of(clipboard.begin(), clipboard.end(), [](QChar c) { return c.isLetter(); });
        if (whole && !hasLetters) {
            txtNumber->setText(pasted);
            txtNumber->setFocus();
        }
        return;
    }
    QTaveloDialog::keyPressEvent(event);
}

void PhoneDialog::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        event->acceptProposedAction();
}

void PhoneDialog::dropEvent(QDropEvent *event)
{
    if (DropItems(event->mimeData()))
        event->acceptProposedAction();
}

bool PhoneDialog::DropItems(const QMimeData *mime)
{
    const QStringList items = GetDraggedUsers(mime);
    if (items.isEmpty())
        return false;
    const QStringList parts = items.first().split(QStringLiteral(" | "));
    if (parts.size() != 2)
        return false;
    const QString &kind = parts.at(0);
    const QString &id = parts.at(1);
    if (kind == QLatin1String("user")) {
        Call(id);
        return true;
    }
    if (kind != QLatin1String("contact"))
        return false;
    const Contact *contact = g_pContactManager ? g_pContactManager->FindContact(id) : nullptr;
    if (!contact)
        return false;
    if (contact->numbers.size() == 1) {
        Call(contact->numbers.first());
        return true;
    }
    if (contact->numbers.isEmpty()) {
        MsgBoxInformation(tr("Contact does not have phone numbers."), QMessageBox::Ok, DisplayName());
        return false;
    }
    if (GetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 1).toInt() != 0)
        HideWindow();
    if (gModuleWindowManager)
        gModuleWindowManager->OpenContactDialog(id, QHash<QString, QString>(), -1);
    return true;
}

// ---------------------------------------------------------------------------
// Devices, registration, DND, lock

void PhoneDialog::updateDefaultDevice()
{
    const int device = gPhone ? gPhone->m_defaultDevice : -1;
    lblDevice->setToolTip(tr("Click to change default device for outgoing calls and other options"));
    lblDevice->setStyleSheet(device == 0 || device == 1 ? QStringLiteral("QLabel { font-size: 10px; color: #555555; }")
                                                        : QStringLiteral("QLabel { font-size: 10px; color: red; }"));
    if (device == 0)
        lblDevice->setText(tr("SOFTPHONE"));
    else if (device == 1)
        lblDevice->setText(tr("DESKPHONE"));
    else if (device < 20)
        lblDevice->setText(tr("NO DEVICE"));
    else
        lblDevice->setText(tr("CALLBACK"));
}

void PhoneDialog::PopupBelow(QMenu *menu, QWidget *anchor)
{
    const QPoint below = anchor->geometry().bottomLeft() + QPoint(2, 2);
    menu->popup(anchor->parentWidget() ? anchor->parentWidget()->mapToGlobal(below) : below);
}

void PhoneDialog::onDeviceMenuClicked()
{
    m_deviceMenu->clear();
    const QMap<int, QString> devices = gPhone ? gPhone->getDevices(false) : QMap<int, QString>();
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
        QAction *action = m_deviceMenu->addAction(it.value());
        action->setCheckable(true);
        action->setData(it.key());
        action->setChecked(gPhone && it.key() == gPhone->m_defaultDevice);
        connect(action, &QAction::triggered, this, &PhoneDialog::onDeviceChanged);
    }
    m_deviceMenu->addSeparator();
    QAction *settings = m_deviceMenu->addAction(tr("Office and Mobile phones..."));
    connect(settings, &QAction::triggered, this, &PhoneDialog::onSettingsClicked);
    PopupBelow(m_deviceMenu, lblDevice);
}

void PhoneDialog::onDeviceChanged()
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action || !gPhone)
        return;
    const int device = action->data().toInt();
    const QString callback = gPhone->CallbackNumberOf(device);
    QString question;
    if (device == 0)
        question = tr("If you change this option, %1 will use softphone for all future outgoing calls. Do you wish "
                      "to continue?")
                       .arg(DisplayName());
    else if (device == 1)
        question = tr("If you change this option, %1 will use your desk phone for all future outgoing calls. Do you "
                      "wish to continue?")
                       .arg(DisplayName());
    else
        question = tr("When this option is selected, system will perform a callback and you will first receive a "
                      "call to your phone number: %2. Once you answer this call, you will be connected to the "
                      "dialled number. This will apply for all future outgoing calls, conferences etc... Do you "
                      "wish to continue?")
                       .arg(callback);
    if (MsgBoxQuestion(question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::No)
        return;
    if (device == 0 || device == 1) {
        PhoneUtils::SetPhoneSetting(QStringLiteral("phone_default_account"), device);
        PhoneUtils::SetPhoneSetting(QStringLiteral("phone_callback_number"), QString());
    } else {
        PhoneUtils::SetPhoneSetting(QStringLiteral("phone_callback_number"), callback);
    }
    // The question ran the event loop: the phone is reached again through its global.
    if (gPhone)
        gPhone->SetPhoneMode();
}

void PhoneDialog::onSettingsClicked()
{
    if (gPhone && !gPhone->callMap().isEmpty()) {
        MsgBoxInformation(tr("You cannot change phone devices while there are active calls."), QMessageBox::Ok,
                          DisplayName());
        return;
    }
    if (gModuleWindowManager)
        gModuleWindowManager->ConfigurePhoneDevices(this);
}

void PhoneDialog::UpdatePhoneRegistrationStatus()
{
    if (!gPhone)
        return;
    const bool registered = gPhone->m_bRegistered;
    lblPhoneStatus->setProperty("phone_status", registered ? 1 : 0);
    lblPhoneStatus->setPixmap(QPixmap(registered ? QStringLiteral(":/images2/info.png")
                                                 : QStringLiteral(":/images2/alert.png")));
    lblPhoneStatus->setToolTip(gPhone->m_registrationStatus);
}

void PhoneDialog::OnPhoneStatusClicked()
{
    if (lblPhoneStatus->property("phone_status").toInt() == 1) {
        MsgBoxInformation(tr("Phone registration status\n\n%1").arg(lblPhoneStatus->toolTip()), QMessageBox::Ok,
                          DisplayName());
    } else if (!gPhone || gPhone->m_defaultDevice == -1) {
        if (MsgBoxInformation(tr("Phone is not configured. Press OK to configure it."),
                              QMessageBox::Ok | QMessageBox::Cancel, DisplayName()) == QMessageBox::Ok &&
            gModuleWindowManager)
            gModuleWindowManager->ConfigurePhoneDevices(this);
    } else if (MsgBoxInformation(tr("Phone registration status\n\n%1\n\nPress OK to re-register phone account(s).")
                                     .arg(lblPhoneStatus->toolTip()),
                                 QMessageBox::Ok | QMessageBox::Cancel, DisplayName()) == QMessageBox::Ok &&
               gPhone) {
        gPhone->RegisterPhoneAccounts(true, true);
    }
}

void PhoneDialog::OnSetPhoneDND()
{
    if (!g_pServer)
        return;
    if (g_pServer->isFeatureDisabled(Server::FeaturePhoneDND)) {
        MsgBoxInformation(tr("Permission denied."), QMessageBox::Ok, DisplayName());
        return;
    }
    g_pServer->SetDND(!(gPhone && gPhone->IsPhoneDND()), false);
}

void PhoneDialog::UpdatePhoneDNDStatus(bool on)
{
    lblDND->setStyleSheet(on ? QStringLiteral("font-size: 10px; color: red;")
                             : QStringLiteral("font-size: 10px; color: #555555;"));
    lblDND->setToolTip(on ? tr("Phone DND is ON") : tr("Phone DND is OFF"));
}

void PhoneDialog::UpdateMissedCalls(int count)
{
    Q_UNUSED(count)
}

void PhoneDialog::ShowLockState()
{
    if (GetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 1).toInt() != 0) {
        lblLockWindow->setPixmap(QPixmap(QStringLiteral(":/images3/unlocked_simple.svg")));
        lblLockWindow->setToolTip(tr("Window closes automatically. Click here to toggle this behaviour."));
    } else {
        lblLockWindow->setPixmap(QPixmap(QStringLiteral(":/images3/locked_simple.svg")));
        lblLockWindow->setToolTip(tr("Window does not close automatically. Click here to toggle this behaviour."));
    }
}

void PhoneDialog::onLockWindowClicked()
{
    const int current = GetSettingsValue(QStringLiteral("autoclose_phone_dialog"), 1).toInt();
    SetSettingsValue(QStringLiteral("autoclose_phone_dialog"), current != 0 ? 0 : 1);
    ShowLockState();
}

void PhoneDialog::OnAudioDevicesClicked()
{
    PreferencesDialog::Open(PreferencesDialog::OpenAudioDevices);
}

// ---------------------------------------------------------------------------
// Caller ID, hiding it, access codes

void PhoneDialog::UpdateCallerIDs(const QVariantList &numbers, bool forgetMissing)
{
    m_callerIDs = numbers;
    // 1-2.
    const QString saved = GetSettingsValue(QStringLiteral("outbound_callerid"), QString()).toString();
    cboCallerID->clear();
    QStringList collected;
    const bool service = g_pServer && g_pServer->isEnhancedServiceEnabled(Server::EnhancedServiceCallerID);
    if (!numbers.isEmpty() && service) {
        widgetCallerID->show();
        cboCallerID->addItem(tr("Default Caller ID"));
        for (const QVariant &entry : numbers) {
            QString number;
            QString label;
            if (!CallerIDEntry(entry, &number, &label))
                continue;
            cboCallerID->addItem(QStringLiteral("%1 (%2)").arg(number, label), number);
            collected << number;
            if (!saved.isEmpty() && saved == number)
                cboCallerID->setCurrentIndex(cboCallerID->count() - 1);
        }
    } else {
        widgetCallerID->hide();
    }
    if (forgetMissing && (saved.isEmpty() || !collected.contains(saved))) {
        SetSettingsValue(QStringLiteral("onetime_callerid"), 0);
        SetSettingsValue(QStringLiteral("outbound_callerid"), QString());
    }
}

QString PhoneDialog::getCallerID() const
{
    return cboCallerID->currentIndex() < 0 ? QString() : cboCallerID->currentData().toString();
}

void PhoneDialog::resetCalleridUI()
{
    cboCallerID->setCurrentIndex(0);
}

void PhoneDialog::onCallerIdChange(int index)
{
    if (index == 0) {
        SetSettingsValue(QStringLiteral("onetime_callerid"), 0);
        SetSettingsValue(QStringLiteral("outbound_callerid"), QString());
        return;
    }
    const QString number = cboCallerID->itemData(index).toString();
    QMessageBox box(QMessageBox::NoIcon, DisplayName(),
                    tr("Use one-time callerid option to change callerid only for the next call. Otherwise select "
                       "option to remember callerid for all calls."));
    box.setObjectName(QStringLiteral("callerIdChoiceBox"));
    QPushButton *oneTime = box.addButton(tr("One-time callerid"), QMessageBox::ActionRole);
    box.addButton(tr("Remember callerid"), QMessageBox::ActionRole);
    box.exec();
    SetSettingsValue(QStringLiteral("outbound_callerid"), number);
    SetSettingsValue(QStringLiteral("onetime_callerid"), box.clickedButton() == oneTime ? 1 : 0);
}

void PhoneDialog::updateBlockCallerIDStatus()
{
    switch (gPhone ? gPhone->callerIDBlockStatus() : 0) {
    case 2:
        lblBlockCallerID->setPixmap(QPixmap(QStringLiteral(":/images3/block_callerid_next.svg")));
        lblBlockCallerID->setToolTip(
            tr("Your Outbound Caller ID is set to Anonymous for the next call. Click here to show it."));
        break;
    case 1:
        lblBlockCallerID->setPixmap(QPixmap(QStringLiteral(":/images3/block_callerid_always.svg")));
        lblBlockCallerID->setToolTip(tr("Your Outbound Caller ID is set to Anonymous. Click here to show it."));
        break;
    case 0:
        lblBlockCallerID->setPixmap(QPixmap(QStringLiteral(":/images3/unblock_callerid.png")));
        lblBlockCallerID->setToolTip(tr("Anonymous calling / Hide Caller ID"));
        break;
    default:
        break;
    }
}

void PhoneDialog::onBlockCallerIDClicked()
{
    if (!gPhone)
        return;
    if (gPhone->callerIDBlockStatus() != 0) {
        gPhone->unblockCallerID();
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("blockCallerIDMenu"));
    QAction *always = menu.addAction(tr("Hide Caller ID"));
    always->setData(1);
    QAction *next = menu.addAction(tr("Hide Caller ID for next call only"));
    next->setData(2);
    connect(always, &QAction::triggered, this, &PhoneDialog::onBlockCallerIDMenuClicked);
    connect(next, &QAction::triggered, this, &PhoneDialog::onBlockCallerIDMenuClicked);
    menu.exec(QCursor::pos());
}

void PhoneDialog::onBlockCallerIDMenuClicked()
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action || !gPhone)
        return;
    if (g_pServer && g_pServer->isEnhancedServiceEnabled(Server::EnhancedServiceCallerID)) {
        gPhone->blockCallerID(action->data().toInt() == 2);
        return;
    }
    MsgBoxInformation(tr("Anonymous calling is not enabled for your account, please contact your Administrator. "
                         "Please note that you need to Login again for the new permissions to take effect in %1.")
                          .arg(DisplayName()),
                      QMessageBox::Ok, DisplayName());
}

void PhoneDialog::LoadAccessCodes()
{
    m_accessCodeMenu->clear();
    const auto code = [](const char *field) {
        return g_pServer ? g_pServer->GetAccessCode(QLatin1String(field)) : QString();
    };
    const auto addEntry = [this, &code](QMenu *menu, const QString &text, const char *field) {
        const QString value = code(field);
        QAction *action = menu->addAction(text.arg(value));
        action->setProperty("access_code", value);
        connect(action, &QAction::triggered, this, &PhoneDialog::OnAccessCodeClicked);
    };
    addEntry(m_accessCodeMenu, tr("Voicemail (%1)"), "cmd_voicemail");
    addEntry(m_accessCodeMenu, tr("Speakerphone Page (%1)"), "cmd_speakerphone_page");
    const struct {
        const char *title;
        const char *on;
        const char *off;
    } submenus[] = {
        {QT_TR_NOOP("Do Not Disturb"), "cmd_dnd_on", "cmd_dnd_off"},
        {QT_TR_NOOP("Call Forwarding"), "cmd_cf", "cmd_cf_off"},
        {QT_TR_NOOP("Follow Me"), "cmd_fm", "cmd_fm_off"},
        {QT_TR_NOOP("Group Hunt"), "cmd_gh", "cmd_gh_off"},
    };
    for (const auto &entry : submenus) {
        QMenu *submenu = m_accessCodeMenu->addMenu(tr(entry.title));
        addEntry(submenu, tr("On (%1)"), entry.on);
        addEntry(submenu, tr("Off (%1)"), entry.off);
    }
}

void PhoneDialog::OnAccessCodeClicked()
{
    QObject *source = sender();
    if (source == lblAccessCodes) {
        if (g_pServer && g_pServer->isFeatureDisabled(Server::FeatureAccessCodes)) {
            MsgBoxInformation(tr("Permission denied."), QMessageBox::Ok, DisplayName());
            return;
        }
        PopupBelow(m_accessCodeMenu, lblAccessCodes);
        return;
    }
    if (!source)
        return;
    const QString code = source->property("access_code").toString();
    if (g_pServer && code == g_pServer->GetAccessCode(QStringLiteral("cmd_voicemail")) &&
        g_pServer->isFeatureDisabled(Server::FeatureVoicemail)) {
        MsgBoxInformation(tr("Permission denied."), QMessageBox::Ok, DisplayName());
        return;
    }
    Call(code);
}

// ---------------------------------------------------------------------------
// Number confirmation

PhoneDialog::Confirmation PhoneDialog::ConfirmNumber(const QString &number)
{
    Confirmation result;
    result.number = number;
    if (m_confirmation) {
        m_confirmation->setNumber(number);
        m_confirmation->raise();
        m_confirmation->activateWindow();
        return result;
    }
    // On the heap and guarded: the dialog's parent may go away while it runs.
    QPointer<PhoneNumberConfirmationDialog> dialog = new PhoneNumberConfirmationDialog(number, g_pMainWindow);
    m_confirmation = dialog;
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return result;
    result.accepted = accepted;
    result.number = dialog->getNumber();
    result.device = dialog->getAccount();
    result.callerID = dialog->getCallerID();
    delete dialog.data();
    return result;
}

// ---------------------------------------------------------------------------
// Window events

void PhoneDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    HideWindow();
}

void PhoneDialog::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    adjustSize();
    updateGeometry();
}

void PhoneDialog::changeEvent(QEvent *event)
{
    QTaveloDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateForm();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow())
        UpdateAlwaysOnTop();
}
