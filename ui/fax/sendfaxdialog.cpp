/*
 * Collects a fax document and its cover data in a form, sends them over a separate PBX connection
 * and reports the outcome. OnSendFax checks the form and only connects; the connected state then
 * sends the command from BuildCommand, and qnDataReceived follows the PBX's answers until one of
 * them ends the sending and queues finish. The document travels as base64 in m_fileData, so
 * createB64 must have succeeded before the command is built. m_requestId, m_totalPages and m_ended
 * describe one sending and are reset at the start of the next. Modal boxes run inside a
 * DeferredDelete scope because the window may be closed under them.
 */
#include "ui/fax/sendfaxdialog.h"

#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/msgbox.h"
#include "core/phone/phoneutils.h"
#include "core/base/privatefiles.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/waitdialog.h"
#include "ui/contacts/searchboxwidget.h"
#include "ui/fax/faxdocumentsinfo.h"
#include "ui/fax/faxreportdialog.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString title()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// The order must match the array of fields in OnSendFax, which pairs key and field by index: index
// 2 is "fax_from_fax" there and txtFromFax here.
const char *const kFromKeys[] = {"fax_from_name", "fax_from_phone", "fax_from_fax", "fax_from_email",
                                 "fax_from_company"};

} // namespace

// The parent is ignored on purpose: the base gets nullptr, so the window stands on its own and no
// other widget deletes it. buildForm has to run first, since the form's pointers are null until
// then.
SendFaxDialog::SendFaxDialog(QString documentName, QString filePath, QString contactName, QWidget *parent)
    : QDialog(nullptr)
    , m_documentName(documentName)
{
    Q_UNUSED(parent)
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // The form, the wait box and the fax connection.
    buildForm();
    // Wait box and connection are children of the window and go away with it.
    m_waitDialog = new WaitDialog(this);
    m_client = new QNClient(QString(), QString(), QString(), QString(), QNClient::kDefaultPort, this);
    m_resolution = 0;

    // The sender fields.
    User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    // A value saved in the profile wins over the PBX user's own name, which serves only as the
    // default. The email field below works the same way.
    txtFromName->setText(GetProfileSettingsValue(QStringLiteral("fax_from_name"),
                                                 own ? own->GetName(false) : QString()).toString());
    txtFromPhone->setText(GetProfileSettingsValue(QStringLiteral("fax_from_phone"), QString()).toString());
    txtFromFax->setText(GetProfileSettingsValue(QStringLiteral("fax_from_fax"), QString()).toString());
    txtFromEmail->setText(GetProfileSettingsValue(QStringLiteral("fax_from_email"),
                                                  own ? own->GetEmail() : QString()).toString());
    // Here the order is reversed: the PBX's company name wins, and the saved one is used only when
    // the PBX gives none.
    const QString company = g_pServer ? g_pServer->GetCompanyName() : QString();
    txtFromCompany->setText(!company.isEmpty()
                                ? company
                                : GetProfileSettingsValue(QStringLiteral("fax_from_company"), QString()).toString());

    // Cover page, contacts, the given contact.
    chkSendCoverPage->setChecked(true);
    if (g_pContactManager)
        m_contacts = g_pContactManager->GetContacts();
    QStringList names;
    for (const Contact *contact : qAsConst(m_contacts))
        names.append(contact->name);
    sbContacts->SetData(names);
    // The signal of the search box is connected further down, so the contact's numbers have to be
    // filled in by a direct call.
    if (!contactName.trimmed().isEmpty()) {
        sbContacts->SetText(contactName);
        OnChangeContact(contactName);
    }

    // Caller IDs.
    cboCallerID->clear();
    // This entry carries no data, so BuildCommand sends an empty "callerid" for it.
    cboCallerID->addItem(tr("Default Caller ID"));
    const QVariantMap callerIds = g_pServer ? g_pServer->GetFaxCallerIDs() : QVariantMap();
    // The caption shows both parts but only the value is kept as data: key "Office" with value
    // "5551234" reads "Office (5551234)" and sends "5551234".
    for (auto it = callerIds.cbegin(); it != callerIds.cend(); ++it)
        cboCallerID->addItem(QStringLiteral("%1 (%2)").arg(it.key(), it.value().toString()), it.value().toString());

    // Title and the document rows.
    setWindowTitle(tr("Send fax - %1").arg(title()));
    m_filePath = filePath;
    // Decides the window's mode for its whole life. With a handed-in document the PDF row is
    // hidden, otherwise the document row is; later code asks txtPDF->isHidden() to tell the two
    // apart.
    if (!m_filePath.isEmpty()) {
        lblPDF->hide();
        txtPDF->hide();
        txtDocument->setText(documentName);
        // The document's real file, for whoever wonders what goes out.
        txtDocument->setToolTip(filePath);
    } else {
        lblDocument->hide();
        txtDocument->hide();
        txtPDF->setFocus();
        QAction *browse = txtPDF->addAction(QIcon(QStringLiteral(":/images3/browse.png")), QLineEdit::TrailingPosition);
        browse->setObjectName(QStringLiteral("browseAction"));
        connect(browse, &QAction::triggered, this, &SendFaxDialog::OnBrowsePDF);
    }

    // Connections.
    connect(BtnSendFax, &QPushButton::clicked, this, &SendFaxDialog::OnSendFax);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(BtnDebugInfo, &QPushButton::clicked, this, &SendFaxDialog::OnShowDebugInfo);
    // When the wait box closes, the request is cancelled if its id is known, and the connection is
    // dropped.
    connect(m_waitDialog, &WaitDialog::closed, this, &SendFaxDialog::WaitDialogClosed);
    connect(sbContacts, &SearchBoxWidget::selected, this, &SendFaxDialog::OnChangeContact);
    connect(label_4, &QTaveloLabel::clicked, this, &SendFaxDialog::OnShowInformation);
    connect(label_5, &QTaveloLabel::clicked, this, &SendFaxDialog::OnShowInformation);
    connect(chkSendCoverPage, &QCheckBox::toggled, this, &SendFaxDialog::onSendCoverPageChecked);
    connect(m_client, &QNClient::connectionStateChanged, this, &SendFaxDialog::connectionStateChanged);
    connect(m_client, &QNClient::connectionFailed, this, &SendFaxDialog::connectionFailed);
    connect(m_client, &QNClient::qnDataReceived, this, &SendFaxDialog::qnDataReceived);

    // Shown after 50 ms.
    QTimer::singleShot(50, this, &SendFaxDialog::OnStartup);
}

