/*
 * Shows a contact card and works in one of two directions, fixed at construction: sending it to a
 * user through the PBX or by mail, or saving a received one. The same combo box lists recipients
 * in the first case and storage places in the second, and its item data tells accept() where the
 * card goes. The two static functions build a dialog, fill it through SetContactDetails and show
 * it modally without blocking. accept() does all checks and the actual work; a return before its
 * last line keeps the dialog open. Once finished, the dialog deletes itself.
 */
#include "ui/contacts/sendcontactdialog.h"

#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/contacts/googlecontact.h"
#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/desktop/cocoainitializer.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QBitmap>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *CellLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Card data is shown as it is, never as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    return label;
}

QPixmap RoundDefaultAvatar()
{
    const QPixmap source = QPixmap(QStringLiteral(":/images2/default_avatar.png"))
                               .scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap round(100, 100);
    // A fresh pixmap has undefined content; the transparent fill keeps the corners outside the
    // circle see-through.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, 100, 100);
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0, source);
    return round;
}

} // namespace

// byEmail counts only for sending. For a received card it is stored as false, so accept() does not
// check an address field that is hidden there. The card's data is not filled in here:
// SetContactDetails or SetInboundVCard has to follow.
SendContactDialog::SendContactDialog(bool outbound, bool byEmail, QWidget *parent)
    : QDialog(parent)
    , m_outbound(outbound)
    , m_byEmail(outbound && byEmail)
{
    setObjectName(QStringLiteral("SendContactDialog"));
    setStyleSheet(QStringLiteral("QDialog{background:white;}"));
    setMinimumWidth(330);
    resize(330, 427);

    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("vCARD"), this);
    header->setAlignment(Qt::AlignCenter);
    m_from = new QLabel(this);
    m_from->setTextFormat(Qt::PlainText);
    m_from->setAlignment(Qt::AlignCenter);
    m_from->hide();
    auto *picture = new QLabel(this);
    picture->setFixedSize(100, 100);
    picture->setPixmap(RoundDefaultAvatar());
    layout->addWidget(header);
    layout->addWidget(m_from);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(15);
    m_grid->setVerticalSpacing(5);
    layout->addLayout(m_grid);
    m_caption = new QLabel(this);
    layout->addWidget(m_caption);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("cboUsers"));
    m_list->setFixedHeight(30);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(m_list);
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("txtEmail"));
    m_email->setFixedHeight(30);
    m_email->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(m_email);
    auto *buttons = new QHBoxLayout;
    m_ok = new QPushButton(tr("OK"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_ok->setMinimumWidth(80);
    m_cancel->setMinimumWidth(80);
    // Cancel is the default button, so Enter in a text field cancels. Without this line OK would
    // become the default whenever it has the focus.
    m_ok->setAutoDefault(false);
    m_cancel->setDefault(true);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton{background:#007aff;color:white;}"));
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &SendContactDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SendContactDialog::reject);
    // finished follows accept, reject and closing the window alike, so the dialog is disposed of
    // on each of these ways out.
    connect(this, &QDialog::finished, this, &SendContactDialog::dialogFinished);

    if (m_outbound) {
        setWindowTitle(tr("Send vCard"));
        m_caption->setText(tr("Send to:"));
        const QString own = g_pServer ? g_pServer->GetUsername(false) : QString();
        const QList<User *> users = g_pServer ? g_pServer->GetUsersSortedByName() : QList<User *>();
        for (User *user : users) {
            // The user's own entry is dropped. Being online matters only for sending through the
            // PBX; by mail, offline users are offered too.
            if (user->GetExtension() == own || (!m_byEmail && !user->IsJabberOnline()))
                continue;
            // The item data is the address the card goes to: an email address or an extension,
            // depending on the mode.
            m_list->addItem(user->GetName(false), m_byEmail ? user->GetEmail() : user->GetExtension());
        }
        // The data "0" marks this entry as a placeholder, which accept() refuses as a recipient.
        if (m_list->count() == 0)
            m_list->addItem(tr("No online users"), QStringLiteral("0"));
        m_email->setVisible(m_byEmail);
        if (m_byEmail)
            m_email->setText(m_list->itemData(0).toString());
        // Connected after the list is filled, because adding the first entry already changes the
        // current index. From here on the two slots keep list and address field in step.
        connect(m_list, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SendContactDialog::OnUserChanged);
        connect(m_email, &QLineEdit::textChanged, this, &SendContactDialog::OnEmailChanged);
    } else {
        setWindowTitle(tr("vCard received"));
        m_caption->setText(tr("Save contact in:"));
        m_list->addItem(tr("Address Book"));
        m_list->addItem(tr("Google"), QStringLiteral("google"));
        m_list->setCurrentIndex(0);
        m_email->hide();
    }
}

SendContactDialog::~SendContactDialog() = default;

// Returns at once while the dialog is open. It deletes itself when finished, so the caller must
// not keep the pointer beyond that. The sender is left empty because only received cards show one.
SendContactDialog *SendContactDialog::OpenForContact(const Contact &contact, bool byEmail, QWidget *parent)
{
    auto *dialog = new SendContactDialog(true, byEmail, parent);
    dialog->setModal(true);
    dialog->SetContactDetails(contact.name, contact.emails, contact.numbers, contact.isGoogle, QString());
    dialog->show();
    return dialog;
}

SendContactDialog *SendContactDialog::ShowReceived(const QString &extension, const QString &envelope, QWidget *parent)
{
    User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    // A card from an extension that belongs to no known user is dropped without a tray message or
    // dialog, and the caller gets null.
    if (!user)
        return nullptr;
    if (g_pMainWindow && QSystemTrayIcon::supportsMessages())
        g_pMainWindow->showTrayIconMessage(tr("vCard received"), tr("From: %1").arg(user->GetName(false)), QString(),
                                           10000, QSystemTrayIcon::Information);
    auto *dialog = new SendContactDialog(false, false, parent);
    dialog->SetInboundVCard(user->GetName(false), envelope);
    dialog->setModal(true);
    if (g_pMainWindow)
        g_pMainWindow->ShowApplication(true, true);
    dialog->show();
    return dialog;
}

// Fills the grid with captions in column 0 and values in column 1: the name, then the numbers,
// then the emails. With two numbers and one email that is row 0, rows 1 and 2, and row 3.
// MailtoLink reads the rows back, so it depends on this column layout.
void SendContactDialog::SetContactDetails(QString name, QStringList emails, QMultiMap<QString, QString> numbers,
                                          bool google, QString sender)
{
    m_name = name;
    m_emails = emails;
    m_numbers = numbers;
    m_google = google;
    if (!m_outbound) {
        m_from->setText(tr("from %1").arg(sender));
        m_from->show();
    }
    int row = 0;
    m_grid->addWidget(CellLabel(QStringLiteral("Name:"), this), row, 0);
    if (m_outbound) {
        // The name is fixed when sending; only a received card gets an editor for it.
        m_grid->addWidget(CellLabel(name, this), row, 1);
    } else {
        // Deleting an earlier editor also takes it out of the grid, so GetName() reads the one
        // created next.
        delete m_nameEditor;
        m_nameEditor = new QLineEdit(name, this);
        m_nameEditor->setObjectName(QStringLiteral("txtName"));
        m_nameEditor->setMinimumHeight(30);
        // Wide enough for the whole name plus 10 px: a name 200 px wide asks for at least 210.
        m_nameEditor->setMinimumWidth(QFontMetrics(m_nameEditor->font()).horizontalAdvance(name) + 10);
        m_nameEditor->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_grid->addWidget(m_nameEditor, row, 1);
    }
    // Numbers come sorted by their key, and several numbers under one key get a row each.
    for (auto it = m_numbers.constBegin(); it != m_numbers.constEnd(); ++it) {
        ++row;
        m_grid->addWidget(CellLabel(it.key() + QLatin1Char(':'), this), row, 0);
        m_grid->addWidget(CellLabel(it.value(), this), row, 1);
    }
    for (int i = 0; i < m_emails.size(); ++i) {
        ++row;
        // The captions run "Email:", "Email 2:", "Email 3:".
        m_grid->addWidget(CellLabel(i == 0 ? QStringLiteral("Email:") : QStringLiteral("Email %1:").arg(i + 1), this),
                          row, 0);
        m_grid->addWidget(CellLabel(m_emails.at(i), this), row, 1);
    }
    adjustSize();
}

void SendContactDialog::SetInboundVCard(const QString &sender, const QString &envelope)
{
    const contactcard::Card card = contactcard::ReadEnvelope(envelope);
    // The Google flag is set for every received card, whatever the envelope says; GetVCard passes
    // it on.
    SetContactDetails(card.name, card.emails, card.numbers, true, sender);
}

QString SendContactDialog::GetName() const
{
    // Trimming turns a name of blanks into an empty one, which accept() rejects.
    if (!m_outbound && m_nameEditor)
        return m_nameEditor->text().trimmed();
    return m_name;
}

QString SendContactDialog::GetVCard() const
{
    return contactcard::CardText(contactcard::Card{GetName(), m_emails, m_numbers, m_google});
}

// The PBX event carries the card in this envelope, while the mail text uses the bare GetVCard().
QString SendContactDialog::GetContactData() const
{
    return contactcard::Envelope(GetVCard());
}

bool SendContactDialog::IsGoogleStorageSelected() const
{
    // The address book entry has no item data, which reads as an empty string and gives false.
    return m_list->currentData().toString().compare(QLatin1String("google"), Qt::CaseInsensitive) == 0;
}

void SendContactDialog::OnUserChanged(int index)
{
    // The new text triggers OnEmailChanged, which looks the address up in the list again.
    m_email->setText(m_list->itemData(index).toString());
}

// Selects the first user whose data equals the typed text. Without a match the old selection
// stays, and the mail still goes to the typed address because MailtoLink reads the field.
void SendContactDialog::OnEmailChanged(const QString &text)
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->itemData(i).toString() == text) {
            // Otherwise the new index would call OnUserChanged, whose setText() moves the cursor
            // to the end while the user is typing.
            const QSignalBlocker block(m_list);
            m_list->setCurrentIndex(i);
            return;
        }
    }
}

