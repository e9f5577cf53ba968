#include "core/tlstrust.h"

#include "core/log.h"
#include "core/settings.h"

// Qt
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
    return added;
}
