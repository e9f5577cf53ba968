#include "ui/preferences/alertspage.h"

#include "core/base/desktophelpers.h"
#include "core/base/settings.h"

// Qt
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QCheckBox *NewCheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

void LoadFlag(QCheckBox *box, const char *key, int defaultValue)
{
    box->setChecked(GetSettingsValue(QLatin1String(key), defaultValue).toInt() != 0);
}

void SaveFlag(const QCheckBox *box, const char *key)
{
    SetSettingsValue(QLatin1String(key), box->isChecked() ? 1 : 0);
}

/// The file a row holds (its full path).
QString RowPath(const QTreeWidgetItem *row)
{
    return row ? row->data(2, Qt::UserRole).toString() : QString();
}

} // namespace

AlertsPage::AlertsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_alerts"));
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);

    auto *general = new QGroupBox(tr("General"), content);
    general->setObjectName(QStringLiteral("groupBox_6"));
    auto *generalLayout = new QVBoxLayout(general);
    m_bringToFront =
        NewCheckBox(general, "chkBringToFrontOnInboundCall", tr("Bring application to front when I receive a call"));
    m_growl = NewCheckBox(general, "chkUseGrowl", tr("Use Growl for notifications"));
    auto *duration = new QWidget(general);
    duration->setObjectName(QStringLiteral("widgetCallPopupDuration"));
    auto *durationRow = new QHBoxLayout(duration);
    durationRow->setContentsMargins(0, 0, 0, 0);
    auto *durationSpin = new QSpinBox(duration);
    durationSpin->setObjectName(QStringLiteral("spinBoxCallPopupDuration"));
    durationSpin->setRange(5, 15);
    durationSpin->setAlignment(Qt::AlignRight);
    durationRow->addWidget(new QLabel(tr("Inbound Call Alert duration:"), duration));
    durationRow->addWidget(durationSpin);
    durationRow->addWidget(new QLabel(tr("seconds."), duration));
    generalLayout->addWidget(m_bringToFront);
    generalLayout->addWidget(m_growl);
    generalLayout->addWidget(duration);
    layout->addWidget(general);

    auto *notifications = new QGroupBox(tr("Notifications"), content);
    notifications->setObjectName(QStringLiteral("groupBox_2"));
    auto *notificationsLayout = new QVBoxLayout(notifications);
    m_notifyCall = NewCheckBox(notifications, "chkNotifyIncomingCall", tr("Notify me when I receive a phone call"));
    m_notifyOnline = NewCheckBox(notifications, "chkNotifyOnline", tr("Notify me when a contact comes online"));
    m_notifyMessage = NewCheckBox(notifications, "chkNotifyNewMessage", tr("Notify me when I receive new message"));
    m_notifyJoin =
        NewCheckBox(notifications, "chkNotifyNewJoinConf", tr("Notify me when somebody joins a conference"));
    m_notifyFinished = NewCheckBox(notifications, "chkNotifyCallFinished", tr("Notify me when call is finished"));
    for (QCheckBox *box : {m_notifyCall, m_notifyOnline, m_notifyMessage, m_notifyJoin, m_notifyFinished})
        notificationsLayout->addWidget(box);
    layout->addWidget(notifications);

    auto *sounds = new QGroupBox(tr("Sounds"), content);
    sounds->setObjectName(QStringLiteral("groupBox"));
    auto *soundsLayout = new QVBoxLayout(sounds);
    m_note = new QLabel(sounds);
    m_note->setObjectName(QStringLiteral("lblNote"));
    m_messageSoundAlways = NewCheckBox(sounds, "chkPlayIMNotificationAlways",
                                       tr("Always play notification sound for new messages on chat"));
    m_tree = new QTreeWidget(sounds);
    m_tree->setObjectName(QStringLiteral("treeAlerts"));
    m_tree->setColumnCount(4);
    m_tree->setHeaderLabels({tr("Enabled"), tr("Event"), tr("Sound File"), tr("Play")});
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setAlternatingRowColors(false);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setAllColumnsShowFocus(false);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setDefaultSectionSize(100);
    m_tree->header()->setMinimumSectionSize(10);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setCascadingSectionResizes(false);
    const QStringList events{tr("Contact Signs In"), tr("New Instant Message Received")};
    for (const QString &event : events) {
        auto *row = new QTreeWidgetItem(m_tree);
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        row->setText(1, event);
        row->setIcon(3, QIcon(QStringLiteral(":/images2/play_32_new.png")));
        row->setTextAlignment(0, Qt::AlignCenter);
        row->setTextAlignment(3, Qt::AlignCenter);
    }
    soundsLayout->addWidget(m_note);
    soundsLayout->addWidget(m_messageSoundAlways);
    soundsLayout->addWidget(m_tree);
    layout->addWidget(sounds);
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Loading: the two rows, unchecked, then the switches and the sounds.
    for (int column = 0; column < 4; ++column)
        m_tree->resizeColumnToContents(column);
    m_signInRow = m_tree->topLevelItem(0);
    m_messageRow = m_tree->topLevelItem(1);
    m_signInRow->setCheckState(0, Qt::Unchecked);
    m_messageRow->setCheckState(0, Qt::Unchecked);
    connect(m_tree, &QTreeWidget::itemClicked, this, &AlertsPage::onClick);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &AlertsPage::onDoubleClick);

    LoadFlag(m_notifyOnline, "notify_sign_in", 1);
    LoadFlag(m_notifyMessage, "notify_new_im", 1);
    LoadFlag(m_messageSoundAlways, "notify_new_im_always", 0);
    LoadFlag(m_notifyJoin, "notify_new_join_conf", 0);
    LoadFlag(m_notifyCall, "notify_incoming_call", 1);
    LoadFlag(m_notifyFinished, "notify_call_finished", 1);
    LoadFlag(m_bringToFront, "activate_app_on_inbound_call", 0);

    QString signIn = GetSettingsValue(QStringLiteral("sound_sign_in")).toString();
    QString message = GetSettingsValue(QStringLiteral("sound_new_im")).toString();
    if (!signIn.isEmpty())
        m_signInRow->setCheckState(0, Qt::Checked);
    if (!message.isEmpty())
        m_messageRow->setCheckState(0, Qt::Checked);
    // A row always shows a file: the stored one while it exists, else the default.
    if (signIn.isEmpty() || !QFile::exists(signIn))
        signIn = DefaultSound(true);
    if (message.isEmpty() || !QFile::exists(message))
        message = DefaultSound(false);
    setSoundTreeRow(m_signInRow, signIn);
    setSoundTreeRow(m_messageRow, message);
    m_tree->setColumnWidth(1, m_tree->columnWidth(1) + 50);
    m_note->setText(tr("Note: double click an item to change sound file."));
    m_note->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));
    m_tree->setFocus();

    duration->hide();
    LoadFlag(m_growl, "use_growl", 0);
    m_tree->setAttribute(Qt::WA_MacShowFocusRect, false);
}

