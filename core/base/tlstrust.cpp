#include "core/base/tlstrust.h"

#include "core/base/log.h"
#include "core/base/settings.h"

// Qt
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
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
// size and modification time. A connection start asks again (at most once a
// second for the same paths); unchanged files are not read again.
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
// The paths whose files were last looked at, what they were then, and when:
// a request soon after another with the same paths does not look at the
// files again.
QStringList g_checkedPaths;
QString g_checkedFiles;
QElapsedTimer g_checked;
constexpr qint64 kRecheckAfterMs = 1000;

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
    // Many requests at once (the avatars' bursts) do not look at the files
    // again and again.
    if (paths != g_checkedPaths || !g_checked.isValid() || g_checked.elapsed() >= kRecheckAfterMs) {
        g_checkedPaths = paths;
        g_checkedFiles = describeFiles(paths);
        g_checked.start();
    }
    const QString files = g_checkedFiles;
    if (files == g_appliedFiles && stillApplied())
        return 0;

    QList<QSslCertificate> extra;
    for (const QString &path : qAsConst(paths))
        extra += loadCertificates(path);
    if (extra.isEmpty())
        return 0;

    // The system's authorities are looked up by the TLS library when a peer
    // is verified, from the hashed certificate folders, without reading the
    // whole store. Adding to the default authorities keeps that look-up;
    // setting a list (QSslConfiguration::setCaCertificates or
    // addCaCertificates on a copy) would end it and need every system
    // certificate read and parsed into the list.
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    int added = 0;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    for (const QSslCertificate &certificate : qAsConst(extra)) {
        if (certificate.isNull() || before.contains(certificate))
            continue;
        QSslSocket::addDefaultCaCertificate(certificate);
        ++added;
    }
    QT_WARNING_POP
    g_appliedFiles = files;
    g_appliedCertificates = extra;
    return added;
}

