/*
 * Gives the installation a lasting id and posts a usage report to the counter service at
 * intervals. Construction settles the id through SetupUUID, stores it in the "rsid" setting and
 * starts a timer that calls SendReport. SendReport checks the "rsinfo" setting for the time and
 * hash of the last report, builds the new one and writes both back. The settings therefore carry
 * the state from one run to the next.
 */
#include "core/base/reportservice.h"

#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUuid>

// POSIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReportService *g_pReportService = nullptr;

const char *const ReportService::kDefaultServer = TAVELO_USAGE_COUNTER_SERVER;
const char *const ReportService::kDeveloperInstallationId = "";

namespace {

// At most 4096 bytes are read. A missing or unreadable file gives an empty text, which the callers
// take as "no id from here".
QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(4096)).trimmed();
}

/// 32 hex digits as 8-4-4-4-12; other texts unchanged.
QString asUuid(const QString &text)
{
    // Only the length is checked; IsValidUUID judges the digits afterwards. For example,
    // 0123456789abcdef0123456789abcdef becomes 01234567-89ab-cdef-0123-456789abcdef.
    if (text.size() != 32)
        return text;
    return text.mid(0, 8) + QLatin1Char('-') + text.mid(8, 4) + QLatin1Char('-') + text.mid(12, 4) +
           QLatin1Char('-') + text.mid(16, 4) + QLatin1Char('-') + text.mid(20, 12);
}

quint64 now()
{
    return static_cast<quint64>(QDateTime::currentSecsSinceEpoch());
}

} // namespace

// Returns a modifiable reference to one shared instance. Replaced paths must be set before a
// ReportService is constructed, because its constructor already reads them.
ReportService::Sources &ReportService::IdSources()
{
    static Sources sources;
    return sources;
}

ReportService::ReportService(QObject *parent)
    : QObject(parent)
{
    g_pReportService = this;
    SetupUUID();
    Log(QStringLiteral("Using rsid values: %1, %2").arg(m_id, m_type), LogInfo);
    // Stored so that the next start finds the same id in SetupUUID. If no source gave an id, both
    // entries are empty, and the next start rejects them and searches again.
    QVariantMap rsid;
    rsid.insert(QStringLiteral("id"), m_id);
    rsid.insert(QStringLiteral("type"), m_type);
    SetSettingsValue(QStringLiteral("rsid"), rsid);
    // An empty developer id matches no installation.
    const QString developerId = QString::fromLatin1(kDeveloperInstallationId);
    if (!developerId.isEmpty() && m_id == developerId)
        g_bDeveloperMode = true;
    // The timer ticks every 30 minutes, but HasReportExpired decides whether a tick really sends.
    // The constructor itself sends nothing.
    m_timer.setInterval(1800000);
    connect(&m_timer, &QTimer::timeout, this, &ReportService::SendReport);
    m_timer.start();
}

ReportService::~ReportService() = default;

