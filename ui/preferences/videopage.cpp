/*
 * Edits the video settings: resolution, codecs with their rates, camera and surveillance camera.
 * The codec and camera tabs exist only if the softphone was running when the page was built, and
 * later code tests their pointers before using the controls. The constructor builds the tabs,
 * loads the stored values and connects the camera list last. Save writes most of the page and
 * passes the codecs to the softphone, while a newly picked camera is stored and applied at once
 * through StoreCamera, which Save shares.
 */
#include "ui/preferences/videopage.h"

#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "core/sip/videoratekeys.h"
#include "ui/calls/videodialog.h"
#include "ui/preferences/codeclist.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using preferences::NewCheckBox;
using preferences::NewLabel;

namespace {

// The names are filled in by position, with each label's name before that of its spin box.
// BuildRateGroup gives them to the widgets, so a swapped pair would name the wrong control.
const VideoPage::RateNames kH264Names{"groupBox_9", "chkDefaultVideoValues", "label_14", "spinBoxFPS", "label_17",
                                      "spinBoxAvgBitrate", "label_18", "spinBoxMaxBitrate"};
const VideoPage::RateNames kH263Names{"groupBoxH263Codec", "chkDefaultVideoValuesH263", "label_20", "spinBoxFPSH263",
                                      "label_21", "spinBoxAvgBitrateH263", "label_22", "spinBoxMaxBitrateH263"};

/// Cameras the stack is asked for, at most.
constexpr int kMaxCameras = 10;

// The range also limits loaded values: with a range of 1 to 30, a stored 60 shows as 30, and the
// next save writes 30.
QSpinBox *NewRateBox(QWidget *parent, const char *name, int minimum, int maximum)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    return box;
}

// Matches by prefix and ignores case, so variants such as "H263-1998/96" count too.
bool IsH263(const QString &codec)
{
    return codec.startsWith(QLatin1String("h263"), Qt::CaseInsensitive);
}

} // namespace

