#include "ui/debuginfodialog.h"

#include "core/globals.h"
#include "core/log.h"
#include "core/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/settings.h"
#include "core/xmpp/jabberclient.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

DebugInfoDialog *g_pDebugInfoDialog = nullptr;
bool DebugInfoDialog::bGenerateDebugInfo = true;

namespace {
const char *const kDebugInfoKey = "debug_info";
const char *const kSipLogName = "/sip.log";
} // namespace

DebugInfoDialog::DebugInfoDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pDebugInfoDialog = this;
    bGenerateDebugInfo = GetSettingsValue(QString::fromLatin1(kDebugInfoKey), true).toBool();

    SetupUi();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(777, 698);
    setStyleSheet(QStringLiteral("QPlainTextEdit { selection-color: black; selection-background-color: yellow; }"));

    for (QPlainTextEdit *edit : m_panels)
        edit->setMaximumBlockCount(kMaxBlocks);

    UpdateLogFiles();
    m_nextButton->setEnabled(false);
    m_searchBar->hide();
    installEventFilter(this);
}

DebugInfoDialog::~DebugInfoDialog()
{
    // Writers test the pointer before use; do not leave it dangling.
    if (g_pDebugInfoDialog == this)
        g_pDebugInfoDialog = nullptr;
}

void DebugInfoDialog::SetupUi()
{
    auto *layout = new QVBoxLayout(this);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    m_fileMenu = m_menuBar->addMenu(QString());
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    m_clearAction = m_fileMenu->addAction(QString(), this, &DebugInfoDialog::onClear);
    m_pauseAction = m_fileMenu->addAction(QString(), this, &DebugInfoDialog::onPause);
    m_pauseAction->setCheckable(true);
    m_copyAction = m_fileMenu->addAction(QString(), this, &DebugInfoDialog::onCopy);
    m_searchAction = m_fileMenu->addAction(QString(), this, &DebugInfoDialog::onSearchShow);
    layout->setMenuBar(m_menuBar);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    auto *searchLayout = new QHBoxLayout(m_searchBar);
    QMargins margins = searchLayout->contentsMargins();
    margins.setRight(15);
    searchLayout->setContentsMargins(margins);
    m_searchField = new QLineEdit(m_searchBar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setMinimumHeight(23);
    QFont fieldFont = m_searchField->font();
    fieldFont.setPixelSize(13);
    m_searchField->setFont(fieldFont);
    m_nextButton = new QPushButton(m_searchBar);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_doneButton = new QPushButton(m_searchBar);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    for (QPushButton *button : {m_nextButton, m_doneButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    searchLayout->addWidget(m_searchField);
    searchLayout->addWidget(m_nextButton);
    searchLayout->addWidget(m_doneButton);
    layout->addWidget(m_searchBar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    for (int i = 0; i < ChannelCount; ++i) {
        m_pages[i] = new QWidget(m_tabs);
        auto *pageLayout = new QVBoxLayout(m_pages[i]);
        m_panels[i] = new QPlainTextEdit(m_pages[i]);
        m_panels[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        m_panels[i]->setReadOnly(true);
        pageLayout->addWidget(m_panels[i]);
        m_tabs->addTab(m_pages[i], QString());
    }
    m_tabs->setCurrentIndex(ChannelGeneral);
    layout->addWidget(m_tabs);

    connect(m_searchField, &QLineEdit::textChanged, this, qOverload<const QString &>(&DebugInfoDialog::onSearch));
    connect(m_nextButton, &QPushButton::clicked, this, &DebugInfoDialog::onSearchNext);
    connect(m_doneButton, &QPushButton::clicked, this, &DebugInfoDialog::onSearchDone);
    connect(m_tabs, &QTabWidget::currentChanged, this, &DebugInfoDialog::disableFindNext);

    RetranslateUi();
}

void DebugInfoDialog::RetranslateUi()
{
    m_fileMenu->setTitle(tr("File"));
    m_clearAction->setText(tr("Clear"));
    m_pauseAction->setText(tr("Pause"));
    m_copyAction->setText(tr("Copy to Clipboard"));
    m_searchAction->setText(tr("Search"));
    m_nextButton->setText(tr("Next"));
    m_doneButton->setText(tr("Done"));
    const QString titles[ChannelCount] = {tr("General"), tr("QNProxy"), tr("SIP"),      tr("CRM"),  tr("XMPP"),
                                          tr("Screen sharing"), tr("Polycom"), tr("Headsets"), tr("Skype")};
    for (int i = 0; i < ChannelCount; ++i)
        m_tabs->setTabText(i, titles[i]);
    setWindowTitle(QStringLiteral("Diagnostic Logs"));
}

void DebugInfoDialog::Initialize()
{
    if (!g_pServer)
        return;
    JabberClient *chat = g_pServer->jabberClient();
    if (!chat)
        return;
    // The chat thread emits these; the automatic connection queues them to this thread.
    connect(chat, &JabberClient::logMessage, this, &DebugInfoDialog::LogXMPP, Qt::UniqueConnection);
    connect(chat, &JabberClient::logGeneralMessage, this, qOverload<QString, int>(&DebugInfoDialog::LogGeneral),
            Qt::UniqueConnection);
    connect(chat, &JabberClient::clearLog, this, &DebugInfoDialog::ClearXMPPLogs, Qt::UniqueConnection);
}

void DebugInfoDialog::UpdateLogFiles()
{
    const bool on = GetSettingsValue(QString::fromLatin1(kDebugInfoKey), true).toBool();
    if (on && !m_sipLog.isOpen()) {
        // Without a data folder the name would point at the file-system root.
        if (g_AppSettingsFolderPath.isEmpty())
            return;
        m_sipLog.setFileName(g_AppSettingsFolderPath + QLatin1String(kSipLogName));
        m_sipLog.open(QIODevice::WriteOnly | QIODevice::Truncate);
    } else if (!on && m_sipLog.isOpen()) {
        m_sipLog.close();
    }
}

void DebugInfoDialog::OnLoginStarted()
{
    if (m_sipLog.isOpen())
        m_sipLog.resize(0);
    LogGeneral(QStringLiteral("======== Session started. Version: %1, Build: %2, Rev: %3 ========")
                   .arg(QString::fromLatin1(tavelo::kVersion), QString::number(BUILD_NUMBER),
                        QString::fromLatin1(tavelo::kRevision)),
               LogInfo);
    Clear();
}

void DebugInfoDialog::Clear()
{
    for (int channel : {ChannelQNProxy, ChannelSIP, ChannelXMPP, ChannelScreenSharing, ChannelPolycom})
        m_panels[channel]->clear();
}

void DebugInfoDialog::ClearCRMLogs()
{
    m_panels[ChannelCRM]->clear();
}

void DebugInfoDialog::ClearXMPPLogs()
{
    m_panels[ChannelXMPP]->clear();
}

QPlainTextEdit *DebugInfoDialog::GetActiveTextEditField() const
{
    QWidget *current = m_tabs->currentWidget();
    for (int i = 0; i < ChannelCount; ++i) {
        if (m_pages[i] == current)
            return m_panels[i];
    }
    return nullptr;
}

QPlainTextEdit *DebugInfoDialog::panel(int channel) const
{
    return channel >= 0 && channel < ChannelCount ? m_panels[channel] : nullptr;
}

QString DebugInfoDialog::TimeStamp()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

QString DebugInfoDialog::ShownEntry(const QString &entry)
{
    if (entry.size() <= kMaxEntryLength)
        return entry;
    int keep = kMaxEntryLength;
    if (entry.at(keep - 1).isHighSurrogate())
        --keep;
    return entry.left(keep) + QStringLiteral("... (%1 more characters)").arg(entry.size() - keep);
}

void DebugInfoDialog::AppendEntry(int channel, const QString &entry)
{
    m_panels[channel]->appendPlainText(ShownEntry(entry) + QLatin1Char('\n'));
}

void DebugInfoDialog::LogGeneral(QString text, int level)
{
    QString word;
    switch (level) {
    case LogError: word = QStringLiteral("Error"); break;
    case LogWarning: word = QStringLiteral("Warning"); break;
    default: word = QStringLiteral("Info"); break;
    }
    AppendEntry(ChannelGeneral, QStringLiteral("%1 %2: %3").arg(TimeStamp(), word, text));
    Log(text, level);
}

void DebugInfoDialog::LogGeneral(QString text)
{
    LogGeneral(text, LogInfo);
}

void DebugInfoDialog::LogQNProxy(const QString &text)
{
    if (m_paused || !bGenerateDebugInfo)
        return;
    AppendEntry(ChannelQNProxy, TimeStamp() + QLatin1String(": ") + text);
}

void DebugInfoDialog::LogSIP(const QString &text)
{
    if (!bGenerateDebugInfo)
        return;
    if (!m_paused)
        AppendEntry(ChannelSIP, text);
    if (m_sipLog.isOpen()) {
        // Write errors are ignored; the panel is what the user reads.
        m_sipLog.write((text + QLatin1Char('\n')).toLatin1());
        m_sipLog.flush();
    }
}

void DebugInfoDialog::LogCRM(const QString &text, bool append)
{
    if (m_paused || !bGenerateDebugInfo)
        return;
    const QString entry = TimeStamp() + QLatin1String(": ") + text;
    if (append)
        AppendEntry(ChannelCRM, entry);
    else
        m_panels[ChannelCRM]->setPlainText(ShownEntry(entry) + QLatin1Char('\n'));
}

void DebugInfoDialog::LogXMPP(QString text)
{
    if (m_paused || !bGenerateDebugInfo)
        return;
    AppendEntry(ChannelXMPP, TimeStamp() + QLatin1String(": ") + text);
}

void DebugInfoDialog::LogPolycom(QString text)
{
    if (m_paused || !bGenerateDebugInfo)
        return;
    AppendEntry(ChannelPolycom, TimeStamp() + QLatin1String(": ") + text);
}

void DebugInfoDialog::LogHeadset(QString text, QString device)
{
    if (m_paused || !bGenerateDebugInfo)
        return;
    AppendEntry(ChannelHeadsets,
                QLatin1Char('[') + device + QLatin1String("] ") + TimeStamp() + QLatin1String(": ") + text);
}

void DebugInfoDialog::onClear()
{
    if (QPlainTextEdit *edit = GetActiveTextEditField())
        edit->clear();
}

void DebugInfoDialog::onPause()
{
    m_paused = !m_paused;
    m_pauseAction->setChecked(m_paused);
}

void DebugInfoDialog::onCopy()
{
    QPlainTextEdit *edit = GetActiveTextEditField();
    if (!edit)
        return;
    const QString text = edit->toPlainText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void DebugInfoDialog::onSearchShow()
{
    m_searchBar->show();
    m_searchField->setFocus();
}

void DebugInfoDialog::onSearch(const QString &text, bool fromStart)
{
    QPlainTextEdit *edit = GetActiveTextEditField();
    if (!edit)
        return;
    if (fromStart)
        edit->moveCursor(QTextCursor::Start);
    const bool found = edit->find(text);
    m_nextButton->setEnabled(found);
    if (!found && !text.isEmpty())
        MsgBoxInformation(tr("Cannot find '%1'.").arg(text), QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName));
}

void DebugInfoDialog::onSearch(const QString &text)
{
    onSearch(text, true);
}

void DebugInfoDialog::onSearchNext()
{
    onSearch(m_searchField->text(), false);
}

void DebugInfoDialog::onSearchDone()
{
    m_searchBar->hide();
}

void DebugInfoDialog::disableFindNext()
{
    m_nextButton->setEnabled(false);
}

bool DebugInfoDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt reports the Command key of macOS as the control modifier.
        const bool control = key->modifiers() & Qt::ControlModifier;
        switch (key->key()) {
        case Qt::Key_W:
            if (control) {
                close();
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            onSearch(m_searchField->text(), true);
            return true;
        case Qt::Key_F:
            if (control) {
                onSearchShow();
                return true;
            }
            break;
        case Qt::Key_F3:
            if (m_nextButton->isEnabled()) {
                onSearchNext();
                return true;
            }
            break;
        case Qt::Key_Escape:
            onSearchDone();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DebugInfoDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}