SendFaxDialog::~SendFaxDialog() = default;

// Creates every field and lays it out, without values from profile or PBX. Both document rows are
// built here; the constructor hides the one it does not need. The scroll area holds the fields,
// while the buttons sit below it and stay in view when the form is scrolled.
void SendFaxDialog::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    auto *grid = new QGridLayout(page);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    // The helpers below capture this counter by reference and advance it, so the order of the
    // calls is the order on screen.
    int row = 0;
    auto required = [](const QString &caption) { return caption + QStringLiteral(" <span style=\"color:red\">*</span>"); };
    // The caption label is handed back only on request, for the rows that must be hidden together
    // with their caption.
    auto addRow = [&](const QString &caption, QWidget *field, QLabel **captionLabel = nullptr) {
        auto *label = new QLabel(caption, page);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        if (captionLabel)
            *captionLabel = label;
        ++row;
    };
    // A length of 0 keeps Qt's own default limit, which file paths need; the other fields get 50
    // or 500 characters.
    auto lineEdit = [page](int maxLength) {
        auto *edit = new QLineEdit(page);
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        return edit;
    };
    auto heading = [&](const QString &text) {
        auto *label = new QLabel(QStringLiteral("<b>%1</b>").arg(text), page);
        grid->addWidget(label, row++, 0, 1, 2);
    };

    txtDocument = lineEdit(0);
    txtDocument->setReadOnly(true);
    addRow(tr("Document"), txtDocument, &lblDocument);
    txtPDF = lineEdit(0);
    addRow(required(tr("PDF file")), txtPDF, &lblPDF);
    auto *hint = new QWidget(page);
    auto *hintLayout = new QHBoxLayout(hint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    label_4 = new QTaveloLabel(hint);
    label_4->setPixmap(QPixmap(QStringLiteral(":/images3/info_1.png")));
    label_5 = new QTaveloLabel(hint);
    label_5->setText(tr("Learn how to send any types of documents (Word, Excel etc...) "));
    for (QTaveloLabel *label : {label_4, label_5}) {
        label->setCursor(Qt::PointingHandCursor);
        hintLayout->addWidget(label);
    }
    hintLayout->addStretch(1);
    grid->addWidget(hint, row++, 0, 1, 2);

    heading(tr("FAX INFO"));
    heading(tr("TO"));
    sbContacts = new SearchBoxWidget(page);
    addRow(required(tr("Name")), sbContacts);
    cboNumbers = new QComboBox(page);
    cboNumbers->setEditable(true);
    addRow(required(tr("Fax")), cboNumbers);
    cboPhones = new QComboBox(page);
    cboPhones->setEditable(true);
    addRow(tr("Phone"), cboPhones);
    txtToEmail = lineEdit(50);
    addRow(tr("Email"), txtToEmail);
    txtToCompany = lineEdit(50);
    addRow(tr("Company"), txtToCompany);

    heading(tr("FROM"));
    txtFromName = lineEdit(50);
    addRow(required(tr("Name")), txtFromName);
    cboCallerID = new QComboBox(page);
    addRow(tr("Caller ID"), cboCallerID);
    txtFromFax = lineEdit(50);
    addRow(tr("Fax"), txtFromFax);
    txtFromPhone = lineEdit(50);
    addRow(tr("Phone"), txtFromPhone);
    txtFromEmail = lineEdit(50);
    addRow(tr("Email"), txtFromEmail);
    txtFromCompany = lineEdit(50);
    addRow(tr("Company"), txtFromCompany);

    heading(tr("COMMENTS AND STATUS"));
    txtComments = lineEdit(500);
    txtComments->setPlaceholderText(tr("Enter optional comments here"));
    addRow(tr("Message"), txtComments);
    // The position in this list is what goes out as "resolution", 0 to 2, so entries must not be
    // reordered or inserted without regard to the PBX.
    cboResolution = new QComboBox(page);
    cboResolution->addItems({tr("Standard Resolution (204x98)"), tr("Fine Resolution (204x196)"),
                             tr("Superfine Resolution  (204x391)")});
    addRow(tr("Resolution"), cboResolution);
    auto *boxes = new QWidget(page);
    auto *boxGrid = new QGridLayout(boxes);
    boxGrid->setContentsMargins(0, 0, 0, 0);
    chkSendCoverPage = new QCheckBox(tr("Send cover page"), boxes);
    chkUrgent = new QCheckBox(tr("Urgent"), boxes);
    chkReview = new QCheckBox(tr("For Review"), boxes);
    chkComment = new QCheckBox(tr("Please Comment"), boxes);
    chkReply = new QCheckBox(tr("Please Reply"), boxes);
    chkRecycle = new QCheckBox(tr("Please Recycle"), boxes);
    // The grid position has no influence on the cover codes; those follow the order of the list in
    // BuildCommand.
    boxGrid->addWidget(chkSendCoverPage, 0, 0);
    boxGrid->addWidget(chkUrgent, 0, 1);
    boxGrid->addWidget(chkReview, 0, 2);
    boxGrid->addWidget(chkComment, 1, 0);
    boxGrid->addWidget(chkReply, 1, 1);
    boxGrid->addWidget(chkRecycle, 1, 2);
    grid->addWidget(boxes, row++, 1);

    auto *buttons = new QHBoxLayout;
    BtnDebugInfo = new QPushButton(tr("Logs"), this);
    BtnSendFax = new QPushButton(tr("Send Fax"), this);
    BtnCancel = new QPushButton(tr("Close"), this);
    buttons->addWidget(BtnDebugInfo);
    buttons->addStretch(1);
    buttons->addWidget(BtnSendFax);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    resize(560, 720);
}