VideoPage::VideoPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageVideo"));
    QWidget *content = preferences::ScrollContent(this, "scrollArea_3", "scrollAreaWidgetContents_3");
    auto *layout = new QVBoxLayout(content);
    m_tabs = new QTabWidget(content);
    m_tabs->setObjectName(QStringLiteral("tabWidgetVideo"));
    layout->addWidget(m_tabs);

    // "Quality"
    QWidget *quality = preferences::NewPanel(m_tabs, "tab");
    auto *qualityLayout = new QVBoxLayout(quality);
    auto *resolution = new QGroupBox(tr("Resolution"), quality);
    resolution->setObjectName(QStringLiteral("groupBox_7"));
    auto *resolutionLayout = new QVBoxLayout(resolution);
    m_low = new QRadioButton(tr("Low resolution"), resolution);
    m_low->setObjectName(QStringLiteral("radioButtonLowResolution"));
    m_standard = new QRadioButton(tr("Standard"), resolution);
    m_standard->setObjectName(QStringLiteral("radioButtonStandardResolution"));
    m_high = new QRadioButton(tr("High resolution"), resolution);
    m_high->setObjectName(QStringLiteral("radioButtonHighResolution"));
    // Covers stored values outside 0 to 2: a stored 5 matches no case in the switch below, so
    // Standard stays checked and the next save writes 1.
    m_standard->setChecked(true);
    for (QRadioButton *button : {m_low, m_standard, m_high})
        resolutionLayout->addWidget(button);
    qualityLayout->addWidget(resolution);
    qualityLayout->addStretch(1);
    m_tabs->addTab(quality, tr("Quality"));

    // The codec and camera lists are the running SIP stack's.
    const bool softphone = IsLoggedIn() && gSoftphone && gSoftphone->IsInitialized();
    if (softphone) {
        m_codecsTab = BuildCodecsTab();
        m_tabs->addTab(m_codecsTab, tr("Codecs"));
        m_devicesTab = BuildDevicesTab();
        m_tabs->addTab(m_devicesTab, tr("Devices"));
    }

    // "Surveillance"
    QWidget *surveillance = preferences::NewPanel(m_tabs, "tab_4");
    auto *surveillanceLayout = new QVBoxLayout(surveillance);
    auto *camera = new QGroupBox(tr("Surveillance Camera settings"), surveillance);
    camera->setObjectName(QStringLiteral("groupBoxSurveillenceCamera"));
    auto *cameraLayout = new QGridLayout(camera);
    m_surveillance = NewCheckBox(camera, "chkEnableVideophoneCamera", tr("Enable surveillance camera"));
    m_surveillanceOnTop = NewCheckBox(camera, "chkVideophoneCameraAlwaysOnTop", tr("Always on top"));
    m_surveillanceUrl = new QLineEdit(camera);
    m_surveillanceUrl->setObjectName(QStringLiteral("txtVideoPhoneUrl"));
    cameraLayout->addWidget(m_surveillance, 0, 0, 1, 2);
    cameraLayout->addWidget(m_surveillanceOnTop, 1, 0, 1, 2);
    cameraLayout->addWidget(NewLabel(camera, "label_13", tr("URL:")), 2, 0);
    cameraLayout->addWidget(m_surveillanceUrl, 2, 1);
    surveillanceLayout->addWidget(camera);
    surveillanceLayout->addStretch(1);
    m_tabs->addTab(surveillance, tr("Surveillance"));

    // Loading.
    switch (GetSettingsValue(QStringLiteral("video_resolution"), 1).toInt()) {
    case 0: m_low->setChecked(true); break;
    case 1: m_standard->setChecked(true); break;
    case 2: m_high->setChecked(true); break;
    default: break;
    }
    if (softphone) {
        const QString stored = GetSettingsValue(QStringLiteral("camera_device"), QString()).toString();
        bool found = false;
        // Without a stack the list is empty, and a stored camera then counts as absent, which
        // keeps Save from overwriting it.
        const QStringList cameras = gSoftphone->Stack() ? gSoftphone->Stack()->Cameras().mid(0, kMaxCameras)
                                                         : QStringList();
        for (const QString &name : cameras) {
            m_camera->addItem(name);
            // Entry 0 is the system default, so cameras start at index 1. With "Cam A" and "Cam B"
            // listed and "cam b" stored, the second camera is selected at index 2.
            if (name.compare(stored, Qt::CaseInsensitive) == 0) {
                m_camera->setCurrentIndex(m_camera->count() - 1);
                found = true;
            }
        }
        m_storedCameraAbsent = !stored.isEmpty() && !found;

        // Both groups of boxes exist even if the H263 group gets hidden below, so these pointers
        // are valid in either case.
        connect(m_h264.defaults, &QCheckBox::toggled, this, &VideoPage::onVideoDefaultValuesChecked);
        connect(m_h263.defaults, &QCheckBox::toggled, this, &VideoPage::onVideoDefaultValuesCheckedH263);
        LoadRates(m_h264, VideoRateKeys::H264());
        // The hidden group is not loaded, and Save skips it under the same flag, so its stored
        // keys stay untouched.
        if (g_bDisableH263Codec)
            m_h263Group->hide();
        else
            LoadRates(m_h263, VideoRateKeys::Other());

        QStringList enabled;
        QStringList disabled;
        SplitVideoCodecs(gSoftphone->GetVideoCodecs(), &enabled, &disabled);
        for (const QString &codec : qAsConst(enabled))
            m_codecs->AddRow(codec, codec, true);
        for (const QString &codec : qAsConst(disabled))
            m_codecs->AddRow(codec, codec, false);
        m_codecs->UpdateCodecButtons();
    }
    m_tabs->setCurrentIndex(0);

    const QString address = GetSettingsValue(QStringLiteral("videophone_camera_url"), QString()).toString().trimmed();
    // There is no separate key for the switch: a stored address means that the camera is on.
    m_surveillance->setChecked(!address.isEmpty());
    m_surveillanceUrl->setText(address);
    m_surveillanceOnTop->setChecked(GetSettingsValue(QStringLiteral("videophone_camera_always_on_top"), 0).toInt() !=
                                    0);
    connect(m_surveillance, &QCheckBox::toggled, this, &VideoPage::OnVideophoneCameraALwaysOnTopToggled);
    OnVideophoneCameraALwaysOnTopToggled(m_surveillance->isChecked());

    // Last: filling the camera list stores nothing.
    if (m_preview)
        connect(m_preview, &QPushButton::clicked, this, &VideoPage::onCameraPreview);
    if (m_camera)
        connect(m_camera, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &VideoPage::SaveSelectedCameraDevice);
}

