#pragma once

#include "core/base/log.h"

// Qt
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

// std
#include <deque>


/// The process-wide sink of component traces: nine channels, each keeping its
/// last entries, with the gates of the setting "debug_info" and the pause of the
/// "Diagnostic Logs" window. General also goes to "tavelo.log", SIP also to
/// "sip.log" in the data folder. Works without any window: the window only
/// subscribes to entryAdded and channelReset and shows what the channels hold.
///
/// Every write can be called from any thread; calls from other threads are
/// queued to the thread of the log, so the channels change on one thread only.
class DiagnosticLog final : public QObject
{
    Q_OBJECT

public:
    /// Channels, in the window's tab order.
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

    /// Entries a channel keeps; the oldest go first.
    static constexpr int kMaxEntries = 500;
    /// Characters of one entry a channel keeps; the rest is replaced by a short marker.
    static constexpr int kMaxEntryLength = 64 * 1024;

    explicit DiagnosticLog(QObject *parent = nullptr);
    ~DiagnosticLog() override;

    /// The log of the process, or null before start-up made it.
    static DiagnosticLog *instance();

    /// Mirror of the setting "debug_info" (default on): channels other than General record only while it
    /// is set. Read on the thread of the log only (writes from other threads are queued first).
    static bool generateDebugInfo;

    /// The writers; formats and gates as the window shows them.
    Q_INVOKABLE void LogGeneral(const QString &text, int level);
    Q_INVOKABLE void LogQNProxy(const QString &text);
    /// A line of the proxy connection as its UTF-8 bytes, for a line the log
    /// may show as it is (the caller masked nothing in it). The same entry as
    /// LogQNProxy of its text; the text is made only when the entry is read
    /// (Entries, or a window watching the channel).
    Q_INVOKABLE void LogQNProxyLine(const QByteArray &line);
    Q_INVOKABLE void LogSIP(const QString &text);
    Q_INVOKABLE void LogCRM(const QString &text, bool append);
    Q_INVOKABLE void LogXMPP(const QString &text);
    Q_INVOKABLE void LogPolycom(const QString &text);
    Q_INVOKABLE void LogHeadset(const QString &text, const QString &device);

    /// Opens (and empties) or closes "sip.log" following the setting "debug_info".
    void UpdateLogFiles();
    /// Empties "sip.log", writes the session banner and clears the session channels.
    void OnLoginStarted();
    /// Empties the XMPP channel (the chat thread asks for it at each connection).
    void ClearXMPPChannel();
    /// Clears the QNProxy, SIP, XMPP, Screen sharing and Polycom channels.
    void ClearSessionChannels();
    /// Empties one channel.
    Q_INVOKABLE void ClearChannel(int channel);

    /// While paused, the channels other than General record nothing ("sip.log" still does).
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }
    bool IsSipLogOpen() const { return m_sipLog.isOpen(); }

    /// The entries a channel holds, oldest first, each with its trailing line break.
    QStringList Entries(int channel) const;
    /// A window shows the channel's entries as they come (or stops): while
    /// nobody watches a channel, entries whose text is made when read are
    /// kept without it and not announced (the window reads them with Entries
    /// when it shows the channel again).
    void WatchChannel(int channel, bool watch);
    /// Entries ever added to a channel since it was last emptied (the newest has this number).
    quint64 Sequence(int channel) const;
    /// The entry as a channel keeps it: long entries cut with a marker.
    static QString ShownEntry(const QString &entry);

signals:
    /// A channel got one entry (with its trailing line break); sequence as Sequence() now returns.
    void entryAdded(int channel, const QString &entry, quint64 sequence);
    /// A channel was emptied, or its entries replaced.
    void channelReset(int channel);

private:
    bool OnOwnThread() const;
    void Append(int channel, const QString &text);
    /// The same for prefix + text.
    void Append(int channel, const QString &prefix, const QString &text);
    /// Keeps an entry as it is and announces it.
    void Keep(int channel, const QString &entry);
    /// Keeps the entry of prefix + the bytes' text, made now only when the channel is watched.
    void KeepLine(int channel, const QString &prefix, const QByteArray &line);
    /// The entry ShownEntry(prefix + text) + line break.
    static QString Formatted(const QString &prefix, const QString &text);
    static QString TimeStamp();

    struct Entry {
        /// The entry; null until made for one kept as its line.
        mutable QString text;
        QString prefix;
        QByteArray line;
        const QString &Text() const;
    };
    struct Ring {
        std::deque<Entry> entries;
        quint64 sequence = 0;
        int watchers = 0;
    };
    Ring m_channels[ChannelCount];
    bool m_paused = false;
    QFile m_sipLog;
};

/// Writers for the engines: they reach the process's log, or only the log file
/// (General) when there is none.
void LogGeneral(const QString &text, int level = LogInfo);
void LogQNProxy(const QString &text);
/// See DiagnosticLog::LogQNProxyLine.
void LogQNProxyLine(const QByteArray &line);
/// Whether the QNProxy channel keeps what it is given now (a log exists, is
/// not paused, and "debug_info" is on). Call on the log's thread.
bool QNProxyTraceWanted();
void LogSIP(const QString &text);
void LogCRM(const QString &text, bool append);
void LogXMPP(const QString &text);
void LogPolycom(const QString &text);
void LogHeadset(const QString &text, const QString &device);
void ClearCRMLogs();
void ClearXMPPLogs();