AlertsPage::~AlertsPage() = default;

QString AlertsPage::DefaultSound(bool signIn)
{
    return QCoreApplication::applicationDirPath() +
           (signIn ? QStringLiteral("/../Resources/sounds/online.wav") : QStringLiteral("/../Resources/sounds/message.wav"));
}

void AlertsPage::setSoundTreeRow(QTreeWidgetItem *row, const QString &path)
{
    if (!row || path.isEmpty())
        return;
    const QString name = path.split(QLatin1Char('/')).last();
    row->setText(2, name);
    row->setData(2, Qt::UserRole, path);
    row->setToolTip(2, path);
    m_tree->resizeColumnToContents(2);
    m_tree->setColumnWidth(2, m_tree->columnWidth(2) + 50);
}

void AlertsPage::onClick(QTreeWidgetItem *row, int column)
{
    if (column == 3)
        PlaySoundFile(RowPath(row));
}

void AlertsPage::onDoubleClick(QTreeWidgetItem *row, int column)
{
    if (column != 1 && column != 2)
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open Sound File"), QStringLiteral("/home/"), tr("Sound Files (*.wav)"));
    setSoundTreeRow(row, path);
}

void AlertsPage::SaveActivateOnInboundCall()
{
    SaveFlag(m_bringToFront, "activate_app_on_inbound_call");
}

void AlertsPage::SaveNotifications()
{
    SaveFlag(m_notifyCall, "notify_incoming_call");
    SaveFlag(m_notifyOnline, "notify_sign_in");
    SaveFlag(m_notifyMessage, "notify_new_im");
    SaveFlag(m_messageSoundAlways, "notify_new_im_always");
    SaveFlag(m_notifyJoin, "notify_new_join_conf");
    SaveFlag(m_notifyFinished, "notify_call_finished");
}

void AlertsPage::SaveSounds()
{
    SetSettingsValue(QStringLiteral("sound_sign_in"),
                     m_signInRow->checkState(0) == Qt::Checked ? RowPath(m_signInRow) : QString());
    SetSettingsValue(QStringLiteral("sound_new_im"),
                     m_messageRow->checkState(0) == Qt::Checked ? RowPath(m_messageRow) : QString());
}

void AlertsPage::SaveGrowl()
{
    SaveFlag(m_growl, "use_growl");
}