VideoPage::~VideoPage() = default;

// Creates the tab and its controls but neither adds it to the tab widget nor loads values; the
// constructor does both afterwards. The H263 group is kept in m_h263Group so that it can be hidden
// as a whole.
QWidget *VideoPage::BuildCodecsTab()
{
    QWidget *tab = preferences::NewPanel(m_tabs, "tabVideoCodecs");
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(NewLabel(tab, "label_23", tr("Video codecs sorted by priority:")));
    m_codecs = new CodecList(tab, "treeVideoCodecs", "BtnVideoCodecUp", "BtnVideoCodecDown");
    layout->addWidget(m_codecs);
    auto *advanced = new QGroupBox(tr("Advanced codec settings"), tab);
    advanced->setObjectName(QStringLiteral("groupBox_8"));
    auto *groups = new QHBoxLayout(advanced);
    groups->addWidget(BuildRateGroup(advanced, kH264Names, tr("H264/97"), &m_h264));
    m_h263Group = BuildRateGroup(advanced, kH263Names, tr("H263-1998/96"), &m_h263);
    groups->addWidget(m_h263Group);
    groups->addStretch(1);
    layout->addWidget(advanced);
    layout->addStretch(1);
    return tab;
}

// Serves both codecs: the names and title differ, and the created controls are returned through
// boxes for loading and saving. The widgets belong to the group, so RateBoxes only refers to them.
QGroupBox *VideoPage::BuildRateGroup(QWidget *parent, const RateNames &names, const QString &title, RateBoxes *boxes)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(names.group));
    auto *layout = new QVBoxLayout(group);
    boxes->defaults = NewCheckBox(group, names.defaults, tr("Use default values (recommended)"));
    layout->addWidget(boxes->defaults);
    auto *grid = new QGridLayout;
    boxes->fps = NewRateBox(group, names.fps, 1, 30);
    boxes->average = NewRateBox(group, names.average, 128, 4096);
    boxes->maximum = NewRateBox(group, names.maximum, 128, 4096);
    grid->addWidget(NewLabel(group, names.fpsLabel, tr("Frames per second (fps):")), 0, 0);
    grid->addWidget(boxes->fps, 0, 1);
    grid->addWidget(NewLabel(group, names.averageLabel, tr("Average bitrate (kbit/s):")), 1, 0);
    grid->addWidget(boxes->average, 1, 1);
    grid->addWidget(NewLabel(group, names.maximumLabel, tr("Maximum bitrate (kbit/s):")), 2, 0);
    grid->addWidget(boxes->maximum, 2, 1);
    layout->addLayout(grid);
    return group;
}

QWidget *VideoPage::BuildDevicesTab()
{
    QWidget *tab = preferences::NewPanel(m_tabs, "tabVideoDevices");
    auto *layout = new QVBoxLayout(tab);
    auto *row = new QHBoxLayout;
    row->addWidget(NewLabel(tab, "label_19", tr("Camera:")));
    m_camera = new QComboBox(tab);
    m_camera->setObjectName(QStringLiteral("cboCamera"));
    // This entry must stay at index 0, because StoreCamera takes that index to mean that no
    // particular camera is chosen.
    m_camera->addItem(tr("Default system camera"));
    row->addWidget(m_camera, 1);
    m_preview = preferences::NewButton(tab, "btnCameraPreview", tr("Preview"));
    m_preview->setFixedSize(100, 32);
    row->addWidget(m_preview);
    layout->addLayout(row);
    layout->addStretch(1);
    return tab;
}

