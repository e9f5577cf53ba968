#pragma once

#include "core/base/diagnosticlog.h"

// Qt
#include <QDialog>
#include <QFile>
#include <QString>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

/// The "Diagnostic Logs" window: one read-only panel per channel of the
/// process's diagnostic log (DiagnosticLog), which keeps the entries, gates and
/// files. A panel is filled from its channel when the window shows it and
/// follows new entries while it is visible.
class DebugInfoDialog final : public QDialog
{
    Q_OBJECT

public:
    /// Tab indexes of the channels, in tab order.
    enum Channel : int {
        ChannelGeneral = DiagnosticLog::ChannelGeneral,
        ChannelQNProxy = DiagnosticLog::ChannelQNProxy,
        ChannelSIP = DiagnosticLog::ChannelSIP,
        ChannelCRM = DiagnosticLog::ChannelCRM,
        ChannelXMPP = DiagnosticLog::ChannelXMPP,
        ChannelScreenSharing = DiagnosticLog::ChannelScreenSharing,
        ChannelPolycom = DiagnosticLog::ChannelPolycom,
        ChannelHeadsets = DiagnosticLog::ChannelHeadsets,
        ChannelSkype = DiagnosticLog::ChannelSkype,
        ChannelCount = DiagnosticLog::ChannelCount
    };

    /// Text blocks a panel keeps; the oldest are dropped first.
    static constexpr int kMaxBlocks = 500;
    /// Characters of one entry a panel shows; the rest is replaced by a short marker.
    static constexpr int kMaxEntryLength = DiagnosticLog::kMaxEntryLength;

    explicit DebugInfoDialog(QWidget *parent = nullptr);
    ~DebugInfoDialog() override;

    /// The program's Diagnostic Logs window, made when it is first asked for:
    /// until then the log hub keeps every channel's entries, which the window
    /// shows once it exists. Start-up destroys it after the singletons.
    static DebugInfoDialog *Shared();

    /// Connects the chat thread's trace signals (logMessage, logGeneralMessage, clearLog).
    void Initialize();
    /// Opens (and empties) or closes "sip.log" following the setting "debug_info".
    void UpdateLogFiles();
    /// Empties "sip.log", writes the session banner and clears the session panels.
    void OnLoginStarted();
    /// Clears the QNProxy, SIP, XMPP, Screen sharing and Polycom panels.
    void Clear();
    /// Clears the CRM panel.
    void ClearCRMLogs();

    /// The panel of the current tab, brought up to date; nullptr when no page matches.
    QPlainTextEdit *GetActiveTextEditField();
    /// The panel of one channel, brought up to date.
    QPlainTextEdit *panel(int channel);
    /// The diagnostic log the window shows.
    DiagnosticLog *log() const { return m_log; }

    /// Mirror of the setting "debug_info" (default on); the log's gate.
    static bool &bGenerateDebugInfo;

public slots:
    /// General channel at a level (0 error, 1 warning, anything else information); also written by Log.
    void LogGeneral(QString text, int level);
    /// General channel at the information level.
    void LogGeneral(QString text);
    void LogQNProxy(const QString &text);
    /// SIP channel; also written to "sip.log" while it is open, paused or not.
    void LogSIP(const QString &text);
    /// CRM channel; with append false the panel's text is replaced by this entry.
    void LogCRM(const QString &text, bool append);
    void LogXMPP(QString text);
    void LogPolycom(QString text);
    /// Headsets channel, the entry prefixed by the device name in brackets.
    void LogHeadset(QString text, QString device);
    void ClearXMPPLogs();

    void onClear();
    void onPause();
    void onCopy();
    void onSearchShow();
    /// Selects the next match of text in the current panel, from its start or from its cursor.
    void onSearch(const QString &text, bool fromStart);
    void onSearch(const QString &text);
    void onSearchNext();
    void onSearchDone();
    void disableFindNext();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void SetupUi();
    void RetranslateUi();
    void OnEntryAdded(int channel, const QString &entry, quint64 sequence);
    void OnChannelReset(int channel);
    /// Whether new entries of the channel go to its panel at once (window visible, tab current).
    bool IsShowing(int channel) const;
    /// Appends the entries the panel has not shown yet, or refills it from the channel.
    void SyncPanel(int channel);
    /// The panel of a channel, made on first use.
    QPlainTextEdit *Panel(int channel);
    /// Tells the log which channel the window shows as its entries come (none while hidden).
    void UpdateWatchedChannel();

    QMenuBar *m_menuBar = nullptr;
    QMenu *m_fileMenu = nullptr;
    QAction *m_clearAction = nullptr;
    QAction *m_pauseAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_searchAction = nullptr;
    QWidget *m_searchBar = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_pages[ChannelCount] = {};
    QPlainTextEdit *m_panels[ChannelCount] = {};

    DiagnosticLog *m_log = nullptr;
    /// Sequence number of the newest entry each panel shows.
    quint64 m_shown[ChannelCount] = {};
    /// The channel this window watches in the log, -1 none.
    int m_watched = -1;
};

extern DebugInfoDialog *g_pDebugInfoDialog;
