#pragma once

#include "core/base/heaptrim.h"
#include "core/qnproxy/asyncrequesttable.h"
#include "core/qnproxy/mobilenumberindex.h"
#include "core/qnproxy/parkinglot.h"
#include "core/qnproxy/pendingcommands.h"
#include "core/qnproxy/qnclient.h"

// Qt
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

// std
#include <functional>
#include <map>
#include <memory>
#include <vector>

class Agent;
class AstCall;
class AstConf;
class DirectoryLine;
struct DirectoryEntry;
class ChatHistory;
class JabberClient;
class QNetworkAccessManager;
class QNetworkReply;
class QNDestination;
class QNProxyClient;
class User;

/// The PBX session: the main proxy connection, the configuration and the
/// directory the PBX sends after login, command sending, the dispatch of
/// received lines, and the chat thread.
class Server final : public QObject
{
    Q_OBJECT

public:
    /// Client features the PBX can switch off for the user's role.
    enum Feature : int {
        FeatureChat = 1,
        FeatureAccessCodes = 2,
        FeaturePhoneDND = 3,
        FeatureVoicemail = 4,
        FeatureAgentPause = 5,
        FeatureSelfCare = 6,
        FeatureQoS = 7,
        FeatureDirectory = 8,
    };

    /// Enhanced services of the account.
    enum EnhancedService : int {
        EnhancedServiceCallerID = 1,
    };

    /// Which processor handles a PBX event.
    enum QNPEventClass : int {
        EventClassSession = 0,
        EventClassCallCenter = 1,
        EventClassSMS = 2,
    };

    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    /// Starts a login on the main proxy connection; the outcome arrives as a
    /// state change or a failure of that connection.
    void Connect(const QString &host, const QString &email, const QString &password, const QString &sipProxy);
    /// Ends the session: DND off, call-centre clean-up, proxy and chat disconnect, directory freed.
    void Disconnect();
    /// Sets the own phone's do-not-disturb state on the PBX.
    void SetDND(bool dnd, bool synchronous);
    /// Empties the directory.
    void FreeResources();
    /// The last step of a login: the main window shows the contacts page and the phone starts.
    void OnLoginFinished();
    /// What gives the login's free heap back once the login has settled.
    const HeapTrim &heapTrim() const { return m_heapTrim; }

    /// Sends a request asynchronously; a request for the softphone ("device" 0)
    /// gets the softphone's "device_id". True when the line was written. A
    /// call-control command (qnpapi::shouldDisplayErrorMessageUI) waits for
    /// its reply: a refusal is announced with it (commandRefused).
    bool SendCommand(QVariantMap &request);
    /// Sends a request and blocks for its reply at most timeoutSeconds.
    /// The requests whose answer brings a whole document (voicemail, fax).
    static bool IsFileRequest(const QString &action);
    QVariantMap SendSyncCommand(QVariantMap &request, int timeoutSeconds);
    /// The same as SendSyncCommand, for the windows that ask the PBX directly.
    QVariantMap SendSyncCommandUI(QVariantMap &request, int timeoutSeconds);
    /// Sends the configuration request (first load after login, or a reload).
    void GetQuarnexConfiguration(bool reload);
    /// Applies the collected configuration replies.
    void LoadQuarnexConfiguration(bool reload);
    /// The configuration request GetQuarnexConfiguration sends.
    QVariantMap BuildConfigurationRequest(bool reload) const;

    /// Handles one line received on the main connection (what the dataReceived slot does).
    void DispatchLine(const QByteArray &line);
    /// The same for a line given as text (sent as its UTF-8 bytes).
    void DispatchLine(const QString &line);