// With defaults on, the built-in numbers are shown and the stored ones ignored. Otherwise each
// value is read by itself and falls back to its built-in number if its key is missing.
void VideoPage::LoadRates(const RateBoxes &boxes, const VideoRateKeys &keys)
{
    boxes.defaults->setChecked(GetSettingsValue(QLatin1String(keys.useDefaults), 1).toInt() != 0);
    if (boxes.defaults->isChecked()) {
        boxes.fps->setValue(keys.builtInFps);
        boxes.average->setValue(keys.builtInAverage);
        boxes.maximum->setValue(keys.builtInMaximum);
    } else {
        boxes.fps->setValue(GetSettingsValue(QLatin1String(keys.fps), keys.builtInFps).toInt());
        boxes.average->setValue(GetSettingsValue(QLatin1String(keys.average), keys.builtInAverage).toInt());
        boxes.maximum->setValue(GetSettingsValue(QLatin1String(keys.maximum), keys.builtInMaximum).toInt());
    }
    // Set directly, since toggled is not emitted when the box already has the wanted state, as
    // with a fresh unticked box and a stored 0.
    for (QSpinBox *box : {boxes.fps, boxes.average, boxes.maximum})
        box->setEnabled(!boxes.defaults->isChecked());
}

// The numbers are written even with defaults on. If the user sets 20 fps and then ticks the
// defaults, 20 is stored, but the next load shows the built-in value.
void VideoPage::SaveRates(const RateBoxes &boxes, const VideoRateKeys &keys)
{
    SetSettingsValue(QLatin1String(keys.useDefaults), boxes.defaults->isChecked() ? 1 : 0);
    SetSettingsValue(QLatin1String(keys.fps), boxes.fps->value());
    SetSettingsValue(QLatin1String(keys.average), boxes.average->value());
    SetSettingsValue(QLatin1String(keys.maximum), boxes.maximum->value());
}

// Turns the map of priorities into two ordered lists. If A and then B were inserted at 1, C at 3
// and D at 0, the priorities are visited as 3, 1, 0, giving C, A, B as enabled and D as disabled.
// Zero and negative priorities count as disabled. The output lists are appended to, so the caller
// passes empty ones.
void VideoPage::SplitVideoCodecs(const QMultiHash<int, QString> &codecs, QStringList *enabled,
                                 QStringList *disabled)
{
    QList<int> priorities = codecs.uniqueKeys();
    // The keys of a hash come in no useful order, so they are sorted from highest to lowest.
    std::sort(priorities.begin(), priorities.end(), std::greater<int>());
    for (const int priority : qAsConst(priorities)) {
        QStringList ids = codecs.values(priority);
        // The values of a key come newest first: the stack's order is their reverse.
        if (priority > 0)
            std::reverse(ids.begin(), ids.end());
        QStringList *target = priority > 0 ? enabled : disabled;
        for (const QString &id : qAsConst(ids)) {
            if (g_bDisableH263Codec && IsH263(id))
                continue;
            // A codec found again at a lower priority keeps its first, higher place. The check
            // looks only at the list being filled.
            if (!target->contains(id))
                target->append(id);
        }
    }
}

