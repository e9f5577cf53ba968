#pragma once

// Qt
#include <QObject>
#include <QString>
#include <QTimer>

/// The daily usage report to the maker's counter service: a hash of the
/// installation id, the PBX and client versions, the system and the role.
/// The installation id is settled at construction; a 30-minute timer and the
/// end of every login send the report once it is due.
class ReportService final : public QObject
{
    Q_OBJECT

public:
    /// Where the installation id comes from on this system. Tests point them elsewhere.
    struct Sources {
        /// The board's UUID (readable by root only on most systems).
        QString productUuid = QStringLiteral("/sys/class/dmi/id/product_uuid");
        /// The system's machine id (32 hex digits), taken when the board's UUID is unreadable.
        QString machineId = QStringLiteral("/etc/machine-id");
        QString productSerial = QStringLiteral("/sys/class/dmi/id/product_serial");
        /// Folder of the id shared by all users ("tavelo.id"); used only when an
        /// administrator created it: the client never creates it.
        QString sharedFolder = QStringLiteral("/var/lib/tavelo");
    };

    /// Settles the installation id, stores "rsid" and starts the timer.
    explicit ReportService(QObject *parent = nullptr);
    ~ReportService() override;

    /// True when more than 82799 seconds have passed since the last report.
    bool HasReportExpired() const;
    /// Chooses the installation id and its type.
    void SetupUUID();
    /// kind 0: the board's UUID (only a valid one), kind 1: its serial number; empty when unknown.
    QString GetOSXIdentifier(int kind) const;
    /// The id of the shared file (true) or of the user's setting (false),
    /// created when missing; empty on failure.
    QString CreateUUID(bool shared);
    /// A UUID text, brackets allowed, neither all zeros nor all F.
    static bool IsValidUUID(const QString &text);

    QString InstallationId() const { return m_id; }
    QString InstallationIdType() const { return m_type; }
    QTimer &Timer() { return m_timer; }

    /// The counter service's address ("usage_counter_server" or the build's default)
    /// with the report path; empty when neither names a service.
    static QString ReportUrl();
    static const char *const kDefaultServer;
    /// The installation id that switches developer mode on: none in this build.
    static const char *const kDeveloperInstallationId;

    static Sources &IdSources();

public slots:
    /// Sends the usage report when it is due.
    void SendReport();

private:
    QString m_id;
    QString m_type;
    QTimer m_timer;
};

extern ReportService *g_pReportService;
