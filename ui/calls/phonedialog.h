#pragma once

#include "core/phone/callprompts.h"
#include "ui/common/qtavelodialog.h"

// Qt
#include <QPointer>
#include <QString>
#include <QVariantList>

class KeypadWidget;
class PhoneNumberConfirmationDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QTaveloLabel;

/// The phone module window: a number field with a keypad and a call
/// button, the registration status, the default outgoing device and its
/// menu, phone DND, the auto-close lock, the outbound caller-ID choice, the
/// hide-caller-ID icon and the access-code menu. Every call placed here goes
/// through `Phone::PlaceCall`. It is also the windows' side of dialling
/// (CallPrompts): the number-confirmation dialog and the chosen caller ID.
class PhoneDialog final : public QTaveloDialog, public CallPrompts
{
    Q_OBJECT

public:
    explicit PhoneDialog(QWidget *parent = nullptr);
    ~PhoneDialog() override;

    /// Rebuilds the caller-ID list from the PBX's list (objects of one member:
    /// number to label); forgetMissing drops a saved caller ID the list lacks.
    void UpdateCallerIDs(const QVariantList &numbers, bool forgetMissing);
    /// Runs when the window is shown: clears the number field and focuses the call button.
    void onShowWindow();
    /// Rebuilds the access-code menu from the session's codes.
    void LoadAccessCodes();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();
    /// Places a call from the window (hides it first when auto-close is on).
    void Call(const QString &number);
    /// Dials the last number again; returns the last name.
    QString Redial();
    /// The phone DND label.
    void UpdatePhoneDNDStatus(bool on);
    /// A drop's first item: a user is dialled, a contact by its one number or through
    /// the number chooser; anything else is ignored. True when the drop was taken.
    bool DropItems(const QMimeData *mime);
    /// The phone window shows no missed-call count.
    void UpdateMissedCalls(int count);

    QVariantList CallerIDs() const { return m_callerIDs; }
    /// The last call, for redial.
    QString LastCallNumber() const { return m_lastCallNumber; }
    QString LastCallName() const { return m_lastCallName; }
    QMenu *AccessCodeMenu() const { return m_accessCodeMenu; }
    QMenu *DeviceMenu() const { return m_deviceMenu; }

    // CallPrompts
    /// Runs the number-confirmation dialog. While one is open already (a
    /// burst of links), that one shows the new number and is brought to the
    /// front, and this request is answered at once as not accepted: the one
    /// dialog dials the latest number.
    Confirmation ConfirmNumber(const QString &number) override;
    /// The data of the current caller-ID entry; empty for the default caller ID.
    QString getCallerID() const override;

public slots:
    void OnCallClicked();
    void OnPhoneStatusClicked();
    void OnKeypadClicked(QString text);
    void OnAccessCodeClicked();
    void OnAudioDevicesClicked();
    void OnSetPhoneDND();
    void onCallerIdChange(int index);
    void onDeviceChanged();
    void onDeviceMenuClicked();
    void onSettingsClicked();
    void onBlockCallerIDClicked();
    void onBlockCallerIDMenuClicked();
    void onLockWindowClicked();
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// The number-confirmation dialog open now.
    QPointer<PhoneNumberConfirmationDialog> m_confirmation;
    void OnCallerIdNumbersChanged(const QVariantList &numbers);
    void OnOwnPhoneDndChanged();
    void BuildForm();
    void RetranslateForm();
    void ShowLockState();
    void HideWindow();
    /// Fills the last call from the newest outgoing recent call while it is empty.
    void FillLastCallFromRecents();
    void PopupBelow(QMenu *menu, QWidget *label);

    QVariantList m_callerIDs;
    QMenu *m_deviceMenu = nullptr;
    QMenu *m_accessCodeMenu = nullptr;
    QString m_lastCallNumber;
    QString m_lastCallName;

    // Form.
    QWidget *widgetTop = nullptr;
    QTaveloLabel *lblLockWindow = nullptr;
    QLabel *label = nullptr;
    QTaveloLabel *lblBlockCallerID = nullptr;
    QTaveloLabel *lblPhoneStatus = nullptr;
    QTaveloLabel *lblAudio = nullptr;
    QTaveloLabel *lblAttachDialog = nullptr;
    QWidget *widgetCallerID = nullptr;
    QComboBox *cboCallerID = nullptr;
    QLineEdit *txtNumber = nullptr;
    KeypadWidget *keypad = nullptr;
    QTaveloLabel *lblCall = nullptr;
    QWidget *widget_4 = nullptr;
    QTaveloLabel *lblAccessCodes = nullptr;
    QTaveloLabel *lblDND = nullptr;
    QTaveloLabel *lblDevice = nullptr;
};

extern PhoneDialog *g_pPhoneDialog;
