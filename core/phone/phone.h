#pragma once

// Qt
#include <QObject>
#include <QVariantMap>

/// The phone: every call of the user, the phone devices and the dial entry point.
class Phone final : public QObject
{
    Q_OBJECT

public:
    explicit Phone(QObject *parent = nullptr);
    ~Phone() override;

    /// Starts the phone in the configured phone mode. Called once per login.
    void Initialize();
    /// True while the own phone is in do-not-disturb.
    bool IsPhoneDND() const { return m_phoneDND; }
    /// Applies the caller-ID blocking state of the own extension.
    void updateCallerIDBlockStatus(const QVariantMap &status);

    int InitializeCount() const { return m_initializeCount; }
    QVariantMap CallerIDBlockStatus() const { return m_callerIDBlockStatus; }

private:
    bool m_phoneDND = false;
    int m_initializeCount = 0;
    QVariantMap m_callerIDBlockStatus;
};

extern Phone *gPhone;