// The path is the same for every window, so a new handed-in document replaces the previous copy. A
// window already started is not affected, as it keeps its document's bytes in m_fileData.
QString SendFaxDialog::WorkingCopyPath()
{
    return g_AppSettingsFolderPath + QStringLiteral("/fax.pdf");
}

// The dot is part of the comparison: "a.PS" gives "ps", but "a.eps" ends in "eps" and gives "pdf",
// as does a path without extension.
QString SendFaxDialog::FileFormat(const QString &path)
{
    return path.right(3).compare(QLatin1String(".ps"), Qt::CaseInsensitive) == 0 ? QStringLiteral("ps")
                                                                                   : QStringLiteral("pdf");
}

// The code of a box is its position plus one: boxes 1 and 3 checked give "1 3", none checked gives
// an empty string. Entries past the fifth are ignored.
QString SendFaxDialog::CoverStatus(const QList<bool> &checked)
{
    QStringList codes;
    for (int i = 0; i < checked.size() && i < 5; ++i) {
        if (checked.at(i))
            codes.append(QString::number(i + 1));
    }
    return codes.join(QLatin1Char(' '));
}

// Shows the window, then makes the handed-in document ready to send. A failure at either step is
// reported and closes the window. Without a document it only leaves the PDF field empty.
void SendFaxDialog::OnStartup()
{
    show();
    activateWindow();
    raise();
    if (!m_filePath.isEmpty()) {
        // The copy is made beside the working copy and only then takes its
        // place, so a failed copy leaves no half file behind.
        const QString target = WorkingCopyPath();
        const QString part = target + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a part file left from an earlier run would make the
        // copy fail.
        QFile::remove(part);
        QFile source(m_filePath);
        bool copied = source.copy(part);
        QString error = source.errorString();
        if (copied) {
            EnsurePrivateFile(part);
            // QFile::rename refuses an existing target too, so the old copy has to go first.
            QFile::remove(target);
            copied = QFile::rename(part, target);
            if (!copied)
                error = tr("cannot replace %1").arg(target);
        }
        if (!copied) {
            QFile::remove(part);
            const QString text = tr("Error %1: Failed to copy PDF file %2.").arg(error, m_filePath);
            Log(text, LogError);
            {
                // The braces end the scope before close(), so this box no longer holds back the
                // deletion that closing requests.
                const DeferredDelete::Scope loop(m_deletion);
                MsgBoxError(text, QMessageBox::Ok, title());
            }
            // Without its document the window can send nothing: it closes.
            m_noDocument = true;
            close();
            return;
        }
        // From here on the window works with its own copy, and later changes to the original do
        // not reach the fax.
        m_filePath = target;
    }
    txtPDF->setText(m_filePath);
    // Only a handed-in document is read now. A chosen file is read at each sending, when its path
    // is known.
    if (txtPDF->isHidden() && !createB64()) {
        {
            const DeferredDelete::Scope loop(m_deletion);
            MsgBoxError(tr("Failed to open file."), QMessageBox::Ok, title());
        }
        close();
    }
}

