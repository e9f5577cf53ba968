/*
 * Collects trace lines from the program's components in bounded rings, one per channel, and
 * announces them by signal to whoever displays them. The free functions at the end look up the one
 * registered log and forward to its methods. A writer called on another thread queues itself to
 * the log's thread, so the pause flag, the setting mirror, the rings and the SIP file need no
 * locks as long as the remaining members are called there too. On that thread the writer applies
 * its gates and stores the entry through Append or KeepLine, which limit its length.
 */
#include "core/base/diagnosticlog.h"

#include "core/base/globals.h"
#include "core/base/privatefiles.h"
#include "core/base/settings.h"

// Qt
#include <QMetaObject>
#include <QThread>
#include <QDateTime>
#include <QTime>

// std
#include <atomic>
#include <ctime>

bool DiagnosticLog::generateDebugInfo = true;

namespace {

std::atomic<DiagnosticLog *> g_diagnosticLog{nullptr};

const char *const kDebugInfoKey = "debug_info";
const char *const kSipLogName = "/sip.log";

QString LevelWord(int level)
{
    switch (level) {
    case LogError: return QStringLiteral("Error");
    case LogWarning: return QStringLiteral("Warning");
    default: return QStringLiteral("Info");
    }
}

} // namespace

DiagnosticLog::DiagnosticLog(QObject *parent)
    : QObject(parent)
{
    generateDebugInfo = GetSettingsValue(QString::fromLatin1(kDebugInfoKey), true).toBool();
    UpdateLogFiles();
    // Registered last, so that other threads see the log only once the setting is read and the SIP
    // file has been dealt with.
    g_diagnosticLog.store(this);
}

DiagnosticLog::~DiagnosticLog()
{
    // Clears the registration only if it still names this log; a log created later keeps its
    // place.
    DiagnosticLog *self = this;
    g_diagnosticLog.compare_exchange_strong(self, nullptr);
}

DiagnosticLog *DiagnosticLog::instance()
{
    return g_diagnosticLog.load();
}

bool DiagnosticLog::OnOwnThread() const
{
    return QThread::currentThread() == thread();
}

QString DiagnosticLog::TimeStamp()
{
    // The local time is formatted once per second: reading it costs a time
    // zone look-up (and a file check) each time, far more than a line of the
    // proxy channel costs otherwise. The clock read to notice a new second is
    // the cheap one.
    thread_local qint64 second = -1;
    thread_local QString stamp;
    const qint64 now = qint64(std::time(nullptr));
    if (now != second) {
        second = now;
        stamp = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    }
    // Calls within the same second return strings that share one buffer, which LogQNProxyLine
    // relies on.
    return stamp;
}

QString DiagnosticLog::ShownEntry(const QString &entry)
{
    if (entry.size() <= kMaxEntryLength)
        return entry;
    // An entry of 70,000 UTF-16 units keeps 65,536 and ends in "... (4464 more characters)". If
    // the last kept unit is the first half of a surrogate pair, it is dropped as well, so that the
    // cut does not leave half a character; the marker then says 4465.
    int keep = kMaxEntryLength;
    if (entry.at(keep - 1).isHighSurrogate())
        --keep;
    return entry.left(keep) + QStringLiteral("... (%1 more characters)").arg(entry.size() - keep);
}

void DiagnosticLog::Append(int channel, const QString &text)
{
    Keep(channel, ShownEntry(text) + QLatin1Char('\n'));
}

QString DiagnosticLog::Formatted(const QString &prefix, const QString &text)
{
    // The entry ShownEntry(prefix + text) gives, built in one piece: a long
    // line (the directory) is not copied whole before it is cut.
    const int size = prefix.size() + text.size();
    // A prefix that fills the limit by itself would put the cut inside the prefix, so that case
    // takes the plain path. Past this check the index into text below is valid: with a prefix of
    // 10 units, the last kept unit is text.at(65525).
    if (size <= kMaxEntryLength || prefix.size() >= kMaxEntryLength)
        return ShownEntry(prefix + text) + QLatin1Char('\n');
    int keep = kMaxEntryLength;
    if (text.at(keep - 1 - prefix.size()).isHighSurrogate())
        --keep;
    return prefix + text.leftRef(keep - prefix.size())
           + QStringLiteral("... (%1 more characters)").arg(size - keep) + QLatin1Char('\n');
}

void DiagnosticLog::Append(int channel, const QString &prefix, const QString &text)
{
    Keep(channel, Formatted(prefix, text));
}

