/*
 * Sets the service addresses from one base string, taken from the environment or else from the
 * build; they are empty until init() has run.
 */
#include "core/base/kvt.h"

#include "core/base/diagnosticlog.h"

// Qt
#include <QByteArray>

const char *const KVT::kDefaultServer = TAVELO_RELEASE_SERVER;

QString KVT::KVTServer;
QString KVT::UpdaterUrl;
QString KVT::BrandingUrl;
QString KVT::FeedbackUrl;

void KVT::init()
{
    const QString fromEnvironment = QString::fromLocal8Bit(qgetenv("TAVELO_KVT_SERVER"));
    if (!fromEnvironment.isEmpty()) {
        KVTServer = fromEnvironment;
        LogGeneral(QStringLiteral("Using KVT located on %1").arg(KVTServer), LogInfo);
    } else {
        KVTServer = QString::fromLatin1(kDefaultServer);
    }
    // One trailing slash goes, so that a base of "host/" gives "host/update" and not
    // "host//update"; a base of "/" alone ends up empty.
    if (KVTServer.endsWith(QLatin1Char('/')))
        KVTServer.chop(1);
    if (KVTServer.isEmpty()) {
        UpdaterUrl.clear();
        BrandingUrl.clear();
        FeedbackUrl.clear();
        return;
    }
    UpdaterUrl = KVTServer + QStringLiteral("/update");
    BrandingUrl = KVTServer + QStringLiteral("/branding");
    FeedbackUrl = KVTServer + QStringLiteral("/feedbackurl");
}