// Reads the whole file into memory; base64 makes it a third larger, so 3 MB become 4 MB. On
// failure m_fileData keeps its former content, so callers must stop on false. An empty file
// returns true with empty data, which OnSendFax checks separately.
bool SendFaxDialog::createB64()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_fileData = file.readAll().toBase64();
    return true;
}

void SendFaxDialog::OnBrowsePDF()
{
    const DeferredDelete::Scope loop(m_deletion);
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Open PDF"), QString(), tr("PDF Files (*.pdf)"));
    // The dialog allows several files, but one fax carries one document, so the first is taken.
    // After a close during the dialog the field is left alone.
    if (!files.isEmpty() && !loop.ended())
        txtPDF->setText(files.first());
}

// The fields are cleared before the contact is checked, so a name that matches no contact leaves
// them empty for typing instead of keeping the previous contact's numbers.
void SendFaxDialog::OnChangeContact(QString name)
{
    Contact *contact = g_pContactManager ? g_pContactManager->FindContact(name) : nullptr;
    cboPhones->clear();
    cboNumbers->clear();
    txtToEmail->clear();
    if (!contact)
        return;
    for (auto it = contact->numbers.cbegin(); it != contact->numbers.cend(); ++it)
        cboPhones->addItem(it.value());
    for (auto it = contact->faxNumbers.cbegin(); it != contact->faxNumbers.cend(); ++it)
        cboNumbers->addItem(it.value());
    // value(0) yields an empty text when the contact has no email.
    txtToEmail->setText(contact->emails.value(0));
    if (cboPhones->count() > 0)
        cboPhones->setCurrentIndex(0);
    if (cboNumbers->count() > 0)
        cboNumbers->setCurrentIndex(0);
}

