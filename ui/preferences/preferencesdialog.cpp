#include "ui/preferences/preferencesdialog.h"

#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "ui/contacts/contactsview.h"
#include "ui/preferences/advancedpage.h"
#include "ui/preferences/alertspage.h"
#include "ui/preferences/chatpage.h"
#include "ui/preferences/contactspage.h"
#include "ui/preferences/generalpage.h"
#include "ui/preferences/languagesettings.h"
#include "ui/preferences/modulespage.h"
#include "ui/preferences/phonepage.h"
#include "ui/preferences/profilespage.h"
#include "ui/preferences/videopage.h"

// Qt
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char kDialogStyle[] =
    "QDialog{background-color:white;}"
    "#widgetSideMenu{background-color:#F2F2F2;}"
    "QGroupBox{background-color:transparent;border:1px solid #ddd;margin-top:35px;}"
    "QGroupBox::title{subcontrol-origin:margin;subcontrol-position:top left;background-color:white;color:#292727;}";

const char kSideMenuStyle[] =
    "QPushButton{border:none;background-color:#F2F2F2;color:#292727;min-height:55px;max-height:55px;"
    "font-size:17px;text-align:left;padding-left:25px;}"
    "QPushButton:checked{background-color:#6A6767;color:white;}";

const char kTabPaneStyle[] = "QTabWidget::pane {border:1px solid #ccc;background-color:white;top: -10px;padding-top:10px;}";

/// Makes `tab` the current tab of `tabs` when `tabs` holds it.
void ShowTabIfPresent(QTabWidget *tabs, const char *tabName)
{
    if (!tabs)
        return;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->objectName() == QLatin1String(tabName)) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace

PreferencesDialog::PreferencesDialog(QWidget *parent, int page)
    : QDialog(parent)
{
    BuildFrame();
    // The pages load themselves as they are built; each connects its own
    // controls once they hold their stored values.
    m_general = new GeneralPage(m_stack);
    m_phone = new PhonePage(m_stack);
    m_video = new VideoPage(m_stack);
    m_contacts = new ContactsPage(m_stack);
    m_alerts = new AlertsPage(m_stack);
    m_chat = new ChatPage(m_stack);
    m_profiles = new ProfilesPage(m_stack);
    m_advanced = new AdvancedPage(m_stack);
    m_modules = new ModulesPage(m_stack);
    for (QWidget *pageWidget : std::initializer_list<QWidget *>{m_general, m_phone, m_video, m_contacts, m_alerts,
                                                                m_chat, m_profiles, m_advanced, m_modules})
        m_stack->addWidget(pageWidget);
    m_stack->setCurrentIndex(PageGeneral);

    installEventFilter(this);
    if (page == PageContacts)
        updateInterface(m_sideButtons.value(PageContacts));
    // Without chat there is no Chat page to open, nor a chat double-click.
    if (g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat)) {
        m_sideButtons.value(PageChat)->hide();
        m_contacts->SetChatAvailable(false);
    }
    setStyleSheet(styleSheet() + QLatin1String(kTabPaneStyle));
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::BuildFrame()
{
    setObjectName(QStringLiteral("PreferencesDialog"));
    resize(948, 764);
    setSizeGripEnabled(false);
    setWindowTitle(tr("Preferences"));
    setStyleSheet(QLatin1String(kDialogStyle));

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_7"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("widget_11"));
    header->setFixedHeight(55);
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("QWidget{background-color:#1588C9;}"));
    auto *headerLayout = new QHBoxLayout(header);
    auto *title = new QLabel(tr("Preferences"), header);
    title->setObjectName(QStringLiteral("label_59"));
    title->setStyleSheet(QStringLiteral("color:white;font-size:20px;"));
    headerLayout->addWidget(title);
    grid->addWidget(header, 0, 0, 1, 2);

    auto *sideMenu = new QWidget(this);
    sideMenu->setObjectName(QStringLiteral("widgetSideMenu"));
    sideMenu->setMinimumWidth(140);
    sideMenu->setAttribute(Qt::WA_StyledBackground, true);
    sideMenu->setStyleSheet(QLatin1String(kSideMenuStyle));
    auto *sideLayout = new QVBoxLayout(sideMenu);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(sideMenu);
    scroll->setObjectName(QStringLiteral("scrollArea_10"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *buttons = new QWidget(scroll);
    buttons->setObjectName(QStringLiteral("scrollAreaWidgetContents_10"));
    buttons->setAttribute(Qt::WA_StyledBackground, true);
    buttons->setStyleSheet(QStringLiteral("#scrollAreaWidgetContents_10{background-color:#F2F2F2;}"));
    auto *buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->setSpacing(0);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_sideButtons = QList<QPushButton *>();
    for (int i = 0; i <= PageModules; ++i)
        m_sideButtons.append(nullptr);
    // Top to bottom; each shows the page of its index.
    AddSideButton(buttons, "toolBtnGeneral", tr("General"), PageGeneral);
    AddSideButton(buttons, "toolButtonContacts", tr("Contacts"), PageContacts);
    AddSideButton(buttons, "toolBtnSIP", tr("Phone"), PagePhone);
    AddSideButton(buttons, "toolButtonVideo", tr("Video"), PageVideo);
    AddSideButton(buttons, "toolButtonModules", tr("Modules"), PageModules);
    AddSideButton(buttons, "toolBtnAlerts", tr("Alerts"), PageAlerts);
    AddSideButton(buttons, "toolBtnChat", tr("Chat"), PageChat);
    AddSideButton(buttons, "toolBtnProfiles", tr("Profiles"), PageProfiles);
    AddSideButton(buttons, "toolButtonAdvanced", tr("Advanced"), PageAdvanced);
    buttonLayout->addStretch(1);
    scroll->setWidget(buttons);
    sideLayout->addWidget(scroll);
    grid->addWidget(sideMenu, 1, 0);

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout"));
    right->setContentsMargins(right->contentsMargins().left(), 0, 9, 9);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setContextMenuPolicy(Qt::NoContextMenu);
    m_stack->setStyleSheet(QStringLiteral(".QWidget{background-color:white;}"));
    right->addWidget(m_stack, 1);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("widget_4"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    barLayout->setContentsMargins(barLayout->contentsMargins().left(), 0, 15, 0);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, bar);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setCursor(Qt::PointingHandCursor);
    barLayout->addWidget(m_buttonBox);
    right->addWidget(bar);
    grid->addLayout(right, 1, 1);
    // The pages take the width the side menu does not need.
    grid->setColumnStretch(1, 1);

    m_sideButtons.value(PageGeneral)->setChecked(true);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &PreferencesDialog::OnAccept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::close);
}