    /// Directory and account queries.
    User *FindUser(const QString &extension) const;
    User *FindTaveloUser() const;
    QString GetTaveloUserName() const;
    QString GetName(const QString &extension) const;
    /// Display name of an extension for chat texts and chat notices.
    QString GetChatName(const QString &extension) const;
    QList<User *> GetUsers() const;
    QList<User *> GetUsersSortedByName() const;
    static bool compareUsersByName(User *first, User *second);
    QStringList GetDepartments() const { return m_departments; }
    QStringList GetMyDepartments() const { return m_myDepartments; }
    bool IsDepartment(const QString &name) const;
    /// The extensions of the department's members who are online in chat,
    /// the own user excepted, in directory order; otherMembers tells whether
    /// the department has members besides the user at all.
    QStringList GetOnlineDepartmentMembers(const QString &department, bool *otherMembers) const;
    QList<AstConf *> GetConferences(bool withDynamic) const;
    AstConf *findAstConfByNumber(const QString &number) const;
    AstConf *findAstConfByUid(const QString &id) const;
    AstCall *FindCall(const QString &callId) const;
    /// Every PBX call channel the session holds (no particular order).
    QList<AstCall *> GetCalls() const;
    bool IsAsteriskStateLoaded() const { return m_realTimeStateLoaded; }
    bool IsOurUser(const QString &extension) const { return extension == m_extension; }
    /// The logged-in extension; with withTenant the tenant code in front of it.
    QString GetUsername(bool withTenant) const;
    bool IsTenantMode() const { return !m_tenantCode.isEmpty(); }
    QString GetTenantCode() const { return m_tenantCode; }
    /// The extension without the tenant-code prefix.
    QString GetTenantExtension(const QString &extension) const;
    QString GetServer() const { return m_serverHost; }
    QString GetLoginEmail() const { return m_loginEmail; }
    QString GetLoginPassword() const { return m_loginPassword; }
    QString GetSecret() const { return m_secret; }
    QString GetSIPProxy() const;
    double GetQNProxyProtocolVersion() const;
    /// The roles the PBX grants the account.
    QList<int> GetAvailableEditions() const;
    /// Whether the PBX lists this system feature.
    bool HasFeature(const QString &name) const { return m_systemFeatures.contains(name); }
    bool isEnhancedServiceEnabled(EnhancedService service) const { return m_enhancedServices.contains(service); }
    /// Whether the PBX switched this client feature off for the user's role.
    bool isFeatureDisabled(Feature feature) const { return m_disabledFeatures.contains(feature); }
    /// Local address of the main connection's socket.
    QString GetLocalIP() const;
    bool IsParkingExt(const QString &number) const;
    QString GetParkingExt(const QString &slot) const;
    User *findUserByPhoneNumber(const QString &number) const;
    QString GetCompanyName() const { return m_companyName; }
    /// An access code or SIP setting by its configuration field name ("cmd_voicemail", "sip_port", ...).
    QString GetAccessCode(const QString &field) const { return m_accessCodes.value(field); }
    bool IsSipTls() const { return m_sipTls; }
    QVariantMap GetFaxCallerIDs() const { return m_faxCallerIds; }
    QVariantList GetCallerIDNumbers() const { return m_callerIdNumbers; }

    /// The own chat status the contacts page shows; stored and announced (ownChatStatusChanged).
    void SetOwnChatStatus(int presence, const QString &text);
    int GetOwnChatPresence() const { return m_ownChatPresence; }
    QString GetOwnChatStatusText() const { return m_ownChatStatusText; }
    /// Announces a change of one user's record made outside the session (a local mark).
    void NotifyUserChanged(const QString &extension) { emit userChanged(extension); }
    /// The oldest fax time the fax history asks for: 0 without the PBX's fax report or with no filter.
    static uint FaxFilterTimestamp();

    /// The account's PIN from the login reply.
    void SetPin(const QString &pin) { m_pin = pin; }
    QString GetPin() const { return m_pin; }

    /// Commands on behalf of other windows.
    void cancelAsyncRequest(const QString &id);
    void transferCall(const QString &callId, const QString &number, bool self);
    void transferNative(const QString &uniqueId, const QString &number);
    void hangupCall(const QString &callId);
    /// Derives and stores the SIP proxy address the softphone registers through.
    void formatSIPUri(bool tls);
    /// A silent HTTP GET.
    void SendHTTPRequest(const QString &url);

