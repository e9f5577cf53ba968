/*
 * Shows the channels of the diagnostic log, one tab each, with clearing, pausing, copying and
 * searching. The log object m_log holds the entries; the text panels are a view of it, and m_shown
 * keeps the sequence number each panel has reached. New entries go straight into the panel on
 * show, and SyncPanel makes up for the rest when a panel is shown or asked for. The logging and
 * clearing methods pass their work on to m_log. A tab's index equals its channel number, and much
 * of the code relies on that.
 */
#include "ui/mainwindow/debuginfodialog.h"

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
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
#include <QVBoxLayout>

DebugInfoDialog *g_pDebugInfoDialog = nullptr;
// A reference, not a copy: both names stand for one flag, so the value the constructor reads from
// the settings is the log's value too.
bool &DebugInfoDialog::bGenerateDebugInfo = DiagnosticLog::generateDebugInfo;

namespace {
const char *const kDebugInfoKey = "debug_info";
} // namespace

DebugInfoDialog::DebugInfoDialog(QWidget *parent)
    : QDialog(parent)
{
    // Set first, so that a call of Shared() while the constructor runs finds this dialog and does
    // not create a second one.
    g_pDebugInfoDialog = this;
    // The window shows the process's log; alone (as in some tests) it keeps its own.
    m_log = DiagnosticLog::instance();
    if (!m_log)
        m_log = new DiagnosticLog(this);
    bGenerateDebugInfo = GetSettingsValue(QString::fromLatin1(kDebugInfoKey), true).toBool();

    SetupUi();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(777, 698);
    setStyleSheet(QStringLiteral("QPlainTextEdit { selection-color: black; selection-background-color: yellow; }"));

    connect(m_log, &DiagnosticLog::entryAdded, this, &DebugInfoDialog::OnEntryAdded);
    connect(m_log, &DiagnosticLog::channelReset, this, &DebugInfoDialog::OnChannelReset);

    UpdateLogFiles();
    m_nextButton->setEnabled(false);
    m_searchBar->hide();
    // The dialog filters its own events; keys that a focused child leaves unhandled are passed up
    // to it and so arrive in eventFilter as well.
    installEventFilter(this);
}

DebugInfoDialog *DebugInfoDialog::Shared()
{
    // The constructor stores the pointer itself, so the result of new is not needed. The dialog
    // has no parent.
    if (!g_pDebugInfoDialog)
        new DebugInfoDialog();
    return g_pDebugInfoDialog;
}

DebugInfoDialog::~DebugInfoDialog()
{
    // The watch is released only while m_log is still the process's log; otherwise the log may
    // already be gone and the pointer is not used.
    if (m_watched >= 0 && DiagnosticLog::instance() == m_log)
        m_log->WatchChannel(m_watched, false);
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
    // Enter belongs to the search, so neither button may become the dialog's default button.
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
    // Pages are added in channel order, which makes the tab index and the channel number the same.
    for (int i = 0; i < ChannelCount; ++i) {
        // A page gets its panel when the panel is first needed (see Panel).
        m_pages[i] = new QWidget(m_tabs);
        new QVBoxLayout(m_pages[i]);
        m_tabs->addTab(m_pages[i], QString());
    }
    m_tabs->setCurrentIndex(ChannelGeneral);
    layout->addWidget(m_tabs);

    connect(m_searchField, &QLineEdit::textChanged, this, qOverload<const QString &>(&DebugInfoDialog::onSearch));
    connect(m_nextButton, &QPushButton::clicked, this, &DebugInfoDialog::onSearchNext);
    connect(m_doneButton, &QPushButton::clicked, this, &DebugInfoDialog::onSearchDone);
    // Connected after the tabs are filled, as adding the first tab already emits currentChanged.
    // The three slots run in this order: disable Next, fill the panel, move the watch.
    connect(m_tabs, &QTabWidget::currentChanged, this, &DebugInfoDialog::disableFindNext);
    connect(m_tabs, &QTabWidget::currentChanged, this, &DebugInfoDialog::SyncPanel);
    connect(m_tabs, &QTabWidget::currentChanged, this, &DebugInfoDialog::UpdateWatchedChannel);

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
    // Same order as the channel numbers; a new channel needs its title at its own position.
    const QString titles[ChannelCount] = {tr("General"), tr("QNProxy"), tr("SIP"),      tr("CRM"),  tr("XMPP"),
                                          tr("Screen sharing"), tr("Polycom"), tr("Headsets"), tr("Skype")};
    for (int i = 0; i < ChannelCount; ++i)
        m_tabs->setTabText(i, titles[i]);
    setWindowTitle(QStringLiteral("Diagnostic Logs"));
}

void DebugInfoDialog::Initialize()
{
    // Does nothing without a server, so the call has to come once the server exists.
    if (g_pServer)
        g_pServer->jabberClient()->ConnectDiagnosticLog(m_log);
}

void DebugInfoDialog::UpdateLogFiles()
{
    m_log->UpdateLogFiles();
}

void DebugInfoDialog::OnLoginStarted()
{
    m_log->OnLoginStarted();
}

void DebugInfoDialog::Clear()
{
    m_log->ClearSessionChannels();
}

void DebugInfoDialog::ClearCRMLogs()
{
    m_log->ClearChannel(ChannelCRM);
}

void DebugInfoDialog::ClearXMPPLogs()
{
    m_log->ClearChannel(ChannelXMPP);
}