// finished is emitted from within the dialog's own code, so deletion waits until control is back
// in the event loop.
void SendContactDialog::dialogFinished(int result)
{
    Q_UNUSED(result)
    deleteLater();
}

void SendContactDialog::Inform(const QString &text)
{
    MsgBoxInformation(text, QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName), this);
}

// Builds the mail from the grid's rows, the card text and a closing line. Encoding turns the
// subject "vCard: Tom & Co" into "vCard%3A%20Tom%20%26%20Co"; in the address the "@" stays
// readable.
QString SendContactDialog::MailtoLink() const
{
    QString body = tr("Contact card information for %1:\n\n").arg(GetName());
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        auto *label = m_grid->itemAtPosition(row, 0) ? qobject_cast<QLabel *>(m_grid->itemAtPosition(row, 0)->widget()) : nullptr;
        QWidget *value = m_grid->itemAtPosition(row, 1) ? m_grid->itemAtPosition(row, 1)->widget() : nullptr;
        // Cells may be empty or hold something other than a caption label; such rows are skipped.
        if (!label || !value)
            continue;
        // Column 1 holds either a QLabel or a QLineEdit, and the second cast relies on that.
        // Another kind of value widget needs its own branch here.
        const QString text = qobject_cast<QLabel *>(value) ? qobject_cast<QLabel *>(value)->text()
                                                            : qobject_cast<QLineEdit *>(value)->text();
        body += label->text() + QLatin1Char(' ') + text + QLatin1Char('\n');
    }
    // A non-null own implies that g_pServer exists, which the name lookup below depends on.
    User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    body += QStringLiteral("\n===== BEGIN vCard 4.0 =====\n") + GetVCard() + QStringLiteral("\n===== END vCard 4.0 =====\n")
            + tr("\nBest regards,\n") + (own ? g_pServer->GetTaveloUserName() : QStringLiteral("Unknown"))
            + QStringLiteral("\n\n") + tr("Sent from my Tavelo");
    // Every part is percent-encoded, so that an address or a contact name
    // holding "?", "&" or "#" cannot add fields (such as attachments) to the message.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(m_email->text(), "@"))
           + QStringLiteral("?subject=")
           + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("vCard: ") + GetName()))
           + QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

