#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QVariantMap>

class Call;
class QNetworkAccessManager;
class QNetworkReply;

/// Client of the CRM web service that the PBX or the user configures: keeps
/// the configuration, logs in with a token request, queues every request
/// (customer download, customer search, call logs), attaches the session
/// token and logs in again when the service answers 401. Lives on the GUI
/// thread for the whole process; traces go to the CRM diagnostic channel.
///
/// The CRM password is kept in the keyring under "global/crm_password"
/// (the profile's under "<profile group>/crm_password"), never in the
/// settings store.
class CRM final : public QObject
{
    Q_OBJECT

public:
    /// Session state; every state but Disabled counts as active.
    enum State : int { Disabled = 0, LoggedOut = 1, LoggedIn = 2, LoginInProgress = 3 };

    /// One request to the service.
    struct Request final {
        /// What the request asks for; the wire form follows from it.
        enum Type : int {
            Token = 1,
            DownloadCustomers = 2,
            Search = 3,
            CreateCallLog = 4,
            UpdateCallLog = 5,
            CreateCallLogNow = 6,
        };

        explicit Request(int type = 0)
            : type(type)
        {
        }

        int type;
        QString phoneNumber;
        QString direction;
        QString queue;
        QString extraQuery;
        QString callId;
        QByteArray body;
        /// Already sent again after a new login (a second 401 drops it).
        bool repeated = false;
        /// The reply in flight; null until the request is sent.
        QNetworkReply *reply = nullptr;
    };

    /// The CRM customer found for a call.
    struct ContactInfo final {
        QString id;
        QString type;
        QString webpage;
        QString name;
        QString callLogId;
        QString callLogUrl;
        QString customerId;
        /// False until the record is filled.
        bool valid = false;
    };

    /// A call log that the service has created.
    struct CallLog final {
        QString id;
        QString url;
        QString customerId;
    };

    explicit CRM(QObject *parent = nullptr);
    ~CRM() override;

    /// Takes the PBX's CRM configuration (the "cmd_crm_config" reply); called
    /// before UpdateSession during a login.
    void LoadConfigFromServer(const QVariantMap &reply);
    bool IsActive() const { return m_state != Disabled; }
    State GetState() const { return m_state; }
    /// Base URL of the service in use (with its scheme, without a trailing "/").
    QString GetServerUrl() const { return m_serverUrl; }
    /// The CRM's name from the PBX configuration.
    QString GetCRMName() const { return m_crmName; }

    /// The effective logging flags (the PBX's, or the user's when
    /// "crm_server_log_options" is 0).
    bool LogsInbound() const { return m_logInbound; }
    bool LogsOutbound() const { return m_logOutbound; }
    bool LogsAnswered() const { return m_logAnswered; }
    bool LogsUnanswered() const { return m_logUnanswered; }
    bool UploadsRecordings() const { return m_uploadRecordings; }
    /// The PBX asks for a call log created together with the search.
    bool AutomaticCallLog() const { return m_serverAutomaticCallLog; }

    /// Searches the customer behind the call's number; the answer comes with searchFinished.
    void search(Call *call, bool createLog);
    /// Has the service create the call's log at once; the answer comes with callLogCreated.
    void createCallLog(Call *call, CRM::ContactInfo *info);
    /// Records a finished call that has CRM information, as the logging flags allow.
    void LogCall(Call *call);
    /// Opens a record URL of the service in the default browser (http and https only).
    void OpenContactRecord(QString url);

signals:
    /// The raw body of the customers reply.
    void contactSyncFinished(QByteArray data);
    /// The customer download failed or was dropped; the text says why.
    void contactSyncError(QString message);
    /// The customer found for the call whose uid is callid.
    void searchFinished(QString callid, CRM::ContactInfo ci);
    /// The call log created for the call whose uid is callid.
    void callLogCreated(QString callid, CRM::CallLog log);

public slots:
    /// Re-reads the settings and starts, keeps or ends the session.
    void UpdateSession();
    /// Starts a customer download (at most one at a time).
    void SyncContacts();
    /// Cancels the customer downloads queued or in flight.
    void StopSyncContacts();

private slots:
    void OnCRMReply(QNetworkReply *reply);
    void sslErrors(QNetworkReply *reply, QList<QSslError> errors);

private:
    void SetState(State state, const QString &message);
    void ProcessRequests();
    void SendRequest(Request &request);
    void Enqueue(Request request);
    void HandleReply(const Request &request, const QByteArray &body);
    /// The server URL the settings and the PBX give, normalised.
    QString ConfiguredServerUrl() const;

    bool m_logInbound = true;
    bool m_logOutbound = true;
    bool m_logAnswered = true;
    bool m_logUnanswered = true;
    bool m_uploadRecordings = false;
    QString m_crmName;
    QString m_serverUrl;
    QString m_username;
    QString m_password;
    State m_state = Disabled;
    QNetworkAccessManager *m_network;
    QList<Request> m_queue;
    Request m_loginRequest;
    QString m_token;
    QString m_apiUrl;
    bool m_serverLogInbound = true;
    bool m_serverLogOutbound = true;
    bool m_serverLogAnswered = true;
    bool m_serverLogUnanswered = true;
    bool m_serverUploadRecordings = false;
    bool m_serverAutomaticCallLog = false;
};

Q_DECLARE_METATYPE(CRM::ContactInfo)
Q_DECLARE_METATYPE(CRM::CallLog)

extern CRM *g_pCRM;