// Returns nothing, which lets OnSendFax leave with "return fail(...)". The focus moves after the
// box is gone, and only if the window was not closed meanwhile.
void SendFaxDialog::fail(const QString &text, QWidget *focus)
{
    const DeferredDelete::Scope loop(m_deletion);
    MsgBoxInformation(text, QMessageBox::Ok, title());
    if (focus && !loop.ended())
        focus->setFocus();
}

// Entry point of a sending, both for the button and for a retry from finish. The first failed
// check ends it before anything is connected.
void SendFaxDialog::OnSendFax()
{
    if (m_noDocument)
        return;
    // The sender fields are saved before the checks, so they are remembered even when the form is
    // then refused.
    m_resolution = cboResolution->currentIndex();
    const QLineEdit *from[] = {txtFromName, txtFromPhone, txtFromFax, txtFromEmail, txtFromCompany};
    for (int i = 0; i < 5; ++i)
        SetProfileSettingsValue(QString::fromLatin1(kFromKeys[i]), from[i]->text());
    if (!txtPDF->isHidden())
        m_filePath = txtPDF->text();

    const auto badEmail = [](const QString &text) {
        const QString email = text.trimmed();
        return !email.isEmpty() && (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.')));
    };
    if (m_filePath.isEmpty())
        return fail(tr("Please specify PDF file."), txtPDF);
    if (txtFromName->text().trimmed().isEmpty())
        return fail(tr("Please specify sender name."), txtFromName);
    if (sbContacts->GetText().trimmed().isEmpty())
        return fail(tr("Please specify recipient name."), sbContacts);
    if (cboNumbers->currentText().trimmed().isEmpty())
        return fail(tr("Please specify recipient fax number."), cboNumbers);
    if (cboNumbers->currentText().trimmed().size() > 50)
        return fail(tr("Fax number is invalid."), cboNumbers);
    if (cboPhones->currentText().trimmed().size() > 30)
        return fail(tr("Phone number is invalid. It cannot be larger than 30 characters."), cboPhones);
    if (badEmail(txtFromEmail->text()))
        return fail(tr("Invalid e-mail address."), txtFromEmail);
    if (badEmail(txtToEmail->text()))
        return fail(tr("Invalid e-mail address."), txtToEmail);

    // Reading again at each sending picks up changes made to the chosen file since the last
    // attempt.
    if (!txtPDF->isHidden() && !createB64()) {
        MsgBoxError(tr("Failed to open file."), QMessageBox::Ok, title());
        return;
    }
    // An empty document is never sent.
    if (m_fileData.isEmpty()) {
        MsgBoxError(tr("Failed to open file."), QMessageBox::Ok, title());
        return;
    }
    // Clears what the previous sending left. m_ended must be false before data arrives, or
    // qnDataReceived would drop every line and the sending would not end.
    m_totalPages.clear();
    m_requestId.clear();
    m_ended = false;
    m_waitDialog->Reset();
    m_waitDialog->SetText(tr("Connecting to server..."));
    m_waitDialog->show();
    const QVariantMap extra{{QStringLiteral("client_name"),
                             title() + QStringLiteral(" v") + QStringLiteral("5.3.7") + QStringLiteral(" - fax connection")}};
    // This only starts the connection; the command follows from connectionStateChanged, which
    // reads the form again through BuildCommand.
    m_client->Connect(g_pServer ? g_pServer->GetServer() : QString(), g_pServer ? g_pServer->GetLoginEmail() : QString(),
                      g_pServer ? g_pServer->GetLoginPassword() : QString(), extra, false, QNClient::ProxyPort(),
                      QString());
    m_sessionLog.clear();
    m_sessionLog += QStringLiteral("======= Started Fax Sending =======\n");
}

// Reads the form as it is at the moment of the call, except for the resolution and the document,
// which OnSendFax or OnStartup stored earlier.
QVariantMap SendFaxDialog::BuildCommand() const
{
    QString number = cboNumbers->currentText().trimmed();
    // FormatNumber changes the text in place. The result is used for both "to_fax" and "number",
    // so the cover data and the dialled number agree.
    PhoneUtils::FormatNumber(number);
    const QVariantMap params{
        {QStringLiteral("from_name"), txtFromName->text()},
        {QStringLiteral("from_phone"), txtFromPhone->text()},
        {QStringLiteral("from_fax"), txtFromFax->text()},
        {QStringLiteral("from_email"), txtFromEmail->text()},
        {QStringLiteral("from_company"), txtFromCompany->text()},
        {QStringLiteral("to_name"), sbContacts->GetText()},
        {QStringLiteral("to_phone"), cboPhones->currentText()},
        {QStringLiteral("to_fax"), number},
        {QStringLiteral("to_email"), txtToEmail->text()},
        {QStringLiteral("to_company"), txtToCompany->text()},
        {QStringLiteral("comment"), txtComments->text()},
        {QStringLiteral("cover_status"),
         CoverStatus({chkUrgent->isChecked(), chkReview->isChecked(), chkComment->isChecked(), chkReply->isChecked(),
                      chkRecycle->isChecked()})},
        {QStringLiteral("resolution"), m_resolution},
        {QStringLiteral("cover_page"), chkSendCoverPage->isChecked() ? 1 : 0}};
    // fromLatin1 loses nothing here, as base64 consists of ASCII characters.
    return {{QStringLiteral("action"), QStringLiteral("cmd_send_fax")},
            {QStringLiteral("data"), QString::fromLatin1(m_fileData)},
            {QStringLiteral("number"), number},
            {QStringLiteral("file_format"), FileFormat(m_filePath)},
            {QStringLiteral("callerid"), cboCallerID->currentData().toString()},
            {QStringLiteral("params"), params}};
}

// Being connected is the signal to upload. A disconnect closes the wait box whatever caused it, so
// the box does not outlast the connection.
void SendFaxDialog::connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                           QString description, int error)
{
    Q_UNUSED(oldState)
    Q_UNUSED(description)
    Q_UNUSED(error)
    if (newState == QNClient::StateConnected) {
        QVariantMap command = BuildCommand();
        m_client->SendCommand(command);
        m_waitDialog->SetText(tr("Uploading file, please wait..."));
    } else if (newState == QNClient::StateDisconnected) {
        m_waitDialog->Close();
    }
}