QString VideoPage::CameraAddress(bool enabled, const QString &typed)
{
    if (!enabled)
        return QString();
    QString address = typed.trimmed();
    if (!address.isEmpty() && !address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    return address;
}

void VideoPage::onVideoDefaultValuesChecked(bool checked)
{
    for (QSpinBox *box : {m_h264.fps, m_h264.average, m_h264.maximum})
        box->setEnabled(!checked);
}

void VideoPage::onVideoDefaultValuesCheckedH263(bool checked)
{
    for (QSpinBox *box : {m_h263.fps, m_h263.average, m_h263.maximum})
        box->setEnabled(!checked);
}

// The signal is connected only after the list is filled, so a change that arrives here comes after
// loading. The flag lets Save store the list's choice even if the formerly stored camera is
// absent.
void VideoPage::SaveSelectedCameraDevice(int index)
{
    Q_UNUSED(index) // the list's current entry is the choice
    m_cameraPicked = true;
    StoreCamera();
}

// Called on a new choice and again by Save. An unchanged name ends the method early, so the
// softphone is not told to set up its camera twice for one choice. The name is stored before
// SetupCameraDevice is called.
void VideoPage::StoreCamera()
{
    if (!m_camera || m_camera->count() == 0)
        return;
    // Index 0, or no selection at all, is stored as an empty name, so the translated text of the
    // default entry never reaches the settings.
    const QString name = m_camera->currentIndex() <= 0 ? QString() : m_camera->currentText();
    if (name == GetSettingsValue(QStringLiteral("camera_device"), QString()).toString())
        return;
    SetSettingsValue(QStringLiteral("camera_device"), name);
    if (gSoftphone)
        gSoftphone->SetupCameraDevice();
}

// The softphone is checked again at the click, since it may have changed after the page was built.
// The checks go from general to specific, so the user hears first that there is no softphone, and
// only then of an SDL failure.
void VideoPage::onCameraPreview()
{
    if (!gSoftphone || !gSoftphone->IsInitialized()) {
        MsgBoxInformation(tr("Video is available only if you use %1 as a softphone.").arg(preferences::DisplayName()),
                          QMessageBox::Ok, preferences::DisplayName());
        return;
    }
    if (!Softphone::VideoAvailable()) {
        MsgBoxError(tr("Video is not available. SDL error: %1").arg(Softphone::m_SDLError), QMessageBox::Ok,
                    preferences::DisplayName());
        return;
    }
    if (g_pVideoDialog)
        g_pVideoDialog->exec();
}

// Driven by the camera switch: the address and the option to stay on top can be edited only while
// the camera is on.
void VideoPage::OnVideophoneCameraALwaysOnTopToggled(bool checked)
{
    m_surveillanceUrl->setEnabled(checked);
    m_surveillanceOnTop->setEnabled(checked);
}

// The resolution and surveillance settings are written in every case; the codec and camera parts
// need the tabs built for a running softphone. If those are missing, their stored keys are left as
// they were. gSoftphone is tested again because the tab alone does not prove that it still exists.
void VideoPage::Save()
{
    SetSettingsValue(QStringLiteral("video_resolution"), m_low->isChecked() ? 0 : m_standard->isChecked() ? 1 : 2);
    if (m_codecsTab) {
        SaveRates(m_h264, VideoRateKeys::H264());
        if (!g_bDisableH263Codec)
            SaveRates(m_h263, VideoRateKeys::Other());
        SetSettingsValue(QStringLiteral("video_codecs"), m_codecs->CheckedNames());
        if (gSoftphone)
            gSoftphone->SetupVideoCodecs();
    }
    // A stored camera that is not plugged in now stays the choice until the
    // user picks another entry.
    if (m_devicesTab && (!m_storedCameraAbsent || m_cameraPicked))
        StoreCamera();
    // The address passes through CameraAddress, so a ticked box with a blank address is stored as
    // empty and shows as unticked when the page is next built.
    SetSettingsValue(QStringLiteral("videophone_camera_url"),
                     CameraAddress(m_surveillance->isChecked(), m_surveillanceUrl->text()));
    SetSettingsValue(QStringLiteral("videophone_camera_always_on_top"), m_surveillanceOnTop->isChecked() ? 1 : 0);
}
