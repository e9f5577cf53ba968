/*
 * Fills the whole About box in its constructor: labels at the top, then a read-only text block
 * built row by row from build constants, global PBX and session state, stored settings and library
 * version calls. Nothing refreshes it later, so a login while the box is open does not show.
 * Headings go in as HTML, while the values pass through the row helper, which escapes them. The
 * copy button takes its text from the same block, so a newly added row is copied without further
 * work.
 */
#include "ui/preferences/aboutdialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/jabberclient.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// SDL
#include <SDL.h>

namespace {

/// The firm the build is branded for.
const char kBrandingFirm[] = "Drevo Systems";

// A missing setting gives an empty string, so its row shows the label with nothing after it.
QString Setting(const char *key)
{
    return GetSettingsValue(QLatin1String(key), QString()).toString();
}

/// When the program was built (tavelo::kBuildTime, UTC).
QDateTime BuildTime()
{
    // The constant has to be in ISO format; other text gives an invalid time, which would leave
    // the build row without a date.
    QDateTime time = QDateTime::fromString(QString::fromLatin1(tavelo::kBuildTime), Qt::ISODate);
    // Marks the parsed clock time as UTC without shifting it: 12:00 stays 12:00 but now means UTC,
    // and toLocalTime() later shows it as 14:00 in a UTC+2 zone. Without this step the time would
    // be taken as local already and shown unshifted.
    time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    resize(469, 483);
    // The QDialog selector limits the white background to the dialog, so the buttons and the text
    // block keep their own look.
    setStyleSheet(QStringLiteral("QDialog{background:white;}"));
    setWindowTitle(tr("About..."));
    const QString name = QString::fromLatin1(tavelo::kDisplayName);
    const QString version = QString::fromLatin1(tavelo::kVersion);

    auto *layout = new QVBoxLayout(this);
    auto *main = new QWidget(this);
    main->setObjectName(QStringLiteral("widgetMain"));
    auto *mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(0, 0, 0, 0);
    auto *logo = new QTaveloLabel(main);
    logo->setObjectName(QStringLiteral("lblLogo"));
    logo->setFixedSize(128, 128);
    logo->setPixmap(QPixmap(QStringLiteral(":/app/app.png")));
    logo->setScaledContents(true);
    auto *labels = new QWidget(main);
    labels->setObjectName(QStringLiteral("widgetLabels"));
    auto *labelColumn = new QVBoxLayout(labels);
    auto *application = new QLabel(tr("%1 v%2").arg(name, version), labels);
    application->setObjectName(QStringLiteral("lblApplication"));
    application->setStyleSheet(QStringLiteral("font-weight:bold;font-size: 14px;"));
    auto *versionLabel = new QLabel(labels);
    versionLabel->setObjectName(QStringLiteral("lblVersion"));
    versionLabel->setStyleSheet(QStringLiteral("font-size: 12px;"));
    versionLabel->hide();
    auto *edition = new QLabel(tr("%1 edition%2").arg(GetEditionName(gEdition), QString()), labels);
    edition->setObjectName(QStringLiteral("lblEdition"));
    // The year comes from the user's clock when the box opens, not from the build.
    auto *copyright = new QLabel(tr("Copyright © %1 %2. All rights reserved.")
                                     .arg(QDate::currentDate().year())
                                     .arg(QLatin1String(kBrandingFirm)),
                                 labels);
    copyright->setObjectName(QStringLiteral("lblCopyright"));
    copyright->setStyleSheet(QStringLiteral("font-style:italic"));
    for (QLabel *label : {application, versionLabel, edition, copyright})
        labelColumn->addWidget(label);
    labelColumn->addStretch(1);
    mainRow->addWidget(logo);
    mainRow->addWidget(labels, 1);
    layout->addWidget(main);
    auto *heading = new QLabel(tr("Product info:"), this);
    heading->setObjectName(QStringLiteral("label"));
    layout->addWidget(heading);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("textEdit"));
    m_text->setReadOnly(true);
    layout->addWidget(m_text, 1);
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("widget"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    auto *copy = new QPushButton(tr("Copy Info"), bottom);
    copy->setObjectName(QStringLiteral("btnCopyInfo"));
    auto *ok = new QPushButton(tr("OK"), bottom);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    bottomRow->addWidget(copy);
    bottomRow->addStretch(1);
    bottomRow->addWidget(ok);
    layout->addWidget(bottom);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(copy, &QPushButton::clicked, this, &AboutDialog::onCopyInfo);

    // An empty tenant code decides two rows below: Multi-Tenant reads "No" and the Tenant code row
    // is left out.
    const QString tenant = Setting("last_session_tenant_code");
    const bool loggedIn = IsLoggedIn();
    // The build's own time, not the program file's: a copy or a package
    // install changes the file's time.
    const QDateTime built = BuildTime().toLocalTime();
    // SDL_GetVersion() reports the library the program runs with, which can differ from the
    // version in the headers it was compiled against.
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    // Values from settings and the PBX go in as text, never as markup.
    auto row = [this](const QString &text) { m_text->append(text.toHtmlEscaped()); };
    // Headings call append() directly, because the row helper would escape their tags and show
    // them as text.
    m_text->append(QStringLiteral("<b>Application information</b>"));
    row(QStringLiteral("%1 v%2").arg(name, version));
    row(QStringLiteral("%1 edition").arg(GetEditionName(gEdition)));
    row(QStringLiteral("Revision: %1").arg(QLatin1String(tavelo::kRevision)));
    // The C locale keeps the month name in English, such as "Mar", whatever the user's language,
    // so copied reports read alike.
    row(QStringLiteral("Built on date: %1").arg(QLocale::c().toString(built, QStringLiteral("MMM dd yyyy, hh:mm:ss"))));
    row(QStringLiteral("OS: %1").arg(GetOSVersionName()));
    m_text->append(QStringLiteral("<br><b>PBX information</b>"));
    row(QStringLiteral("PBX version: %1").arg(g_PbxInfo.pbxVersion));
    row(QStringLiteral("API version: %1").arg(g_PbxInfo.apiVersion));
    row(QStringLiteral("Proxy Commit: %1").arg(Setting("last_session_qnproxy_commit")));
    row(QStringLiteral("Multi-Tenant: %1").arg(tenant.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes")));
    m_text->append(QStringLiteral("<br><b>Session information</b>"));
    row(QStringLiteral("Session state: %1").arg(loggedIn ? QStringLiteral("Logged In") : QStringLiteral("Logged Out")));
    row(QStringLiteral("Extension: %1").arg(Setting("last_session_extension")));
    row(QStringLiteral("Devices: %1").arg(Setting("last_session_phone_devices")));
    if (!tenant.isEmpty())
        row(QStringLiteral("Tenant code: %1").arg(tenant));
    // The ID is read from the settings, so it can be there without a login; the label then becomes
    // "Last Session ID". The two-argument arg() fills both markers in one pass, so a "%1" inside
    // the stored ID would be left as it is.
    row(QStringLiteral("%1Session ID: %2").arg(loggedIn ? QString() : QStringLiteral("Last "), Setting("last_session_id")));
    m_text->append(QStringLiteral("<br><b>Libraries information</b>"));
    row(QStringLiteral("GUI backend: v%1").arg(QLatin1String(qVersion())));
    row(QStringLiteral("Audio backend: v%1").arg(SipStack::LibraryVersion()));
    row(QStringLiteral("Chat backend: v%1").arg(JabberClient::LibraryVersion()));
    row(QStringLiteral("Video backend: v%1.%2.%3").arg(sdl.major).arg(sdl.minor).arg(sdl.patch));
    row(QStringLiteral("Video codec: v%1.%2.%3.%4").arg(1).arg(6).arg(0).arg(0));
    // Brings the first row into view, whatever position the appended rows left the block at.
    m_text->moveCursor(QTextCursor::Start);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::onCopyInfo()
{
    QApplication::clipboard()->setText(m_text->toPlainText());
    MsgBoxInformation(tr("Product information has been successfully copied to the clipboard."), QMessageBox::Ok,
                      QString::fromLatin1(tavelo::kDisplayName));
}
