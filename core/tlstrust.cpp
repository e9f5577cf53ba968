#include "core/tlstrust.h"

#include "core/log.h"
#include "core/settings.h"

// Qt
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

namespace {

QList<QSslCertificate> loadCertificates(const QString &path)
{
    // A fixed path: wildcard characters in the name are not expanded.
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (certificates.isEmpty())
        Log(QStringLiteral("No CA certificate could be read from %1").arg(path), LogWarning);
    return certificates;
}

// What the trusted files were when they were last applied: their paths with
// size and modification time. Every connection start asks again; unchanged
// files are not read again, nor the system store scanned again.
QString describeFiles(const QStringList &paths)
{
    QStringList parts;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        parts << path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                     QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    return parts.join(QLatin1Char('\n'));
}

QString g_appliedFiles;
QList<QSslCertificate> g_appliedCertificates;

// Whether the default configuration still holds what was applied last (a
// caller may have replaced it since).
bool stillApplied()
{
    const QList<QSslCertificate> authorities = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate &certificate : qAsConst(g_appliedCertificates)) {
        if (!authorities.contains(certificate))
            return false;
    }
    return true;
}

} // namespace

int AddTrustedCertificatesFromSettings()
{
    QStringList paths;
    const QString fromEnvironment = qEnvironmentVariable("TAVELO_EXTRA_CA_FILE");
    if (!fromEnvironment.isEmpty())
        paths << fromEnvironment;
    const QString fromSettings = GetSettingsValue(QStringLiteral("extra_ca_certificates")).toString();
    if (!fromSettings.isEmpty() && !paths.contains(fromSettings))
        paths << fromSettings;
    if (paths.isEmpty())
        return 0;
    const QString files = describeFiles(paths);
    if (files == g_appliedFiles && stillApplied())
        return 0;

    QList<QSslCertificate> extra;
    for (const QString &path : qAsConst(paths))
        extra += loadCertificates(path);
    if (extra.isEmpty())
        return 0;

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Setting a CA list ends the on-demand loading of the system CAs, so the
    // list is the system CAs, what was already there, and the extra ones.
    QList<QSslCertificate> authorities = configuration.caCertificates();
    QSet<QSslCertificate> known(authorities.cbegin(), authorities.cend());
    for (const QSslCertificate &certificate : QSslConfiguration::systemCaCertificates()) {
        if (!known.contains(certificate)) {
            known.insert(certificate);
            authorities << certificate;
        }
    }
    int added = 0;
    for (const QSslCertificate &certificate : qAsConst(extra)) {
        if (certificate.isNull() || known.contains(certificate))
            continue;
        known.insert(certificate);
        authorities << certificate;
        ++added;
    }
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    g_appliedFiles = files;
    g_appliedCertificates = extra;
    return added;
}
