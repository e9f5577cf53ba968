#pragma once

// Qt
#include <QWebEnginePage>

class QSslCertificate;
class QUrl;
class QWebEngineProfile;

/// The page of every embedded web view. It keeps the pages' own links
/// inside the view and sends web links to the user's browser: a clicked
/// http or https link in the main frame opens externally and the page stays;
/// links to any other scheme but "qrc" are refused. A certificate error is
/// overridden only for a chain that the program's own TLS verification
/// accepts for the host (with the extra trusted authorities of tlstrust.h).
/// The portal mode lets a full web application navigate freely.
class QTaveloWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    /// What the page does with a navigation request.
    enum class Navigation { Accept, OpenExternally, Refuse };

    explicit QTaveloWebPage(QObject *parent = nullptr);
    /// A page in the given profile (tests use an off-the-record one).
    QTaveloWebPage(QWebEngineProfile *profile, QObject *parent);
    ~QTaveloWebPage() override;

    /// Turns the portal mode on; it stays on.
    void SetPortalMode() { m_portal = true; }
    bool IsPortalMode() const { return m_portal; }

    /// The navigation policy for an address, navigation type and frame.
    static Navigation Decide(const QUrl &url, NavigationType type, bool isMainFrame, bool portal);
    /// True for the schemes the desktop may open from a page: http and https.
    static bool IsExternalScheme(const QUrl &url);
    /// Whether the program's TLS verification (system and extra authorities) accepts the chain for the host.
    static bool IsTrustedByProgram(const QList<QSslCertificate> &chain, const QString &host);

protected:
    bool certificateError(const QWebEngineCertificateError &error) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    bool m_portal = false;
};