void SendFaxDialog::connectionFailed(QString reason, int error)
{
    const DeferredDelete::Scope loop(m_deletion);
    // Error 2 gets a text of its own that tells the user what to do; the given reason is shown for
    // other errors.
    if (error == 2)
        MsgBoxError(tr("Authentication failed. If you changed your Login password, please Log Out and connect again "
                       "with your new password."),
                    QMessageBox::Ok, title());
    else
        MsgBoxError(reason, QMessageBox::Ok, title());
}

// Handles two kinds of lines: the direct response to "cmd_send_fax" and the status events that
// follow. Each parsed line enters the session log before it is filtered, so unrelated lines show
// up there too.
void SendFaxDialog::qnDataReceived(QString data)
{
    if (m_ended)
        return;
    bool ok = false;
    const QVariantMap line = json_parse(data.toUtf8(), &ok).toMap();
    if (!ok)
        return;
    m_sessionLog += data + QStringLiteral("\n\n");
    // The report runs once the connection's own handler has returned.
    auto end = [this](int pages, bool success, const QString &text) {
        // Set at once and not in finish, so a second final line arriving before the timer fires
        // cannot queue a second report.
        m_ended = true;
        QTimer::singleShot(0, this, [this, pages, success, text] { finish(pages, success, text); });
    };
    if (line.value(QStringLiteral("type")).toString() == QLatin1String("response")) {
        if (line.value(QStringLiteral("action")).toString() != QLatin1String("cmd_send_fax"))
            return;
        // A response without "success" reads as 0 and counts as a failure. Success does not end
        // the sending; it only supplies the page total for the report.
        if (line.value(QStringLiteral("success")).toInt() == 0)
            end(0, false, line.value(QStringLiteral("message")).toString());
        else
            m_totalPages = line.value(QStringLiteral("total_pages")).toString();
        return;
    }
    if (line.value(QStringLiteral("event")).toString() != QLatin1String("event_async_req_status")
        || line.value(QStringLiteral("async_req_type")).toInt() != 2)
        return;
    const QString text = line.value(QStringLiteral("state_text")).toString();
    m_waitDialog->SetText(text);
    const int state = line.value(QStringLiteral("state")).toInt();
    // States 4 and 5 are final, 4 being success: state 4 with "sent_pages" 3 ends as end(3, true,
    // text). Other states just update the wait box, and the first one with an id supplies what a
    // cancel needs.
    if (state == 4 || state == 5)
        end(line.value(QStringLiteral("sent_pages")).toInt(), state == 4, text);
    else if (m_requestId.isEmpty())
        m_requestId = line.value(QStringLiteral("id")).toString();
}

