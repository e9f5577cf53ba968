#include "ui/common/qtavelowebpage.h"

#include "core/base/desktoplauncher.h"
#include "core/base/log.h"
#include "core/base/tlstrust.h"
#include "ui/common/webenginegraphics.h"
#include "ui/common/webview.h"

// Qt
#include <QSslCertificate>
#include <QSslError>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>

QTaveloWebPage::QTaveloWebPage(QObject *parent)
    // The engine's graphics context exists before the page starts the engine.
    : QWebEnginePage((WebEngineGraphics::Ensure(), parent))
{
}

QTaveloWebPage::QTaveloWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage((WebEngineGraphics::Ensure(), profile), parent)
{
}

QTaveloWebPage::~QTaveloWebPage() = default;

bool QTaveloWebPage::IsExternalScheme(const QUrl &url)
{
    return WebView::IsExternalScheme(url);
}

QTaveloWebPage::Navigation QTaveloWebPage::Decide(const QUrl &url, NavigationType type, bool isMainFrame,
                                                  bool portal)
{
    if (portal)
        return Navigation::Accept;
    if (type != NavigationTypeLinkClicked)
        return Navigation::Accept;
    // Links inside the program's own pages.
    if (url.scheme() == QLatin1String("qrc"))
        return Navigation::Accept;
    if (IsExternalScheme(url))
        return isMainFrame ? Navigation::OpenExternally : Navigation::Accept;
    // file:, javascript:, mailto: and custom schemes could start local
    // programs or reach local files: a click on them does nothing.
    return Navigation::Refuse;
}

bool QTaveloWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    switch (Decide(url, type, isMainFrame, m_portal)) {
    case Navigation::Accept:
        return true;
    case Navigation::OpenExternally:
        DesktopLauncher::instance()->OpenUrl(url);
        return false;
    case Navigation::Refuse:
        Log(QStringLiteral("Web page: refused a link with the scheme \"%1\".").arg(url.scheme()), LogWarning);
        return false;
    }
    return false;
}

bool QTaveloWebPage::IsTrustedByProgram(const QList<QSslCertificate> &chain, const QString &host)
{
    if (chain.isEmpty() || host.isEmpty())
        return false;
    // The trust anchors are looked up in the program's CA list, so a
    // self-signed root at the end of the chain is left to that look-up.
    QList<QSslCertificate> presented = chain;
    while (presented.size() > 1 && presented.last().isSelfSigned())
        presented.removeLast();
    AddTrustedCertificatesFromSettings();
    return QSslCertificate::verify(presented, host).isEmpty();
}

bool QTaveloWebPage::certificateError(const QWebEngineCertificateError &error)
{
    // The web engine keeps a trust store of its own and does not know the
    // certificate authorities the program was told to trust besides the
    // system's (tlstrust.h). A chain that the program's own verification
    // accepts for the page's host is accepted; every other error stands.
    if (error.error() == QWebEngineCertificateError::CertificateAuthorityInvalid && error.isOverridable() &&
        IsTrustedByProgram(error.certificateChain(), error.url().host()))
        return true;
    Log(QStringLiteral("Web page: certificate error for %1: %2")
            .arg(error.url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), error.errorDescription()),
        LogWarning);
    return false;
}