QPushButton *PreferencesDialog::AddSideButton(QWidget *menu, const char *name, const QString &text, int page)
{
    auto *button = new QPushButton(text, menu);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("page", page);
    menu->layout()->addWidget(button);
    m_sideButtons[page] = button;
    connect(button, &QPushButton::clicked, this, &PreferencesDialog::OnSideMenuButtonClicked);
    return button;
}

void PreferencesDialog::updateInterface(QPushButton *button)
{
    if (!button)
        return;
    for (QPushButton *side : qAsConst(m_sideButtons))
        side->setChecked(false);
    button->setChecked(true);
    m_stack->setCurrentIndex(button->property("page").toInt());
}

void PreferencesDialog::OnSideMenuButtonClicked()
{
    updateInterface(qobject_cast<QPushButton *>(sender()));
}

void PreferencesDialog::SelectGooglePage()
{
    ShowTabIfPresent(m_contacts->tabs(), "tabGoogleContacts");
    updateInterface(m_sideButtons.value(PageContacts));
}

void PreferencesDialog::SelectAudioDevicesPage()
{
    ShowTabIfPresent(m_phone->tabs(), "tabAudioDevices");
    updateInterface(m_sideButtons.value(PagePhone));
}

void PreferencesDialog::SelectModulesPage()
{
    updateInterface(m_sideButtons.value(PageModules));
}

void PreferencesDialog::Open(Opening opening)
{
    PreferencesDialog dialog(nullptr, -1);
    switch (opening) {
    case OpenGeneral: break;
    case OpenGoogle: dialog.SelectGooglePage(); break;
    case OpenAudioDevices: dialog.SelectAudioDevicesPage(); break;
    case OpenModules: dialog.SelectModulesPage(); break;
    }
    dialog.exec();
}

bool PreferencesDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_W && (key->modifiers() & Qt::ControlModifier)) {
            close();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PreferencesDialog::OnAccept()
{
    // Every step runs, in this order; none stops the ones after it.
    m_general->languages()->Save();
    m_general->SaveDebugInfo();
    m_contacts->SaveDefaultActionAndDailySync();
    m_contacts->SaveOnlineUsersCondition();
    m_alerts->SaveActivateOnInboundCall();
    m_general->SaveAutoLogin();
    m_general->SaveAutoStartup();
    m_chat->SaveAutoAway();
    m_general->SaveLogLevelAndBlink();
    m_alerts->SaveNotifications();
    m_phone->SaveConfirmAndCallWaiting();
    m_modules->SaveSkype();
    m_advanced->SaveProxy();
    m_alerts->SaveSounds();
    m_phone->SavePauseMusicPlayer();
    m_phone->SaveSennheiserPort();
    m_chat->SaveChatHistory();
    m_chat->SaveStatusAndSeenMessages();
    m_general->ApplyDiagnostics();
    m_chat->SetupIdleTimer();
    m_advanced->SavePolycomPort();
    m_phone->SaveCodecs();
    m_phone->SaveSystemMeetme();
    m_phone->SaveSipPorts();
    m_general->SaveSipLogLevel();
    m_phone->SaveSipNetwork();
    m_general->ConfigureSipLogging();
    m_phone->SaveDialingRules();
    m_phone->SaveRingVolume();
    m_video->Save();
    m_modules->SaveCallPopup();
    m_general->SaveAlwaysOnTop();
    m_contacts->SaveGoogleAccount();
    const bool crmChanged = m_modules->SaveCrm();
    m_contacts->CheckGoogleAccountChange(crmChanged);
    m_chat->SaveDownloadFolder();
    m_contacts->SaveGridView();
    m_chat->SaveSidePanel();
    m_contacts->SaveHideTrunks();
    m_profiles->SaveMultipleProfiles();
    // The panel re-applies its display settings, the window levels, the
    // chat thread's log level and the surveillance camera.
    if (g_pContactsView)
        g_pContactsView->OnSettingsChanged();
    m_alerts->SaveGrowl();
    m_general->SaveSystemDpi();
    close();
}