void DiagnosticLog::Keep(int channel, const QString &entry)
{
    // The channel is used as an index without a check, so callers must pass a valid one.
    Ring &ring = m_channels[channel];
    ring.entries.push_back({entry, QString(), QByteArray()});
    while (ring.entries.size() > size_t(kMaxEntries))
        ring.entries.pop_front();
    // The count keeps running when old entries drop out: after 503 additions the ring holds
    // numbers 4 to 503.
    ++ring.sequence;
    emit entryAdded(channel, entry, ring.sequence);
}

void DiagnosticLog::KeepLine(int channel, const QString &prefix, const QByteArray &line)
{
    Ring &ring = m_channels[channel];
    // A watcher needs the text at once through entryAdded, so it is made now. Otherwise the raw
    // bytes are stored, neither decoded nor announced, but still counted in the sequence.
    if (ring.watchers > 0) {
        Keep(channel, Formatted(prefix, QString::fromUtf8(line)));
        return;
    }
    ring.entries.push_back({QString(), prefix, line});
    while (ring.entries.size() > size_t(kMaxEntries))
        ring.entries.pop_front();
    ++ring.sequence;
}

const QString &DiagnosticLog::Entry::Text() const
{
    // Made at most once and then kept: the result of Formatted ends in a line break and so is
    // never null. Entries stored by Keep already have their text and skip this.
    if (text.isNull())
        text = Formatted(prefix, QString::fromUtf8(line));
    return text;
}

void DiagnosticLog::WatchChannel(int channel, bool watch)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    // A count rather than a flag lets several watchers overlap; a stop without a start leaves it
    // at 0.
    int &watchers = m_channels[channel].watchers;
    watchers = qMax(0, watchers + (watch ? 1 : -1));
}

void DiagnosticLog::LogGeneral(const QString &text, int level)
{
    if (!OnOwnThread()) {
        // Queued with this object as the context, so calls still pending when the log is destroyed
        // are dropped. The lambda holds its own copy of the text.
        QMetaObject::invokeMethod(this, [this, text, level] { LogGeneral(text, level); }, Qt::QueuedConnection);
        return;
    }
    // No gate applies here: neither the pause nor "debug_info" stops a General entry.
    Append(ChannelGeneral, QStringLiteral("%1 %2: %3").arg(TimeStamp(), LevelWord(level), text));
    Log(text, level);
}

void DiagnosticLog::LogQNProxy(const QString &text)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { LogQNProxy(text); }, Qt::QueuedConnection);
        return;
    }
    // The gates are read after the change of thread, so a queued line obeys the state at its
    // delivery, not at the call.
    if (m_paused || !generateDebugInfo)
        return;
    Append(ChannelQNProxy, TimeStamp() + QLatin1String(": "), text);
}

void DiagnosticLog::LogQNProxyLine(const QByteArray &line)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, line] { LogQNProxyLine(line); }, Qt::QueuedConnection);
        return;
    }
    if (m_paused || !generateDebugInfo)
        return;
    // The prefix is made once a second and shared by the entries of that second.
    thread_local QString stamp;
    thread_local QString prefix;
    const QString now = TimeStamp();
    // The same buffer means the same second. stamp keeps the old buffer alive, so a new one cannot
    // get its address and be mistaken for it.
    if (!now.isSharedWith(stamp)) {
        stamp = now;
        prefix = now + QLatin1String(": ");
    }
    KeepLine(ChannelQNProxy, prefix, line);
}

void DiagnosticLog::LogSIP(const QString &text)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { LogSIP(text); }, Qt::QueuedConnection);
        return;
    }
    if (!generateDebugInfo)
        return;
    if (!m_paused)
        Append(ChannelSIP, text);
    if (m_sipLog.isOpen()) {
        // Write errors are ignored; the channel is what the user reads.
        m_sipLog.write((text + QLatin1Char('\n')).toLatin1());
        // Flushed after each line, so that the text has left the process's own buffer should it
        // crash next.
        m_sipLog.flush();
    }
}

void DiagnosticLog::LogCRM(const QString &text, bool append)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text, append] { LogCRM(text, append); }, Qt::QueuedConnection);
        return;
    }
    if (m_paused || !generateDebugInfo)
        return;
    // Without append the new entry replaces the channel's content. This already runs on the log's
    // thread, so the clearing happens at once and the entry gets number 1.
    if (!append)
        ClearChannel(ChannelCRM);
    Append(ChannelCRM, TimeStamp() + QLatin1String(": ") + text);
}

void DiagnosticLog::LogXMPP(const QString &text)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { LogXMPP(text); }, Qt::QueuedConnection);
        return;
    }
    if (m_paused || !generateDebugInfo)
        return;
    Append(ChannelXMPP, TimeStamp() + QLatin1String(": ") + text);
}

