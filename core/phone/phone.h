#pragma once

// Qt
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Call;
class DevCall;

/// The phone: every call of the user, the phone devices and the dial entry point.
class Phone final : public QObject
{
    Q_OBJECT

public:
    explicit Phone(QObject *parent = nullptr);
    ~Phone() override;

    /// Starts the phone in the configured phone mode. Called once per login.
    void Initialize();
    /// Log-out: stops the phone devices and destroys every call.
    void Uninitialize();
    /// True while the own phone is in do-not-disturb.
    bool IsPhoneDND() const { return m_phoneDND; }
    /// Applies the caller-ID blocking state of the own extension.
    void updateCallerIDBlockStatus(const QVariantMap &status);
    /// True when the extension is the user name of one of the phone's own accounts.
    bool IsOurAccount(const QString &extension) const;
    /// Rebuilds the phone-registration status text.
    void UpdatePhoneRegistrationStatus(const QString &text);
    /// Decides again which phone devices are enabled and registers the accounts.
    void SetPhoneMode();
    /// The dial entry point: the number on the device (-1 the default device).
    QString PlaceCall(const QString &number, int device, bool confirm, bool video, bool flag3, bool browser);
    int RegistrationStatusCount() const { return m_registrationStatusCount; }
    int PhoneModeCount() const { return m_phoneModeCount; }
    /// The numbers PlaceCall was asked to dial, in order.
    QStringList PlacedCalls() const { return m_placedCalls; }

    /// The calls by call id.
    const QMap<QString, Call *> &callMap() const { return m_callMap; }
    /// The calls in the order they were made.
    const QList<Call *> &callList() const { return m_callOrder; }
    /// The call with this id, or null.
    Call *FindCall(const QString &uid) const { return m_callMap.value(uid, nullptr); }
    /// True when the number is one of the own user's callback numbers.
    bool IsCallbackNumber(const QString &number) const { return m_callbackNumbers.contains(number); }
    /// Replaces the callback-number map (number -> device index 20 and up), as the phone-mode set-up builds it.
    void SetCallbackNumbers(const QMap<QString, int> &numbers) { m_callbackNumbers = numbers; }
    /// Ends a call: announces callFinished, removes and deletes it; emits callsTerminated when none is left.
    void destroyCall(const QString &uid);

    int InitializeCount() const { return m_initializeCount; }
    QVariantMap CallerIDBlockStatus() const { return m_callerIDBlockStatus; }

public slots:
    /// Offers a new leg to the calls or makes a new call around it.
    void newDevCall(DevCall *leg);
    /// The call that owns the leg re-reads its state.
    void updateDevCall(DevCall *leg);
    /// Detaches a dying leg; a call left without PBX and softphone leg is destroyed.
    void removeDevCall(DevCall *leg);

signals:
    void newCallStarted(Call *call);
    void callFinished(Call *call);
    void callsTerminated();

private:
    bool m_phoneDND = false;
    int m_initializeCount = 0;
    QVariantMap m_callerIDBlockStatus;
    int m_registrationStatusCount = 0;
    int m_phoneModeCount = 0;
    QStringList m_placedCalls;
    QMap<QString, Call *> m_callMap;
    QList<Call *> m_callOrder;
    QMap<QString, int> m_callbackNumbers;
};

extern Phone *gPhone;
