#pragma once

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

/// The "Diagnostic Logs" window and the process-wide sink of component traces:
/// nine channels, one read-only panel per tab. General also goes to the log
/// file, SIP also to "sip.log" in the data folder.
class DebugInfoDialog final : public QDialog
{
    Q_OBJECT

public:
    /// Tab indexes of the channels, in tab order.
    enum Channel : int {
        ChannelGeneral = 0,
        ChannelQNProxy = 1,
        ChannelSIP = 2,
        ChannelCRM = 3,
        ChannelXMPP = 4,
        ChannelScreenSharing = 5,
        ChannelPolycom = 6,
        ChannelHeadsets = 7,
        ChannelSkype = 8,
        ChannelCount = 9
    };

    /// Text blocks a panel keeps; the oldest are dropped first.
    static constexpr int kMaxBlocks = 500;
    /// Characters of one entry a panel shows; the rest is replaced by a short marker.
    static constexpr int kMaxEntryLength = 64 * 1024;

    explicit DebugInfoDialog(QWidget *parent = nullptr);
    ~DebugInfoDialog() override;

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

    /// The panel of the current tab; nullptr when no page matches.
    QPlainTextEdit *GetActiveTextEditField() const;
    /// The panel of one channel.
    QPlainTextEdit *panel(int channel) const;

    /// Mirror of the setting "debug_info" (default on).
    static bool bGenerateDebugInfo;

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

private:
    void SetupUi();
    void RetranslateUi();
    /// Appends one entry (its trailing line break included) to a channel's panel.
    void AppendEntry(int channel, const QString &entry);
    /// The entry as a panel shows it: long entries cut with a marker.
    static QString ShownEntry(const QString &entry);
    static QString TimeStamp();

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

    bool m_paused = false;
    QFile m_sipLog;
};

extern DebugInfoDialog *g_pDebugInfoDialog;