    /// The chat thread object the session owns.
    JabberClient *jabberClient() const { return m_jabberClient; }
    /// The one-to-one chat history the session's chat engine writes.
    ChatHistory *chatHistory() const { return m_chatHistory; }
    /// The main proxy connection.
    QNClient *GetQNClient() const { return m_qnClient; }

    /// Time-out of the first configuration load (150000 ms unless changed).
    void SetConfigurationTimeout(int ms) { m_configTimeoutMs = ms; }
    /// Lets DispatchLine take lines while the main connection is down (tests without a PBX).
    void SetTreatLinkAsConnected(bool on) { m_treatLinkAsConnected = on; }
    /// Events handed to the session's own processor so far.
    int ProcessedEventCount() const { return m_processedEventCount; }

    // Status events, chat link, queries and commands
    /// True when the chat thread does not run; withError then tells whether the chat was lost with an error.
    bool IsJabberDisconnected(bool *withError = nullptr) const;
    /// Shows the sign-in notice of one user, subject to the rate limit and the settings.
    void ShowLoginNotification(const QString &extension);
    /// The sign-in notice rate limit: true while fewer than 3 notices lie within 3 s of now.
    bool shouldDisplayLoginNotification();
    /// Offers one pending callback once its user is available.
    void CheckForCallbacks(User *changed);
    /// The asynchronous requests by id, each with its last status event.
    QMap<QString, QVariantMap> GetAsyncRequests() const { return m_asyncRequests.Entries(); }
    /// The clock the session reads for time stamps and time limits (tests give their own).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime CurrentDateTime() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    /// Length of one second of the reload delay in ms (1000 unless changed).
    void SetReloadSecondLength(int ms) { m_reloadSecondMs = ms; }
    /// Interval of the chat reconnect timer in ms (60000 unless changed).
    void SetChatReconnectInterval(int ms) { m_jabberReconnectTimer.setInterval(ms); }
    bool IsChatReconnecting() const { return m_jabberReconnectTimer.isActive(); }
    /// Reconnect ticks since the last chat loss or connection.
    int ChatReconnectAttempts() const { return m_jabberReconnectTimer.property("counter").toInt(); }
    bool IsAsyncCleanupRunning() const { return m_asyncReqCleanupTimer.isActive(); }
    /// Most asynchronous requests kept at once (AsyncRequestTable::kDefaultLimit unless changed).
    void SetAsyncRequestLimit(int limit) { m_asyncRequests.SetLimit(limit); }
    /// Redirects a silent HTTP request follows at most.
    static constexpr int kMaxSilentRedirects = 10;