// The checks come first, and each failed one returns with the dialog still open so that the input
// can be corrected.
void SendContactDialog::accept()
{
    // Only the placeholder entry carries "0".
    if (m_outbound && m_list->currentData().toString() == QLatin1String("0")) {
        Inform(tr("There are no online users currently."));
        return;
    }
    if (!m_outbound && GetName().isEmpty()) {
        Inform(tr("Please specify name for the new contact."));
        if (m_nameEditor)
            m_nameEditor->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_byEmail && (!m_email->text().contains(QLatin1Char('@')) || !m_email->text().contains(QLatin1Char('.')))) {
        Inform(tr("Receiving email address is not valid. Please enter or choose a valid email address and try again."));
        return;
    }

    if (m_outbound && m_byEmail) {
        OpenLinkInDefaultApplication(MailtoLink(), true);
    } else if (m_outbound) {
        if (IsLoggedIn() && g_pServer) {
            // In this mode the item data is the recipient's extension. The envelope goes out as
            // Base64 of its UTF-8 bytes, so line breaks and non-ASCII names travel as plain ASCII.
            QVariantMap request{{QStringLiteral("action"), QStringLiteral("user_event")},
                                {QStringLiteral("to"), m_list->currentData().toString()},
                                {QStringLiteral("event"), QStringLiteral("ue_vcard")},
                                {QStringLiteral("data"), QString::fromLatin1(GetContactData().toUtf8().toBase64())}};
            g_pServer->SendCommand(request);
        } else {
            // Sending needs the PBX session: the user learns that nothing went out.
            Inform(tr("The vCard was not sent: you are not logged in."));
        }
    } else if (IsGoogleStorageSelected()) {
        // The dialog stays open here, so the user can still pick the address book instead.
        if (GetSettingsValue(QStringLiteral("google_email"), QString()).toString().isEmpty()) {
            Inform(tr("You must enable Google integration in Preferences dialog in order to add contacts to Google."));
            return;
        }
        GoogleContact contact;
        contact.name = GetName();
        contact.emails = m_emails;
        // Each number becomes its own entry, so several numbers under one key are all kept.
        for (auto it = m_numbers.constBegin(); it != m_numbers.constEnd(); ++it)
            contact.phones.append(GoogleContact::Phone{it.key(), it.value()});
        if (g_pContactManager)
            g_pContactManager->AddGoogleContact(contact);
    } else {
        QHash<QString, QString> numbers;
        for (auto it = m_numbers.constBegin(); it != m_numbers.constEnd(); ++it)
            numbers.insert(it.key(), it.value());
        CocoaInitializer::AddContact(GetName(), numbers, m_emails);
        if (g_pContactManager)
            g_pContactManager->RefreshContacts(false);
    }
    // Emits finished, which leads through dialogFinished to the deletion of this dialog.
    QDialog::accept();
}