// Runs from the timer set in qnDataReceived. It closes the connection before showing the report,
// so a retry starts with a new one.
void SendFaxDialog::finish(int pagesSent, bool success, QString statusText)
{
    m_sessionLog += QStringLiteral("======= Completed Fax Sending =======\n");
    // Cleared before the wait box closes, so that WaitDialogClosed finds no id and does not cancel
    // a request that has already ended.
    m_requestId.clear();
    m_waitDialog->Close();
    m_client->Disconnect();
    // A sending refused by the PBX has no page total, and the report then shows 0.
    if (m_totalPages.isEmpty())
        m_totalPages = QStringLiteral("0");
    bool retry = false;
    {
        const DeferredDelete::Scope loop(m_deletion);
        FaxReportDialog report(txtFromName->text(), sbContacts->GetText(), QString::number(pagesSent), m_totalPages,
                               success, this, statusText);
        report.exec();
        // A window closed meanwhile sends nothing again.
        retry = report.m_bRetry && !loop.ended();
    }
    // Called outside the block, when the report and its scope are gone. The retry passes through
    // all the checks again.
    if (retry)
        OnSendFax();
}

// The cancel goes over the main PBX session, not over the fax connection. Before the first status
// event there is no id yet, and dropping the connection is all that is done.
void SendFaxDialog::WaitDialogClosed()
{
    if (!m_requestId.isEmpty() && g_pServer)
        g_pServer->cancelAsyncRequest(m_requestId);
    m_requestId.clear();
    m_client->Disconnect();
}

void SendFaxDialog::OnShowDebugInfo()
{
    QApplication::clipboard()->setText(m_sessionLog);
    const DeferredDelete::Scope loop(m_deletion);
    MsgBoxInformation(tr("Logs were successfully copied to clipboard."), QMessageBox::Ok, title());
}

void SendFaxDialog::OnShowInformation()
{
    // The dialog lives on the stack and has this window as its parent. Deleting the window while
    // exec() runs would delete it a second time, which the scope prevents.
    const DeferredDelete::Scope loop(m_deletion);
    FaxDocumentsInfo info(this);
    info.exec();
}

// Toggling needs no action, since BuildCommand reads the box when the command is built.
void SendFaxDialog::onSendCoverPageChecked(bool checked)
{
    Q_UNUSED(checked)
}

void SendFaxDialog::closeEvent(QCloseEvent *event)
{
    m_deletion.Request();
    QDialog::closeEvent(event);
}

void SendFaxDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
}

// Escape ends a dialog through reject(), so the deletion has to be requested here as well. Qt's
// close handling also calls reject() on a visible dialog, so one closing can make the request
// twice.
void SendFaxDialog::reject()
{
    m_deletion.Request();
    QDialog::reject();
}