    // Directory (users, configuration, destinations)
    /// The destination whose number is exactly this one, or null.
    QNDestination *FindDestination(const QString &number) const;
    /// Name and translated kind ("User", "Queue", "IVR", "Conference") of a destination; false when unknown.
    bool getDestinationInfo(const QString &number, QString &name, QString &type) const;
    /// The destination number of the DID range that holds the number (written with as many digits), or empty.
    QString FindDIDDestination(const QString &number) const;
    /// Display name of a number; kind 0 user, 1 conference room, 2 dynamic conference, 3 anything else.
    QString FindDestinationName(const QString &number, int *kind) const;
    /// The other client of the same account with this connection id, or null.
    QNProxyClient *FindQNProxyClient(const QString &uid) const;
    /// The other clients of the same account.
    QList<QNProxyClient *> GetQNProxyClients() const;
    /// The parking lots, the "Default" lot first.
    QList<ParkingLot> GetParkingLots() const { return m_parkingLots; }
    /// The PBX's "sip_config" map.
    QVariantMap GetSIPConfig() const { return m_sipConfig; }
    /// The chat domain ("jabberid").
    QString GetJabberDomain() const { return m_jabberDomain; }
    /// IVR names by IVR number.
    QMap<QString, QString> GetIVRs() const { return m_ivrs; }
    /// Destination numbers by DID range key ("first-last").
    QVariantMap GetDIDs() const { return m_dids; }
    /// Enters a prepared mobile number in the mobile-number index (replacing an earlier owner).
    void AddMobileNumber(const QString &number, User *user);
    /// Takes a number out of the mobile-number index while it still belongs to this user.
    void RemoveMobileNumber(const QString &number, const User *user);
    /// The extension a prepared mobile number belongs to, or empty.
    QString GetMobileNumberExtension(const QString &number) const;
    int GetMobileNumberCount() const { return m_mobileNumbers.Size(); }

public slots:
    void jabberPrivacyListReceived(const QStringList &addresses);
    void GetFaxList();
    void GetOutboundFaxList();

signals:
    // The log-in and the session.
    /// A log-in was started (the session's per-login state is reset).
    void loginStarted();
    /// Progress of a log-in, in the words the login page shows ("Loading configuration from server...").
    void connectionStatusChanged(const QString &text);
    /// A log-in failed; updateRequired is set when the PBX asks for a newer client.
    void loginFailed(const QString &reason, bool updateRequired);
    /// The session ended by itself (lost connection, failed log-in, configuration time-out): log out.
    void logOutRequired();
    /// Another client of the same account asked this one to log out.
    void loggedOutRemotely(const QString &message);
    /// The PBX accepted a new login password (forced change during the log-in).
    void loginPasswordChanged(const QString &password);
    /// The log-in is complete: the directory is loaded and the contacts page may show.
    void loginFinished();
    /// The user agreed to install the browser add-ons.
    void browserAddonsRequested();
    /// Bring the application to the front (before a question about a pending callback).
    void showApplicationRequested();
    /// A desktop notice (tray message or notification), shown for msecs.
    void notificationRequested(const QString &title, const QString &text, const QString &extension, int msecs,
                               QSystemTrayIcon::MessageIcon icon);
    /// The PBX refused one of the user's call-control commands with this
    /// message: the request as it was sent (only its "action" when the
    /// command is no longer known), for the window where it was given.
    void commandRefused(const QVariantMap &request, const QString &message);

    // The directory.
    /// The directory was loaded (first load after login, or a reload).
    void directoryLoaded(bool reload);
    /// The departments arrived with the configuration.
    void departmentsLoaded();
    /// The conference rooms or a conference's participants changed.
    void conferencesChanged();
    /// The access codes and SIP settings of the PBX were loaded.
    void accessCodesLoaded();
    /// One user's state changed: extension state, chat presence, phone DND or a local mark.
    void userChanged(const QString &extension);
    /// What a user shows elsewhere changed (added, online or offline, avatar reset).
    void userAppearanceChanged(const QString &extension);
    /// A user left the directory (sent before the record is freed).
    void userRemoved(const QString &extension);
    /// Many users changed at once (chat presences reset, block list, roster complete).
    void usersChanged();
    /// A user's avatar file changed on the PBX and must be downloaded.
    void avatarChanged(const QString &extension);
    /// The own chat status as the contacts page shows it (5 to 8 offline, with the text when one is given).
    void ownChatStatusChanged(int presence, const QString &text);
    /// The own phone's DND state changed.
    void ownPhoneDndChanged();
    /// The chat connection came up or went down.
    void chatLinkChanged();

    // PBX calls, parking and other events.
    /// A PBX call channel was added, changed or is about to be removed (supervisor views).
    void pbxCallAdded(AstCall *call);
    void pbxCallUpdated(AstCall *call);
    void pbxCallRemoved(AstCall *call);
    /// The call or the status of a call-centre agent changed (supervisor views).
    void agentCallChanged(Agent *agent);
    void agentStatusChanged(Agent *agent);
    /// A call was parked or picked up from a parking slot.
    void callParked(const QVariantMap &parkedCall);
    void callUnparked(const QVariantMap &unparkedCall);
    /// The parking slots changed.
    void parkingsChanged();
    /// The voicemail counts; live is set for a PBX event (a message arrived meanwhile).
    void voicemailCountChanged(int newCount, int oldCount, bool live);
    /// A fax arrived for the user.
    void faxReceived();
    /// The caller-ID numbers the user may send.
    void callerIdNumbersChanged(const QVariantList &numbers);
    /// An asynchronous call request failed; numberDialed is what the request dialled.
    void callRequestFailed(const QString &numberDialed);
    /// A remote DTMF digit for a call (typed into the focused application while remote input is on).
    void remoteDtmfReceived(const QString &callUid, const QString &digit);