QString ReportService::ReportUrl()
{
    QString server =
        GetSettingsValue(QStringLiteral("usage_counter_server"), QString::fromLatin1(kDefaultServer)).toString();
    // One trailing slash is dropped because the path below starts with its own. A server of just
    // "/" becomes empty and so counts as none.
    if (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    if (server.isEmpty())
        return {};
    return server + QStringLiteral("/counter/v2/tavelo.json");
}

bool ReportService::IsValidUUID(const QString &text)
{
    QString uuid = text;
    // QUuid::toString() puts braces around the id, making 38 characters; without them it has the
    // 36 that are checked next.
    uuid.remove(QRegularExpression(QStringLiteral("[{}()]")));
    if (uuid.size() != 36)
        return false;
    // The pattern has no end anchor; the length check above is what rules out trailing characters.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"),
        QRegularExpression::CaseInsensitiveOption);
    if (!pattern.match(uuid).hasMatch())
        return false;
    // These two have the right form but identify no particular machine.
    return uuid.compare(QLatin1String("00000000-0000-0000-0000-000000000000"), Qt::CaseInsensitive) != 0 &&
           uuid.compare(QLatin1String("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), Qt::CaseInsensitive) != 0;
}

// Kind 0 tries the board's UUID and then the machine id, both checked for form. Kind 1 returns the
// serial number unchecked, whatever its format. Any other kind gives an empty text.
QString ReportService::GetOSXIdentifier(int kind) const
{
    const Sources &sources = IdSources();
    if (kind == 0) {
        const QString board = readSmallFile(sources.productUuid);
        if (IsValidUUID(board))
            return board;
        const QString machine = asUuid(readSmallFile(sources.machineId));
        return IsValidUUID(machine) ? machine : QString();
    }
    if (kind == 1)
        return readSmallFile(sources.productSerial);
    return {};
}

// Finds or creates a random id: for shared in a file in the shared folder, otherwise in the user's
// own settings. An empty result means that this source cannot provide one, and SetupUUID moves on
// to the next.
QString ReportService::CreateUUID(bool shared)
{
    if (!shared) {
        const QString stored = GetSettingsValue(QStringLiteral("lu_rsid"), QString()).toString();
        if (!stored.isEmpty())
            return stored;
        const QString uuid = QUuid::createUuid().toString();
        if (!IsValidUUID(uuid))
            return {};
        SetSettingsValue(QStringLiteral("lu_rsid"), uuid);
        return uuid;
    }

    // The shared folder is an administrator's: the client never creates it,
    // so no folder writable by everyone appears. The file is opened without
    // following a link, and only a plain file is used.
    const QString folder = IdSources().sharedFolder;
    if (folder.isEmpty() || !QDir(folder).exists())
        return {};
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/tavelo.id"));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool writable = fd >= 0;
    // A user who may not write the file can still read the id that another account put there.
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    QFile file;
    // From here the QFile closes the descriptor, so the returns below need no close of their own.
    if (!file.open(fd, writable ? QIODevice::ReadWrite : QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QByteArray content = file.read(4096);
    // Anything from a NUL byte on and all line breaks are dropped, so an id followed by a newline
    // is still recognised.
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    QString text = QString::fromLatin1(content);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (IsValidUUID(text))
        return text;
    // A file just created is empty and arrives here too. Reading has moved the position, so the
    // file is emptied and rewound before the new id is written; a read-only file with unusable
    // content yields no id.
    if (!writable || !file.resize(0) || !file.seek(0))
        return {};
    const QByteArray uuid = QUuid::createUuid().toString().toLatin1();
    if (file.write(uuid) != uuid.size())
        return {};
    return QString::fromLatin1(uuid);
}

// A stored id with its type always wins, so the id stays the same even if the hardware sources
// later answer differently. Only without one are the sources asked, and if none answers, both
// members stay empty.
void ReportService::SetupUUID()
{
    Log(QStringLiteral("Setup rsid..."), LogInfo);
    m_id.clear();
    m_type.clear();
    Log(QStringLiteral("Checking previous rsid."), LogInfo);
    const QVariantMap previous = GetSettingsValue(QStringLiteral("rsid")).toMap();
    if (previous.size() < 2) {
        Log(QStringLiteral("No previous rsid."), LogInfo);
    } else {
        const QString id = previous.value(QStringLiteral("id")).toString();
        const QString type = previous.value(QStringLiteral("type")).toString();
        if (!id.isEmpty() && !type.isEmpty()) {
            Log(QStringLiteral("Using previous rsid: %1, %2").arg(id, type), LogInfo);
            m_id = id;
            m_type = type;
            return;
        }
        Log(QStringLiteral("Previous rsid is invalid."), LogError);
    }
    // The order matters: the first source with a non-empty answer is used. The machine's own
    // identifiers come first, then the id shared by its users, and the per-user id is the last
    // resort.
    const std::pair<const char *, std::function<QString()>> sources[] = {
        {"motherboard", [this] { return GetOSXIdentifier(0); }},
        {"osx_serial", [this] { return GetOSXIdentifier(1); }},
        {"tavelo_system", [this] { return CreateUUID(true); }},
        {"tavelo_user", [this] { return CreateUUID(false); }},
    };
    for (const auto &[type, source] : sources) {
        const QString id = source();
        if (!id.isEmpty()) {
            m_id = id;
            m_type = QString::fromLatin1(type);
            return;
        }
    }
}

bool ReportService::HasReportExpired() const
{
    const quint64 last = GetSettingsValue(QStringLiteral("rsinfo")).toMap().value(QStringLiteral("timestamp"), 0).toULongLong();
    // Due after 82800 seconds, which is 23 hours. With no stored timestamp the difference is the
    // whole time since 1970, so a report is due. If the clock was set back, the unsigned
    // difference wraps to a large number: 10 seconds back gives 4294967286, again due.
    return static_cast<quint32>(now() - last) > 82799;
}

void ReportService::SendReport()
{
    // Without a counter service (none built in, none set) nothing is due.
    if (!HasReportExpired() || ReportUrl().isEmpty())
        return;
    QVariantMap previous = GetSettingsValue(QStringLiteral("rsinfo")).toMap();
    const QString previousHash = previous.value(QStringLiteral("hash")).toString();
    // The report carries a hash of the id, not the id itself.
    QString hash = m_id.isEmpty() ? QString() : QString::fromLatin1(SHA1Hash(m_id));
    bool error = false;
    // Without an id now, the hash of the last report stands in, and the "error" entry marks the
    // report as such.
    if (hash.isEmpty() && !previousHash.isEmpty()) {
        hash = previousHash;
        error = true;
    }

    QVariantMap report;
    report.insert(QStringLiteral("hash"), hash);
    report.insert(QStringLiteral("quarnex_version"), g_PbxInfo.pbxVersion);
    report.insert(QStringLiteral("qnproxy_api"), g_PbxInfo.apiVersion);
    report.insert(QStringLiteral("edition"), gEdition);
    report.insert(QStringLiteral("platform"), 1);
    report.insert(QStringLiteral("os"), GetOSVersionName());
    report.insert(QStringLiteral("version"), QString::fromLatin1(tavelo::kVersion));
    report.insert(QStringLiteral("build"), QString::number(BUILD_NUMBER));
    report.insert(QStringLiteral("commit"), QString::fromLatin1(tavelo::kRevision));
    report.insert(QStringLiteral("brand"), 4);
    report.insert(QStringLiteral("alg"), m_type);
    report.insert(QStringLiteral("arch"), 64);
    if (!g_PbxInfo.tenant.isEmpty())
        report.insert(QStringLiteral("tenant"), g_PbxInfo.tenant.toInt());
    // Tells the service that the hash has changed: with "aa" stored and "bb" now, "old" is "aa". A
    // first report has no stored hash, and the fallback above makes both equal, so neither sends
    // it.
    if (previous.contains(QStringLiteral("hash")) && previousHash.compare(hash, Qt::CaseInsensitive) != 0)
        report.insert(QStringLiteral("old"), previousHash);
    if (error)
        report.insert(QStringLiteral("error"), 1);

    if (g_pNetworkAccessManager) {
        QNetworkRequest request{QUrl(ReportUrl())};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = g_pNetworkAccessManager->post(request, json_serialize(report));
        // The reply's outcome is not examined; the connection only frees the reply once it has
        // finished.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    // Recorded without waiting for the reply, so a failed post is not repeated until the next
    // report is due. The map read above is updated rather than rebuilt, which keeps its other
    // entries.
    previous.insert(QStringLiteral("timestamp"), now());
    previous.insert(QStringLiteral("quarnex_version"), g_PbxInfo.pbxVersion);
    previous.insert(QStringLiteral("api_version"), g_PbxInfo.apiVersion);
    previous.insert(QStringLiteral("hash"), hash);
    SetSettingsValue(QStringLiteral("rsinfo"), previous);
}