// Does no range check; its callers test the channel first. A new panel is empty until SyncPanel or
// OnEntryAdded writes to it.
QPlainTextEdit *DebugInfoDialog::Panel(int channel)
{
    // The panels are made when first shown or asked for: nine text views
    // cost a noticeable part of the program's start-up, and the window
    // starts hidden.
    if (!m_panels[channel]) {
        auto *edit = new QPlainTextEdit(m_pages[channel]);
        edit->setObjectName(QStringLiteral("panel%1").arg(channel));
        edit->setReadOnly(true);
        edit->setMaximumBlockCount(kMaxBlocks);
        m_pages[channel]->layout()->addWidget(edit);
        m_panels[channel] = edit;
    }
    return m_panels[channel];
}

// Brings the panel up to date before returning it, so that copying and searching cover the latest
// entries.
QPlainTextEdit *DebugInfoDialog::GetActiveTextEditField()
{
    QWidget *current = m_tabs->currentWidget();
    for (int i = 0; i < ChannelCount; ++i) {
        if (m_pages[i] == current) {
            SyncPanel(i);
            return m_panels[i];
        }
    }
    return nullptr;
}

QPlainTextEdit *DebugInfoDialog::panel(int channel)
{
    if (channel < 0 || channel >= ChannelCount)
        return nullptr;
    SyncPanel(channel);
    return m_panels[channel];
}

bool DebugInfoDialog::IsShowing(int channel) const
{
    return isVisible() && m_tabs->currentIndex() == channel;
}

// Appends an entry only when it directly follows the last one shown. With m_shown at 7, entry 8 is
// appended; entry 8 arriving after SyncPanel has taken it, or 9 with 8 missing, is ignored, and
// the next SyncPanel closes such a gap.
void DebugInfoDialog::OnEntryAdded(int channel, const QString &entry, quint64 sequence)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    // A hidden panel is filled from its channel when it is shown.
    if (!IsShowing(channel) || m_shown[channel] + 1 != sequence)
        return;
    Panel(channel)->appendPlainText(entry);
    m_shown[channel] = sequence;
}

void DebugInfoDialog::OnChannelReset(int channel)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    if (m_panels[channel])
        m_panels[channel]->clear();
    // Back to the start, so that an entry with sequence 1 counts as the next one.
    m_shown[channel] = 0;
}

void DebugInfoDialog::SyncPanel(int channel)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    QPlainTextEdit *edit = Panel(channel);
    const quint64 sequence = m_log->Sequence(channel);
    if (m_shown[channel] == sequence)
        return;
    const QStringList entries = m_log->Entries(channel);
    // With 5 shown and the log at 8, the last 3 entries are missing. A log number below the shown
    // one means the numbering restarted; size + 1 then forces the full rebuild below.
    quint64 missing = sequence > m_shown[channel] ? sequence - m_shown[channel] : quint64(entries.size()) + 1;
    // More are missing than the log still holds: with 0 shown, a sequence of 5000 and 1000 entries
    // held, the panel is cleared and gets those 1000.
    if (missing > quint64(entries.size())) {
        edit->clear();
        missing = quint64(entries.size());
    }
    // One append of entries joined by an extra line break gives the blocks of one append per entry.
    if (missing > 0)
        edit->appendPlainText(entries.mid(entries.size() - int(missing)).join(QLatin1Char('\n')));
    m_shown[channel] = sequence;
}

void DebugInfoDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Entries that came while the window was hidden were not appended.
    SyncPanel(m_tabs->currentIndex());
    UpdateWatchedChannel();
}

// Minimising also sends a hide event, but isVisible() stays true then and the channel remains
// watched.
void DebugInfoDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    UpdateWatchedChannel();
}

// Keeps at most one channel watched, the one on show; -1 stands for none. The comparison with
// m_watched makes repeated calls harmless, and the old channel is released before the new one is
// taken.
void DebugInfoDialog::UpdateWatchedChannel()
{
    const int wanted = isVisible() ? m_tabs->currentIndex() : -1;
    if (wanted == m_watched)
        return;
    if (m_watched >= 0)
        m_log->WatchChannel(m_watched, false);
    if (wanted >= 0)
        m_log->WatchChannel(wanted, true);
    m_watched = wanted;
}

void DebugInfoDialog::LogGeneral(QString text, int level)
{
    m_log->LogGeneral(text, level);
}

void DebugInfoDialog::LogGeneral(QString text)
{
    m_log->LogGeneral(text, LogInfo);
}

void DebugInfoDialog::LogQNProxy(const QString &text)
{
    m_log->LogQNProxy(text);
}

void DebugInfoDialog::LogSIP(const QString &text)
{
    m_log->LogSIP(text);
}

void DebugInfoDialog::LogCRM(const QString &text, bool append)
{
    m_log->LogCRM(text, append);
}

void DebugInfoDialog::LogXMPP(QString text)
{
    m_log->LogXMPP(text);
}

void DebugInfoDialog::LogPolycom(QString text)
{
    m_log->LogPolycom(text);
}

void DebugInfoDialog::LogHeadset(QString text, QString device)
{
    m_log->LogHeadset(text, device);
}

// Clears the channel in the log and leaves the panel alone; the panel is emptied by
// OnChannelReset.
void DebugInfoDialog::onClear()
{
    const int channel = m_tabs->currentIndex();
    if (channel >= 0 && channel < ChannelCount && m_pages[channel] == m_tabs->currentWidget())
        m_log->ClearChannel(channel);
}

void DebugInfoDialog::onPause()
{
    m_log->SetPaused(!m_log->IsPaused());
    // A checkable action flips itself on a click; this sets the tick to the log's real state.
    m_pauseAction->setChecked(m_log->IsPaused());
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

// A hit is left selected, so a search without fromStart goes on behind it. The search does not
// wrap: after the last hit the message appears and Next is disabled. An empty text finds nothing
// and gives no message.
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

// The last hit belongs to the panel of the tab just left.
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
        // Works with the search bar hidden too, and starts from the top each time; returning true
        // keeps QDialog from handling Enter.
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
        // Consumed here, since QDialog would close the window on Escape.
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
