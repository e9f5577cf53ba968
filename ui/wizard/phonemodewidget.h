#pragma once

// Qt
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTaveloLabel;

/// The one editor of a login's phone mode: softphone, desk phone controlled
/// through the PBX, the optional full Polycom integration with the phone's
/// address, the default device, and the account's mobile numbers as the PBX
/// keeps them. It has no buttons of its own: its hosts (the profile wizard,
/// the phones and login-options dialogs, the profile dialog) load, validate
/// and save it.
///
/// The phone keys live in one settings group: "softphone_enabled",
/// "deskphone_enabled", "polycom_enabled" (0/1), "polycom_ip" and, only where
/// the host shows the default-device links, "phone_default_account" (0
/// softphone, 1 desk phone).
class PhoneModeWidget final : public QWidget
{
    Q_OBJECT

public:
    /// The editor of the number column: digits only (phonemodewidgetdelegate.h).
    class TreeItemDelegate;

    enum PhoneMode : int {
        ModeNone = 0,
        ModeSoftphone = 1,
        ModeDeskphone = 2,
    };

    /// The most mobile numbers shown; a longer list from the PBX shows its first ones.
    static constexpr int kMaxMobilePhones = 100;
    /// The group string that names the root of the settings store (empty, not null).
    static QString RootGroup() { return QString(QLatin1String("")); }

    explicit PhoneModeWidget(QWidget *parent = nullptr);
    ~PhoneModeWidget() override;

    /// Fills the controls from the group's phone keys: a null string stands
    /// for a new profile (the defaults, nothing read); an empty string is the
    /// root of the settings store; any other string a settings group.
    void LoadSettings(const QString &group);
    /// Whether a choice of no phone at all is asked about (the wizard and
    /// the Phones window) or taken as it is (the login options).
    enum class NoPhone { Ask, Accept };
    /// Checks the choices. With an error string the Polycom and mobile-list
    /// messages go into it instead of a box; the question when no phone is
    /// chosen is always a box. True when the host may save.
    bool ValidateSettings(QString *error = nullptr, NoPhone noPhone = NoPhone::Ask);
    /// Writes the phone keys into the group (the root when empty); nothing
    /// before LoadSettings has run. Does not validate.
    void SaveSettings(const QString &group);

    bool IsSoftphoneEnabled() const;
    bool IsDeskphoneEnabled() const;

    /// Shows the PBX's mobile list, entries {number: label}, for editing.
    void SetMobilePhones(const QList<QVariant> &phones);
    /// The edited list (rows with a number and a label, in order); changed
    /// tells whether it differs from the list last given to SetMobilePhones.
    QList<QVariant> GetMobilePhones(bool &changed) const;

    /// Shows the default-device links, and saves the default device.
    void displayDefaultDeviceLabels(bool show);

signals:
    /// The editor changed its size (the Polycom panel opened or closed).
    void sizeChanged();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onCheckedMode(bool checked);
    void onSettingsClicked();
    void onDefaultClicked();
    void onPolycomChecked(bool checked);
    void onConfigurePolycomClicked();
    void onMobileActionClicked();
    void updateMobileButtons();
    void onTabChanged(int index);

private:
    void SetupUi();
    void RetranslateUi();
    void ShowSettings(bool show, int mode);
    void EnableSettings(int mode, bool enabled);
    void UpdateDefaultFields();
    void UpdateDefaultLink(QTaveloLabel *link, bool isDefault, bool enabled);
    void UpdatePolycomFields();
    bool IsPolycomActive() const;
    void DisconnectModeSignals();
    void AppendMobileRow(const QString &number, const QString &label);

    QTabWidget *tabWidget = nullptr;
    QWidget *tabOffice = nullptr;
    QWidget *tabMobile = nullptr;
    QGroupBox *groupBoxDeskphone = nullptr;
    QLabel *lblDeskphoneImage = nullptr;
    QCheckBox *chkDeskphone = nullptr;
    QTaveloLabel *lblDefaultDeskphone = nullptr;
    QLabel *label_8 = nullptr;
    QTaveloLabel *lblDeskphoneSettings = nullptr;
    QWidget *widgetPolycom = nullptr;
    QCheckBox *chkPolycom = nullptr;
    QLabel *label = nullptr;
    QLineEdit *txtIP = nullptr;
    QPushButton *BtnConfigure = nullptr;
    QLabel *lblPolycomNote = nullptr;
    QGroupBox *groupBoxSoftphone = nullptr;
    QLabel *lblSoftphoneImage = nullptr;
    QCheckBox *chkSoftphone = nullptr;
    QTaveloLabel *lblDefaultSoftphone = nullptr;
    QLabel *label_6 = nullptr;
    QTaveloLabel *lblSoftphoneSettings = nullptr;
    QLabel *lblMobile = nullptr;
    QLabel *label_2 = nullptr;
    QWidget *widgetMobile = nullptr;
    QTreeWidget *treeMobile = nullptr;
    QToolButton *btnAddMobile = nullptr;
    QToolButton *btnRemoveMobile = nullptr;
    QToolButton *btnUpMobile = nullptr;
    QToolButton *btnDownMobile = nullptr;

    /// 0 softphone, 1 desk phone; meaningful after LoadSettings.
    int m_defaultDevice = 1;
    bool m_loaded = false;
    QList<QVariant> m_loadedMobiles;
};
