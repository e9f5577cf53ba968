#pragma once

#include "core/phone/callprompts.h"
#include "ui/qtavelodialog.h"

// Qt
#include <QString>
#include <QVariantList>

class QComboBox;
class QLabel;

/// The phone module window: the phone's status and default device, the
/// outbound caller-ID choice and the last call for redial. It is also the
/// windows' side of dialling (CallPrompts): the number-confirmation dialog
/// and the caller ID chosen here.
class PhoneDialog final : public QTaveloDialog, public CallPrompts
{
    Q_OBJECT

public:
    explicit PhoneDialog(QWidget *parent = nullptr);
    ~PhoneDialog() override;

    /// Refills the caller-ID choice with the account's caller-ID numbers.
    void UpdateCallerIDs(const QVariantList &numbers, bool keepSelection);
    /// Runs when the window is shown: clears the number field and focuses the call button.
    void onShowWindow();
    /// Rebuilds the access-code menu from the session's codes.
    void LoadAccessCodes();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QVariantList CallerIDs() const { return m_callerIDs; }
    /// The last call, for redial.
    QString LastCallNumber() const { return m_lastCallNumber; }
    QString LastCallName() const { return m_lastCallName; }

    // CallPrompts
    Confirmation ConfirmNumber(const QString &number) override;
    /// The data of the selected caller-ID entry; empty for the default caller ID.
    QString getCallerID() const override;

public slots:
    /// Shows the phone's default device.
    void updateDefaultDevice();
    /// Shows the phone's registration status on the status icon.
    void UpdatePhoneRegistrationStatus();
    /// Selects the first entry (the default caller ID).
    void resetCalleridUI();
    /// Shows the caller-ID blocking state.
    void updateBlockCallerIDStatus();
    /// Keeps the number and name as the last call (for redial).
    void SetLastCallInfo(const QString &number, const QString &name);

private:
    void OnCallerIdNumbersChanged(const QVariantList &numbers);

    QVariantList m_callerIDs;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_defaultDevice = nullptr;
    QComboBox *m_callerIDChoice = nullptr;
    QString m_lastCallNumber;
    QString m_lastCallName;
};

extern PhoneDialog *g_pPhoneDialog;