    void voicemailReceived(QString file, QString folder, QByteArray b64Data, int success, QString message);
    void faxListReceived(QVariantList faxes);
    void outboundFaxListReceived(QVariantList faxes);
    void faxFileReceived(QVariantMap &data);
    void contactVCardReceived(QString ext, QString contactData);
    void nudgeReceived(QString ext);
    void addToConfStatusChange(QVariantMap json);
    void setDefaultAvatar();

private slots:
    void connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                QString description, int error);
    void connectionFailed(QString reason, int error);
    void onLoginPbxConfigTimeout();
    void onReloadTimer();
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void dataReceived(const QByteArray &line);
    void jabberConnected();
    void jabberDisconnected(QString error, bool reconnect);
    void jabberRosterPresenceCompleted();
    void jabberSelfPresenceChanged(int presence);
    void jabberPresenceChanged(QString extension, QString resource, int presence, QString status);
    void onJabberReconnectTimer();
    void onNetworkRequestFinished(QNetworkReply *reply);
    void onAsyncReqCleanupTimer();

private:
    /// The session's own event processor.
    void processEvent(const QVariantMap &event, const QString &name);
    /// An extension's new state ("extension_hint"): the user, its callback and its rows.
    void ApplyExtensionHint(const QString &extension, int hint);
    void DispatchReply(const QVariantMap &reply);
    /// Whether a reply belongs to the configuration request being collected.
    bool BelongsToCollection(const QString &action) const;
    void SetConfigurationDefaults();
    void FillEventClasses();
    void StopChatThread();

    /// Loads the directory's users; returns their extensions (the keys of the directory).
    QStringList LoadExtensions(const QJsonArray &extensions, const QJsonObject &hints, bool reload);
    /// The same for the reply read from its line, its records made already
    /// when they were started (DirectoryLine::StartRecords).
    QStringList LoadExtensions(DirectoryLine &directory, const QJsonObject &hints, bool reload);
    /// Takes the completed entries into the directory.
    QStringList LoadEntries(std::vector<DirectoryEntry> &entries, bool reload);
    void LoadMeetme(QVariantMap &reply);
    void LoadIVRs(QVariantMap &reply);
    void LoadDIDs(QVariantMap &reply);
    void LoadAccessCodesAndConfig(QVariantMap &reply);
    void LoadQNProxyClients(const QVariantList &clients);
    void loadRealTimeInfo(const QJsonObject &reply);

    // Directory (users, configuration, destinations)
    /// Rebuilds the destination table from the users, rooms, queues and IVRs.
    void RebuildDestinations();
    /// Frees the users, the other clients and the destinations; empties the
    /// mobile-number index and the callback list.
    void FreeDirectory();
    /// Destinations by number; owned.
    QHash<QString, QNDestination *> m_destinations;
    /// Other clients of the same account by connection id; owned.
    QMap<QString, QNProxyClient *> m_qnProxyClients;

    // Calls and conferences (call and conference events, snapshot)
    /// Handles the call and conference events; false when name is not one of them.
    bool processCallEvent(const QVariantMap &event, const QString &name);
    /// Builds a channel record from a call map, registers it (or updates the known one) and returns it.
    AstCall *createAstCall(const QVariantMap &event, bool refreshAgentsView);
    /// Creates a dynamic conference or gives a room its conference id; null for an unknown room.
    AstConf *createAstConf(const QVariantMap &event);
    /// Deletes the PBX calls and the conferences (rooms and dynamic); with
    /// detach the calls first leave their agents and the trunk call lists.
    void FreeCallsAndConferences(bool detach);
    /// PBX calls by PBX call id ("uid"); owned.
    QHash<QString, AstCall *> m_calls;
    /// Static conference rooms by room number; owned.
    QMap<QString, AstConf *> m_conferences;
    /// Dynamic conferences by conference id; owned.
    QMap<QString, AstConf *> m_dynamicConferences;

    // Status events, chat link, queries and commands
    /// A silent GET that has already followed `redirects` redirects.
    void SendHTTPRequest(const QString &url, int redirects);
    std::function<QDateTime()> m_clock;
    int m_reloadSecondMs = 1000;

    QNClient *m_qnClient = nullptr;
    JabberClient *m_jabberClient = nullptr;
    ChatHistory *m_chatHistory = nullptr;
    QNetworkAccessManager *m_networkManager = nullptr;

    // Session strings.
    QString m_serverHost;
    QString m_loginEmail;
    QString m_loginPassword;
    QString m_extension;
    QString m_secret;
    QString m_tenantCode;
    QString m_pin;
    QString m_jabberDomain;
    QString m_sipProxy;
    QString m_sipProxyTyped;
    QString m_sipProxyUri;
    QString m_companyName;

    // Configuration values.
    QMap<QString, QString> m_accessCodes;
    bool m_sipTls = false;
    QVariantMap m_sipConfig;
    QSet<Feature> m_disabledFeatures;
    QList<EnhancedService> m_enhancedServices;
    QStringList m_systemFeatures;
    QVariantMap m_faxCallerIds;
    QVariantList m_callerIdNumbers;

    // Directory.
    QHash<QString, User *> m_users;
    AsyncRequestTable m_asyncRequests;
    /// The call-control commands sent and not yet answered.
    PendingCommands m_pendingCommands;
    /// Refusals are desktop notices at most once in this time.
    static constexpr qint64 kRefusalNoticeGapMs = 2000;
    /// Since the last refusal's desktop notice.
    QElapsedTimer m_refusalNoticeClock;
    QMap<QString, QString> m_ivrs;
    QVariantMap m_dids;
    MobileNumberIndex m_mobileNumbers;
    QList<ParkingLot> m_parkingLots;
    QStringList m_departments;
    QStringList m_myDepartments;

    int m_ownChatPresence = 5;
    QString m_ownChatStatusText;

    // Flags.
    bool m_loginWaitsForChat = false;
    bool m_jabberConnected = false;
    bool m_jabberLostWithError = false;
    bool m_realTimeStateLoaded = false;
    bool m_collectingConfig = false;
    /// The configuration being collected is the first load's.
    bool m_collectingFirstLoad = false;
    bool m_logoutInProgress = false;

    QHash<QString, QNPEventClass> m_eventClasses;
    /// The replies collected for the configuration request, as parsed.
    QList<QJsonObject> m_collectedReplies;
    /// The collected directory replies read from their lines, by their place
    /// in m_collectedReplies (which holds their other members).
    std::map<int, std::unique_ptr<DirectoryLine>> m_readDirectories;
    /// Sub-request actions of the configuration request last sent.
    QStringList m_pendingConfigActions;
    QList<QDateTime> m_signInNotices;

    QTimer m_configTimeoutTimer;
    QTimer m_reloadTimer;
    QTimer m_asyncReqCleanupTimer;
    QTimer m_jabberReconnectTimer;
    HeapTrim m_heapTrim;
    int m_configTimeoutMs = 150000;

    bool m_treatLinkAsConnected = false;
    int m_processedEventCount = 0;
};

/// Types a key into the application that has the keyboard focus (remote DTMF).
void processKeyEvent(const QString &key);

extern Server *g_pServer;

Q_DECLARE_METATYPE(QSystemTrayIcon::MessageIcon)