void DiagnosticLog::LogPolycom(const QString &text)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { LogPolycom(text); }, Qt::QueuedConnection);
        return;
    }
    if (m_paused || !generateDebugInfo)
        return;
    Append(ChannelPolycom, TimeStamp() + QLatin1String(": ") + text);
}

void DiagnosticLog::LogHeadset(const QString &text, const QString &device)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text, device] { LogHeadset(text, device); }, Qt::QueuedConnection);
        return;
    }
    if (m_paused || !generateDebugInfo)
        return;
    // Gives, for example, "[Desk] 14:05:09: connected".
    Append(ChannelHeadsets,
           QLatin1Char('[') + device + QLatin1String("] ") + TimeStamp() + QLatin1String(": ") + text);
}

void DiagnosticLog::ClearXMPPChannel()
{
    ClearChannel(ChannelXMPP);
}

void DiagnosticLog::UpdateLogFiles()
{
    const bool on = GetSettingsValue(QString::fromLatin1(kDebugInfoKey), true).toBool();
    // Only a change of state acts here, so a repeated call does not truncate a file that is
    // already open.
    if (on && !m_sipLog.isOpen()) {
        // Without a data folder the name would point at the file-system root.
        if (g_AppSettingsFolderPath.isEmpty())
            return;
        m_sipLog.setFileName(g_AppSettingsFolderPath + QLatin1String(kSipLogName));
        if (EnsurePrivateFile(m_sipLog.fileName()))
            m_sipLog.open(QIODevice::WriteOnly | QIODevice::Truncate);
    } else if (!on && m_sipLog.isOpen()) {
        m_sipLog.close();
    }
}

void DiagnosticLog::OnLoginStarted()
{
    if (m_sipLog.isOpen())
        m_sipLog.resize(0);
    LogGeneral(QStringLiteral("======== Session started. Version: %1, Build: %2, Rev: %3 ========")
                   .arg(QString::fromLatin1(tavelo::kVersion), QString::number(BUILD_NUMBER),
                        QString::fromLatin1(tavelo::kRevision)),
               LogInfo);
    // The banner survives this, because General is not among the channels cleared.
    ClearSessionChannels();
}

void DiagnosticLog::ClearSessionChannels()
{
    for (int channel : {ChannelQNProxy, ChannelSIP, ChannelXMPP, ChannelScreenSharing, ChannelPolycom})
        ClearChannel(channel);
}

void DiagnosticLog::ClearChannel(int channel)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(this, [this, channel] { ClearChannel(channel); }, Qt::QueuedConnection);
        return;
    }
    m_channels[channel].entries.clear();
    m_channels[channel].sequence = 0;
    emit channelReset(channel);
}

QStringList DiagnosticLog::Entries(int channel) const
{
    QStringList entries;
    if (channel < 0 || channel >= ChannelCount)
        return entries;
    entries.reserve(int(m_channels[channel].entries.size()));
    // Reading makes the missing text of entries kept as bytes and stores it in them, even from
    // this const method, so the call belongs on the log's thread.
    for (const Entry &entry : m_channels[channel].entries)
        entries.append(entry.Text());
    return entries;
}

quint64 DiagnosticLog::Sequence(int channel) const
{
    return channel >= 0 && channel < ChannelCount ? m_channels[channel].sequence : 0;
}

// ---------------------------------------------------------------------------
// Writers for the engines

void LogGeneral(const QString &text, int level)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogGeneral(text, level);
    else
        Log(text, level);
}

void LogQNProxy(const QString &text)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogQNProxy(text);
}

void LogQNProxyLine(const QByteArray &line)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogQNProxyLine(line);
}

bool QNProxyTraceWanted()
{
    // Tests the same two gates as LogQNProxy, so that a caller can skip preparing a trace that
    // would be discarded.
    const DiagnosticLog *log = DiagnosticLog::instance();
    return log && !log->IsPaused() && DiagnosticLog::generateDebugInfo;
}

void LogSIP(const QString &text)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogSIP(text);
}

void LogCRM(const QString &text, bool append)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogCRM(text, append);
}

void LogXMPP(const QString &text)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogXMPP(text);
}

void LogPolycom(const QString &text)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogPolycom(text);
}

void LogHeadset(const QString &text, const QString &device)
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogHeadset(text, device);
}

void ClearCRMLogs()
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->ClearChannel(DiagnosticLog::ChannelCRM);
}

void ClearXMPPLogs()
{
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->ClearChannel(DiagnosticLog::ChannelXMPP);
}
