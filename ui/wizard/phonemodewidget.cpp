/*
 * Builds the phone mode editor, moves its state between the controls and a settings group, and
 * edits the list of mobile numbers. LoadSettings sets the controls with their handlers
 * disconnected and then connects them, so later clicks run through small slots that keep the
 * Polycom panel and the default-device links in step with the check boxes. The chosen default
 * lives in m_defaultDevice and the rest of the choices live in the controls themselves;
 * SaveSettings reads both. The mobile list has its own path: SetMobilePhones fills and unlocks it,
 * GetMobilePhones reads it back and compares it with m_loadedMobiles. A host runs LoadSettings
 * before SaveSettings, and ValidateSettings before either result is used.
 */
#include "ui/wizard/phonemodewidget.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/common/qtavelolabel.h"
#include "ui/wizard/phonemodewidgetdelegate.h"
#include "ui/wizard/polycomsetup.h"

// Qt
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Name of a dynamic property on lblDefaultDeskphone that serves as a flag:
// displayDefaultDeviceLabels sets it, and SaveSettings writes the default device only while it is
// 1.
const char *const kSaveDefaultDevice = "save_default_device";
const char *const kDefaultLinkStyle = "color: blue; font-size: 11px;";
const char *const kDisabledLinkStyle = "color: gray; font-size: 11px;";

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// Any non-zero number counts as on. A stored text that is no number converts to 0 and so reads as
// off, not as the default.
bool readFlag(const QString &key, int defaultValue, const QString &group)
{
    return GetSettingsValue(key, defaultValue, group).toInt() != 0;
}

QLabel *pictureLabel(const QString &resource, QWidget *parent)
{
    auto *picture = new QLabel(parent);
    picture->setFixedSize(60, 60);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(resource));
    picture->setAlignment(Qt::AlignTop);
    return picture;
}

QToolButton *listButton(const char *name, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

PhoneModeWidget::PhoneModeWidget(QWidget *parent)
    : QWidget(parent)
{
    // Creates every control the lines below touch, so it has to come first.
    SetupUi();
    lblDefaultDeskphone->setProperty(kSaveDefaultDevice, 0);
    lblDefaultDeskphone->hide();
    lblDefaultSoftphone->hide();
    widgetPolycom->hide();
    widgetMobile->hide();
    // The list stays locked until SetMobilePhones supplies one. ValidateSettings relies on this
    // state to tell whether there is a list to check.
    widgetMobile->setEnabled(false);
    treeMobile->clear();
    // A view does not take ownership of a delegate, so the tree is also its parent and deletes it.
    treeMobile->setItemDelegateForColumn(0, new TreeItemDelegate(treeMobile));
    connect(lblDeskphoneSettings, &QTaveloLabel::clicked, this, &PhoneModeWidget::onSettingsClicked);
    connect(lblSoftphoneSettings, &QTaveloLabel::clicked, this, &PhoneModeWidget::onSettingsClicked);
    connect(BtnConfigure, &QPushButton::clicked, this, &PhoneModeWidget::onConfigurePolycomClicked);
    connect(treeMobile, &QTreeWidget::itemSelectionChanged, this, &PhoneModeWidget::updateMobileButtons);
    for (QToolButton *button : {btnAddMobile, btnRemoveMobile, btnUpMobile, btnDownMobile})
        connect(button, &QToolButton::clicked, this, &PhoneModeWidget::onMobileActionClicked);
    lblSoftphoneSettings->hide();
    tabWidget->setCurrentIndex(0);
    // Connected after the index is set, so the constructor itself does not run onTabChanged.
    connect(tabWidget, &QTabWidget::currentChanged, this, &PhoneModeWidget::onTabChanged);
    updateMobileButtons();
}

PhoneModeWidget::~PhoneModeWidget() = default;

// Creates the controls without their visible texts; RetranslateUi supplies those, both here and
// after a language change. The object names are fixed strings that do not change with the
// language.
void PhoneModeWidget::SetupUi()
{
    setObjectName(QStringLiteral("PhoneModeWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabWidget);

    // "Office": the desk phone, its Polycom panel and the softphone.
    tabOffice = new QWidget(tabWidget);
    tabOffice->setObjectName(QStringLiteral("tabOffice"));
    auto *office = new QVBoxLayout(tabOffice);

    groupBoxDeskphone = new QGroupBox(tabOffice);
    groupBoxDeskphone->setObjectName(QStringLiteral("groupBoxDeskphone"));
    auto *desk = new QGridLayout(groupBoxDeskphone);
    lblDeskphoneImage = pictureLabel(QStringLiteral(":/images3/deskphone.png"), groupBoxDeskphone);
    lblDeskphoneImage->setObjectName(QStringLiteral("lblDeskphoneImage"));
    chkDeskphone = new QCheckBox(groupBoxDeskphone);
    chkDeskphone->setObjectName(QStringLiteral("chkDeskphone"));
    chkDeskphone->setChecked(true);
    lblDefaultDeskphone = new QTaveloLabel(groupBoxDeskphone);
    lblDefaultDeskphone->setObjectName(QStringLiteral("lblDefaultDeskphone"));
    lblDefaultDeskphone->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblDefaultDeskphone->setCursor(Qt::PointingHandCursor);
    label_8 = new QLabel(groupBoxDeskphone);
    label_8->setObjectName(QStringLiteral("label_8"));
    label_8->setWordWrap(true);
    label_8->setStyleSheet(QStringLiteral("font-size: 11px;"));
    lblDeskphoneSettings = new QTaveloLabel(groupBoxDeskphone);
    lblDeskphoneSettings->setObjectName(QStringLiteral("lblDeskphoneSettings"));
    lblDeskphoneSettings->setCursor(Qt::PointingHandCursor);
    widgetPolycom = new QWidget(groupBoxDeskphone);
    widgetPolycom->setObjectName(QStringLiteral("widgetPolycom"));
    auto *polycom = new QGridLayout(widgetPolycom);
    polycom->setContentsMargins(0, 0, 0, 0);
    chkPolycom = new QCheckBox(widgetPolycom);
    chkPolycom->setObjectName(QStringLiteral("chkPolycom"));
    label = new QLabel(widgetPolycom);
    label->setObjectName(QStringLiteral("label"));
    txtIP = new QLineEdit(widgetPolycom);
    txtIP->setObjectName(QStringLiteral("txtIP"));
    BtnConfigure = new QPushButton(widgetPolycom);
    BtnConfigure->setObjectName(QStringLiteral("BtnConfigure"));
    lblPolycomNote = new QLabel(widgetPolycom);
    lblPolycomNote->setObjectName(QStringLiteral("lblPolycomNote"));
    lblPolycomNote->setWordWrap(true);
    lblPolycomNote->setStyleSheet(QStringLiteral("color: red; font-size: 10px;"));
    polycom->addWidget(chkPolycom, 0, 0, 1, 3);
    polycom->addWidget(label, 1, 0);
    polycom->addWidget(txtIP, 1, 1);
    polycom->addWidget(BtnConfigure, 1, 2);
    polycom->addWidget(lblPolycomNote, 2, 0, 1, 3);
    // The picture spans rows 0 to 2 of column 0, beside the check box, the description and the
    // settings link. The Polycom panel sits in row 3 below them and takes no room while hidden.
    desk->addWidget(lblDeskphoneImage, 0, 0, 3, 1, Qt::AlignTop);
    desk->addWidget(chkDeskphone, 0, 1);
    desk->addWidget(lblDefaultDeskphone, 0, 2, Qt::AlignRight);
    desk->addWidget(label_8, 1, 1, 1, 2);
    desk->addWidget(lblDeskphoneSettings, 2, 1, 1, 2);
    desk->addWidget(widgetPolycom, 3, 1, 1, 2);
    desk->setColumnStretch(1, 1);
    office->addWidget(groupBoxDeskphone);

    groupBoxSoftphone = new QGroupBox(tabOffice);
    groupBoxSoftphone->setObjectName(QStringLiteral("groupBoxSoftphone"));
    auto *soft = new QGridLayout(groupBoxSoftphone);
    lblSoftphoneImage = pictureLabel(QStringLiteral(":/images3/pc.png"), groupBoxSoftphone);
    lblSoftphoneImage->setObjectName(QStringLiteral("lblSoftphoneImage"));
    chkSoftphone = new QCheckBox(groupBoxSoftphone);
    chkSoftphone->setObjectName(QStringLiteral("chkSoftphone"));
    chkSoftphone->setChecked(true);
    lblDefaultSoftphone = new QTaveloLabel(groupBoxSoftphone);
    lblDefaultSoftphone->setObjectName(QStringLiteral("lblDefaultSoftphone"));
    lblDefaultSoftphone->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblDefaultSoftphone->setCursor(Qt::PointingHandCursor);
    lblDefaultSoftphone->setMaximumSize(16, 16);
    label_6 = new QLabel(groupBoxSoftphone);
    label_6->setObjectName(QStringLiteral("label_6"));
    label_6->setWordWrap(true);
    label_6->setStyleSheet(QStringLiteral("font-size: 11px;"));
    lblSoftphoneSettings = new QTaveloLabel(groupBoxSoftphone);
    lblSoftphoneSettings->setObjectName(QStringLiteral("lblSoftphoneSettings"));
    lblSoftphoneSettings->setCursor(Qt::PointingHandCursor);
    soft->addWidget(lblSoftphoneImage, 0, 0, 3, 1, Qt::AlignTop);
    soft->addWidget(chkSoftphone, 0, 1);
    soft->addWidget(lblDefaultSoftphone, 0, 2, Qt::AlignRight);
    soft->addWidget(label_6, 1, 1, 1, 2);
    soft->addWidget(lblSoftphoneSettings, 2, 1, 1, 2);
    soft->setColumnStretch(1, 1);
    office->addWidget(groupBoxSoftphone);
    office->addStretch(1);
    // The order of the two addTab calls matters: index 0 is Office and index 1 is Mobile in
    // RetranslateUi, ValidateSettings and onTabChanged.
    tabWidget->addTab(tabOffice, QString());

    // "Mobile": the account's mobile numbers.
    tabMobile = new QWidget(tabWidget);
    tabMobile->setObjectName(QStringLiteral("tabMobile"));
    auto *mobile = new QVBoxLayout(tabMobile);
    lblMobile = new QLabel(tabMobile);
    lblMobile->setObjectName(QStringLiteral("lblMobile"));
    lblMobile->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
    lblMobile->setWordWrap(true);
    label_2 = new QLabel(tabMobile);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setWordWrap(true);
    label_2->setStyleSheet(QStringLiteral("font-size: 11px;"));
    widgetMobile = new QWidget(tabMobile);
    widgetMobile->setObjectName(QStringLiteral("widgetMobile"));
    widgetMobile->setMinimumWidth(200);
    auto *list = new QHBoxLayout(widgetMobile);
    list->setContentsMargins(0, 0, 0, 0);
    treeMobile = new QTreeWidget(widgetMobile);
    treeMobile->setObjectName(QStringLiteral("treeMobile"));
    // Column 0 holds the number and column 1 its label. The delegate, AppendMobileRow, the checks
    // and GetMobilePhones all count on this order.
    treeMobile->setColumnCount(2);
    treeMobile->setMaximumHeight(120);
    treeMobile->setRootIsDecorated(false);
    treeMobile->setStyleSheet(QStringLiteral("font-size: 11px;"));
    treeMobile->header()->setMinimumSectionSize(150);
    treeMobile->setColumnWidth(0, 150);
    treeMobile->setColumnWidth(1, 150);
    // A row can be edited by double click, by the platform's edit key or by clicking it when it is
    // already selected. The Add button opens the editor itself.
    treeMobile->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::SelectedClicked);
    auto *buttons = new QVBoxLayout;
    btnAddMobile = listButton("btnAddMobile", QStringLiteral(":/images3/wizard_plus.png"), widgetMobile);
    btnRemoveMobile = listButton("btnRemoveMobile", QStringLiteral(":/images3/wizard_x.png"), widgetMobile);
    btnUpMobile = listButton("btnUpMobile", QStringLiteral(":/images3/wizard_up.png"), widgetMobile);
    btnDownMobile = listButton("btnDownMobile", QStringLiteral(":/images3/wizard_down.png"), widgetMobile);
    for (QToolButton *button : {btnAddMobile, btnRemoveMobile, btnUpMobile, btnDownMobile})
        buttons->addWidget(button);
    buttons->addStretch(1);
    list->addWidget(treeMobile, 1);
    list->addLayout(buttons);
    mobile->addWidget(lblMobile);
    mobile->addWidget(label_2);
    mobile->addWidget(widgetMobile);
    mobile->addStretch(1);
    tabWidget->addTab(tabMobile, QString());

    // Stands at the end because it writes to controls from both tabs.
    RetranslateUi();
}

// Sets each text that depends on the language. It runs once from SetupUi and again on each
// language change, so it must not reset any choice the user has made.
void PhoneModeWidget::RetranslateUi()
{
    tabWidget->setTabText(0, tr("Office"));
    tabWidget->setTabText(1, tr("Mobile"));
    groupBoxDeskphone->setTitle(tr("Deskphone"));
    chkDeskphone->setText(tr("Use deskphone"));
    label_8->setText(tr("Control calls on your IP deskphone from your computer."));
    chkPolycom->setText(tr("Use full Polycom integration (optional)"));
    label->setText(tr("Polycom IP address:"));
    BtnConfigure->setText(tr("Configure"));
    lblPolycomNote->setText(tr("NOTE: Polycom firmware 3.3.x and above is supported."));
    groupBoxSoftphone->setTitle(tr("Softphone"));
    chkSoftphone->setText(tr("Use softphone"));
    label_6->setText(tr("Make phone and video calls using your computer's microphone, speaker and camera."));
    lblSoftphoneSettings->setText(tr("Change settings"));
    lblDeskphoneSettings->setText(widgetPolycom->isVisibleTo(this) ? tr("Hide settings") : tr("Change settings"));
    lblMobile->setText(tr("Please Login to change settings on this page."));
    label_2->setText(tr("Please configure your mobile phone numbers so that your team mates can reach you when you "
                        "are not online.")
                     + QLatin1Char('\n')
                     + tr("If you are travelling and Internet connection is poor, this is an ideal solution to attend "
                          "meetings, check your voicemail, and perform other tasks over GSM.")
                     + QLatin1Char('\n')
                     + tr("When somebody calls your mobile phone (for example via Call Forwarding), you will see call "
                          "notification on your computer, and you will be able to use call control features just "
                          "like you can with softphone or desk phone."));
    treeMobile->setHeaderLabels({tr("Mobile phone"), tr("Label")});
    btnAddMobile->setToolTip(tr("Add phone number"));
    btnRemoveMobile->setToolTip(tr("Remove phone number"));
    btnUpMobile->setToolTip(tr("Move Up"));
    btnDownMobile->setToolTip(tr("Move Down"));
    // The link texts depend on m_defaultDevice, which has no loaded value yet when SetupUi makes
    // the first call. After a load they are refreshed here, since UpdateDefaultLink also sets
    // translated text and tool tips.
    if (m_loaded)
        UpdateDefaultFields();
}

void PhoneModeWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

// Cuts the connections that LoadSettings makes at its end. Without this a second load would
// connect each handler twice, and setting the check boxes during the load would run the slots on
// half-filled state. The connections made once in the constructor belong to other senders and
// stay.
void PhoneModeWidget::DisconnectModeSignals()
{
    // The element type is spelled out because the senders are pointers to different classes, from
    // which a braced list cannot deduce one type.
    for (QObject *sender : std::initializer_list<QObject *>{chkSoftphone, chkDeskphone, chkPolycom,
                                                             lblDefaultSoftphone, lblDefaultDeskphone})
        disconnect(sender, nullptr, this, nullptr);
}

// Works in three steps: read the values into locals, put them into the controls while the handlers
// are disconnected, then bring the dependent state up to date by hand and connect the handlers. It
// can be called again for another group; the mobile list is left as it is.
void PhoneModeWidget::LoadSettings(const QString &group)
{
    m_loaded = true;
    DisconnectModeSignals();
    tabWidget->setCurrentIndex(0);
    QString ip;
    bool softphone = true;
    bool deskphone = true;
    bool polycom = false;
    int defaultDevice = 1;
    // A null group is a new profile: the defaults above.
    if (!group.isNull()) {
        deskphone = readFlag(QStringLiteral("deskphone_enabled"), 1, group);
        softphone = readFlag(QStringLiteral("softphone_enabled"), 1, group);
        // The Polycom keys are read only when the desk phone is on. Otherwise the panel starts
        // unticked with an empty address.
        if (deskphone) {
            polycom = readFlag(QStringLiteral("polycom_enabled"), 0, group);
            ip = GetSettingsValue(QStringLiteral("polycom_ip"), QString(), group).toString();
        }
        defaultDevice = GetSettingsValue(QStringLiteral("phone_default_account"), 1, group).toInt();
        // Moves the default to a phone that is switched on. A stored 0 with the softphone off
        // becomes 1, and a stored 1 with the desk phone off becomes 0; with both off it is 1. The
        // outer test ensures that the other phone is on whenever the value is swapped.
        if (softphone || deskphone) {
            if (defaultDevice == 0 && !softphone)
                defaultDevice = 1;
            else if (defaultDevice == 1 && !deskphone)
                defaultDevice = 0;
        } else {
            defaultDevice = 1;
        }
    }
    m_defaultDevice = defaultDevice;
    chkDeskphone->setChecked(deskphone);
    chkSoftphone->setChecked(softphone);
    chkPolycom->setChecked(polycom);
    txtIP->setText(ip);
    groupBoxDeskphone->setEnabled(true);
    groupBoxSoftphone->setEnabled(true);
    // No handler ran for the setChecked calls above, so the panel, the enabled states and the
    // links are set explicitly from here on.
    ShowSettings(false, ModeNone);
    lblSoftphoneSettings->setEnabled(chkSoftphone->isChecked());
    // Needs chkPolycom to have its loaded tick already, because the address field and the
    // Configure button are enabled from it.
    EnableSettings(ModeDeskphone, chkDeskphone->isChecked());
    ShowSettings(false, ModeNone);
    UpdateDefaultFields();
    // Connected last, so from here on only changes made after the load reach the slots.
    connect(chkSoftphone, &QCheckBox::toggled, this, &PhoneModeWidget::onCheckedMode);
    connect(chkDeskphone, &QCheckBox::toggled, this, &PhoneModeWidget::onCheckedMode);
    connect(chkPolycom, &QCheckBox::toggled, this, &PhoneModeWidget::onPolycomChecked);
    connect(lblDefaultSoftphone, &QTaveloLabel::clicked, this, &PhoneModeWidget::onDefaultClicked);
    connect(lblDefaultDeskphone, &QTaveloLabel::clicked, this, &PhoneModeWidget::onDefaultClicked);
}

// A widget counts as disabled when its parent is, so this is false as soon as EnableSettings
// disables the panel for a switched-off desk phone. The tick itself is kept and counts again when
// the desk phone is switched back on.
bool PhoneModeWidget::IsPolycomActive() const
{
    return chkPolycom->isEnabled() && chkPolycom->isChecked();
}

void PhoneModeWidget::SaveSettings(const QString &group)
{
    // Before a load the controls hold just their initial state, which would overwrite the stored
    // keys.
    if (!m_loaded)
        return;
    // 1-2.
    const QString ip = txtIP->text().trimmed();
    const bool softphone = chkSoftphone->isChecked();
    const bool deskphone = chkDeskphone->isChecked();
    SetSettingsValue(QStringLiteral("softphone_enabled"), softphone ? 1 : 0, group);
    SetSettingsValue(QStringLiteral("deskphone_enabled"), deskphone ? 1 : 0, group);
    // The integration is stored as on only with an address. A ticked box with an address of two
    // blanks trims to an empty string and is saved as 0.
    SetSettingsValue(QStringLiteral("polycom_enabled"), IsPolycomActive() && !ip.isEmpty() ? 1 : 0, group);
    SetSettingsValue(QStringLiteral("polycom_ip"), ip, group);
    // 3-4.
    int saved = 1;
    // Settles the default against the phones that are on now, since unticking a phone does not
    // change m_defaultDevice. With default 1, the desk phone off and the softphone on, the first
    // two tests fail and the third gives 0. With default 0 and the softphone off, no branch
    // matches and the initial 1 stays.
    if (softphone && m_defaultDevice == 0)
        saved = 0;
    else if (deskphone && m_defaultDevice == 1)
        saved = 1;
    else if (softphone)
        saved = 0;
    // A host that does not show the links gives the user no way to choose a default, so the stored
    // value is left untouched there.
    if (lblDefaultDeskphone->property(kSaveDefaultDevice).toInt() == 1)
        SetSettingsValue(QStringLiteral("phone_default_account"), saved, group);
}

// Runs the checks in order and stops at the first that fails, after bringing the tab concerned to
// the front. It stores nothing, but it does change what is shown, even when the message goes into
// the error string.
bool PhoneModeWidget::ValidateSettings(QString *error, NoPhone noPhone)
{
    const auto report = [this, error](const QString &text) {
        if (error)
            *error = text;
        else
            MsgBoxInformation(text, QMessageBox::Ok, displayName(), this);
    };
    // With NoPhone::Accept the question is skipped and the remaining checks still run. Any answer
    // but Yes counts as a refusal and leads back to the Office tab, where the two check boxes are.
    if (noPhone == NoPhone::Ask && !chkSoftphone->isChecked() && !chkDeskphone->isChecked()) {
        const QMessageBox::StandardButton answer = MsgBoxWarning(
            tr("You have not selected any phone. You will not be able to place or receive any calls from %1. Do you "
               "still want to continue?")
                .arg(displayName()),
            QMessageBox::Yes | QMessageBox::No, displayName(), this);
        if (answer != QMessageBox::Yes) {
            tabWidget->setCurrentIndex(0);
            return false;
        }
    }
    // Tests the same trimmed text that SaveSettings writes. An empty address is accepted while the
    // integration is off or the desk phone is unticked.
    if (IsPolycomActive() && txtIP->text().trimmed().isEmpty()) {
        report(tr("Please specify Polycom IP address and configure the phone."));
        // The address field sits in a panel that may be closed, so the panel is opened and its tab
        // selected before the field gets the focus.
        ShowSettings(true, ModeDeskphone);
        tabWidget->setCurrentIndex(0);
        txtIP->setFocus();
        return false;
    }
    // Skipped until SetMobilePhones has enabled the list, so a host without a login is not held up
    // by it.
    if (widgetMobile->isEnabled()) {
        // Ends an edit in progress, so that its text is in the row.
        treeMobile->setCurrentItem(nullptr);
        for (int row = 0; row < treeMobile->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = treeMobile->topLevelItem(row);
            // A fully blank row is passed over because GetMobilePhones drops it. A half-filled row
            // is refused, as it would be dropped in the same way and the user's entry lost without
            // a word. So a row with number 555 and no label stops the check, while a row with
            // neither does not.
            const bool noNumber = item->text(0).trimmed().isEmpty();
            const bool noLabel = item->text(1).trimmed().isEmpty();
            if (noNumber && noLabel)
                continue;
            if (noNumber || noLabel) {
                report(tr("Mobile phone and it's label cannot be empty."));
                tabWidget->setCurrentIndex(1);
                return false;
            }
        }
    }
    return true;
}

bool PhoneModeWidget::IsSoftphoneEnabled() const
{
    return chkSoftphone->isChecked();
}

bool PhoneModeWidget::IsDeskphoneEnabled() const
{
    return chkDeskphone->isChecked();
}

// Constructing the item with the tree as parent appends it as the last row and gives the tree
// ownership. Tree items are not editable by default, so the flag is added to the existing ones.
void PhoneModeWidget::AppendMobileRow(const QString &number, const QString &label)
{
    auto *item = new QTreeWidgetItem(treeMobile, {number, label});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

// Replaces whatever the list held, including unsaved edits, and starts a new basis for the
// comparison in GetMobilePhones. An empty list is valid: it unlocks an empty editor.
void PhoneModeWidget::SetMobilePhones(const QList<QVariant> &phones)
{
    lblMobile->hide();
    widgetMobile->setEnabled(true);
    m_loadedMobiles.clear();
    treeMobile->clear();
    // Only one-entry maps (or the first entry of a bigger one) are numbers;
    // anything else the PBX sends is left out. What is shown is what counts
    // as the loaded list, so a list cut at the limit is not reported as a
    // change by itself.
    for (const QVariant &entry : phones) {
        // The limit counts accepted entries, not received ones: with 101 usable entries the first
        // 100 are shown, while 3 empty maps among 103 entries use up none of the room.
        if (m_loadedMobiles.size() >= kMaxMobilePhones)
            break;
        const QVariantMap map = entry.toMap();
        // An entry that is not a map converts to an empty one and is skipped here too. The test
        // also has to come before firstKey, which requires a map that is not empty.
        if (map.isEmpty())
            continue;
        // The map is sorted by key, so for a bigger entry this is the smallest key, not the one
        // sent first.
        const QString number = map.firstKey();
        const QString label = map.first().toString();
        AppendMobileRow(number, label);
        // Stored in the same one-entry form that GetMobilePhones builds, so that the two lists can
        // be compared directly.
        m_loadedMobiles.append(QVariantMap{{number, label}});
    }
    updateMobileButtons();
}

// Each row becomes a map of its own, which keeps the order of the rows and lets the same number
// appear twice. One map for the whole list would sort the numbers and merge duplicates.
QList<QVariant> PhoneModeWidget::GetMobilePhones(bool &changed) const
{
    QList<QVariant> result;
    for (int row = 0; row < treeMobile->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = treeMobile->topLevelItem(row);
        const QString number = item->text(0).trimmed();
        const QString label = item->text(1).trimmed();
        if (number.isEmpty() || label.isEmpty())
            continue;
        result.append(QVariantMap{{number, label}});
    }
    // The comparison respects order: if the loaded list is A, B and the user moves A down, the
    // result is B, A and changed is true. Adding a row and leaving it blank does not count,
    // because the row was dropped above.
    changed = result != m_loadedMobiles;
    return result;
}

void PhoneModeWidget::displayDefaultDeviceLabels(bool show)
{
    // Visibility and saving are switched together, so SaveSettings writes a default only when the
    // user could see and change it. Hiding the links does not alter m_defaultDevice.
    lblDefaultDeskphone->setProperty(kSaveDefaultDevice, show ? 1 : 0);
    lblDefaultDeskphone->setVisible(show);
    lblDefaultSoftphone->setVisible(show);
}

// Only show together with ModeDeskphone opens the panel; any other combination closes it, whatever
// the mode. The size is adjusted before sizeChanged is emitted, so a receiver finds the new size.
void PhoneModeWidget::ShowSettings(bool show, int mode)
{
    if (show && mode == ModeDeskphone) {
        lblDeskphoneSettings->setText(tr("Hide settings"));
        widgetPolycom->show();
    } else {
        lblDeskphoneSettings->setText(tr("Change settings"));
        widgetPolycom->hide();
    }
    adjustSize();
    adjustSize();
    emit sizeChanged();
}

// The desk phone link works as a toggle: it opens a closed panel and closes an open one. A click
// from the softphone link always closes it.
void PhoneModeWidget::onSettingsClicked()
{
    if (sender() == lblDeskphoneSettings && !widgetPolycom->isVisible())
        ShowSettings(true, ModeDeskphone);
    else
        ShowSettings(false, ModeNone);
}

// Enables the address field and the Configure button from the current tick and the state of the
// panel. Call it after either has changed.
void PhoneModeWidget::UpdatePolycomFields()
{
    const bool active = IsPolycomActive();
    txtIP->setEnabled(active);
    BtnConfigure->setEnabled(active);
}

void PhoneModeWidget::EnableSettings(int mode, bool enabled)
{
    if (mode == ModeDeskphone) {
        lblDeskphoneSettings->setEnabled(enabled);
        lblDeskphoneSettings->setStyleSheet(enabled ? QStringLiteral("font-size: 11px; color: blue;")
                                                    : QStringLiteral("font-size: 11px; color: gray;"));
        // The panel must be switched before the fields are updated, because IsPolycomActive sees
        // the check box as disabled while its parent is. In the other order, ticking the desk
        // phone with Polycom already ticked would leave the address field disabled.
        widgetPolycom->setEnabled(enabled);
        UpdatePolycomFields();
    } else if (mode == ModeSoftphone) {
        lblSoftphoneSettings->setEnabled(enabled);
    }
}

// Shared by both phone check boxes and told apart by sender(), so it does its full work only when
// run by a signal from one of them.
void PhoneModeWidget::onCheckedMode(bool checked)
{
    if (sender() == chkSoftphone) {
        lblSoftphoneSettings->setEnabled(checked);
    } else if (sender() == chkDeskphone) {
        EnableSettings(ModeDeskphone, checked);
        // Unticking the desk phone also closes its panel. Ticking it again does not reopen the
        // panel; the user does that with the link.
        if (!checked)
            ShowSettings(false, ModeDeskphone);
    }
    // Unticking the default phone turns its link gray but keeps the choice, so ticking it again
    // restores the earlier state. SaveSettings picks the other phone if the box stays unticked.
    UpdateDefaultFields();
}

void PhoneModeWidget::onPolycomChecked(bool checked)
{
    // The argument is not needed: toggled is emitted after the box has changed, so
    // UpdatePolycomFields reads the new state from the box itself.
    Q_UNUSED(checked)
    UpdatePolycomFields();
}

void PhoneModeWidget::onConfigurePolycomClicked()
{
    // The returned text replaces the address in the field only. It reaches the settings when the
    // host calls SaveSettings.
    txtIP->setText(PolycomSetup::Run(txtIP->text().trimmed(), nullptr));
}

// Draws one of two forms: a 16 by 16 tick for the default phone, or a text link that offers to
// make it the default. The same label switches between them, so each branch removes the content of
// the other form.
void PhoneModeWidget::UpdateDefaultLink(QTaveloLabel *link, bool isDefault, bool enabled)
{
    if (isDefault) {
        link->setText(QString());
        link->setPixmap(QPixmap(QStringLiteral(":/images2/ok_new.png")).scaled(16, 16, Qt::KeepAspectRatio,
                                                                              Qt::SmoothTransformation));
        link->setMaximumSize(16, 16);
        link->setToolTip(tr("Default phone"));
    } else {
        link->setPixmap(QPixmap());
        link->setText(tr("Set as default"));
        // Lifts the limit of 16 by 16 that the tick needs; with it still in place the text would
        // be cut off.
        link->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        link->setToolTip(tr("Make default phone"));
    }
    // A disabled widget receives no mouse events, so a phone that is switched off cannot be made
    // the default by a click. The style only makes this visible.
    link->setEnabled(enabled);
    link->setStyleSheet(QString::fromLatin1(enabled ? kDefaultLinkStyle : kDisabledLinkStyle));
}

void PhoneModeWidget::UpdateDefaultFields()
{
    // Both links are redrawn from the one member, so at most one of them shows the tick.
    UpdateDefaultLink(lblDefaultSoftphone, m_defaultDevice == 0, chkSoftphone->isChecked());
    UpdateDefaultLink(lblDefaultDeskphone, m_defaultDevice == 1, chkDeskphone->isChecked());
}

void PhoneModeWidget::onDefaultClicked()
{
    // Changes the member only; nothing is written to the settings until SaveSettings. Call it
    // through the signal, since any sender other than the softphone link selects the desk phone.
    m_defaultDevice = sender() == lblDefaultSoftphone ? 0 : 1;
    UpdateDefaultFields();
}

// Serves all four list buttons, told apart by sender(). Add works without a selection; the other
// three act on the selected row and do nothing when there is none.
void PhoneModeWidget::onMobileActionClicked()
{
    const QList<QTreeWidgetItem *> selected = treeMobile->selectedItems();
    QTreeWidgetItem *first = selected.isEmpty() ? nullptr : selected.first();
    if (sender() == btnAddMobile) {
        AppendMobileRow(QString(), QString());
        QTreeWidgetItem *item = treeMobile->topLevelItem(treeMobile->topLevelItemCount() - 1);
        // Making the new row current also selects it, and the selection signal then updates the
        // buttons, so this branch can return early. If the user leaves the row blank, the checks
        // and GetMobilePhones pass over it.
        treeMobile->setCurrentItem(item);
        treeMobile->editItem(item, 0);
        return;
    }
    if (!first)
        return;
    const int row = treeMobile->indexOfTopLevelItem(first);
    if (sender() == btnRemoveMobile) {
        // Taking an item out of the tree hands its ownership to the caller, so it has to be
        // deleted here.
        delete treeMobile->takeTopLevelItem(row);
    } else if (sender() == btnUpMobile && row > 0) {
        // The item is taken out before the insertion runs, so the target index refers to the
        // shortened list. Moving row 2 up takes it out and inserts it at 1. The item is not
        // destroyed, so first stays valid and can be selected again.
        treeMobile->insertTopLevelItem(row - 1, treeMobile->takeTopLevelItem(row));
        treeMobile->setCurrentItem(first);
    } else if (sender() == btnDownMobile && row + 1 < treeMobile->topLevelItemCount()) {
        // For row 1 of three, two rows remain after the removal, and inserting at 2 puts the item
        // at the end. The condition above stops the last row from moving further.
        treeMobile->insertTopLevelItem(row + 1, treeMobile->takeTopLevelItem(row));
        treeMobile->setCurrentItem(first);
    }
    updateMobileButtons();
}

void PhoneModeWidget::updateMobileButtons()
{
    const bool selected = !treeMobile->selectedItems().isEmpty();
    // Up and Down follow the selection alone and stay enabled on the first and last row;
    // onMobileActionClicked ignores a move past either end.
    btnRemoveMobile->setEnabled(selected);
    btnUpMobile->setEnabled(selected);
    btnDownMobile->setEnabled(selected);
}

void PhoneModeWidget::onTabChanged(int index)
{
    // The constructor hides the list area explicitly, and a widget hidden that way does not
    // reappear with its tab. The first visit to the Mobile tab shows it. Whether it can be used is
    // separate and depends on SetMobilePhones.
    if (index == 1)
        widgetMobile->show();
}
