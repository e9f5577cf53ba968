// The module bar of the contacts page: which module each of the six buttons
// opens, the phone button's state, the blinking voicemail button, the fax
// flag, the header links, and the updates strip.

#include "ui/contacts/contactsview.h"
#include "ui/fax/sendfaxdialog.h"

#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/modulebarmanager.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/updater.h"
#include "core/xmpp/jabberclient.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/fax/faxviewdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/modules/modulesdialog.h"
#include "ui/modules/oscdialog.h"
#include "ui/modules/videophonedialog.h"
#include "ui/preferences/preferencesdialog.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/voicemail/voicemaildialog.h"

// Qt
#include <QCursor>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace {

// One name covers two cases: this plain picture stands for "no new voicemail" and also for the
// dark half of a blink. The active picture is the bright half, and it is what stays up once a
// blink has run out.
const QString kVoicemailIcon = QStringLiteral(":/images3/voicemail2.svg");
const QString kVoicemailActiveIcon = QStringLiteral(":/images3/voicemail_active2.svg");
// Kept as a property on m_voicemailTimer. True means the last tick put up the active picture, so
// the next tick goes back to the plain one.
const char *const kBlinkProperty = "custom_started_property";
// Ticks blinked so far and the blink's length in ticks, as on the tray icon:
// a blink lasts "blink_duration" minutes, then the new-voicemail picture stays.
const char *const kBlinkTicksProperty = "counter";
const char *const kBlinkLengthProperty = "duration";
// RestartVoicemailBlink turns this into ticks per second with the integer division 1000 / 500 = 2.
// A value that does not divide 1000 would bend the blink's length, and one above 1000 would make
// the length zero.
constexpr int kVoicemailBlinkMs = 500;
// Menu entries that open no module of the bar.
constexpr int kChatHistoryEntry = -1;
constexpr int kMyModulesEntry = -2;
constexpr int kOrganizeIconsEntry = -3;

// The pointer must not be null, so callers test their window first. showNormal() brings a
// minimised window back, which raise() and activateWindow() alone would not do; it also takes a
// maximised window out of that state.
void BringUp(QWidget *window)
{
    window->showNormal();
    window->activateWindow();
    window->raise();
}

} // namespace

// Readiness outranks the rest: with ready false the issue picture is returned whatever dnd and
// callerIdBlock say. Otherwise the block picks the family and dnd the variant, so (true, true, 2)
// gives the yellow DND picture. A block value other than 1 or 2 counts as no block.
QString ContactsView::PhoneModuleIconFor(bool ready, bool dnd, int callerIdBlock)
{
    if (!ready)
        return QStringLiteral(":/images3/issue.svg");
    switch (callerIdBlock) {
    case 1:
        return dnd ? QStringLiteral(":/images3/block_callerid_dnd_black.svg")
                   : QStringLiteral(":/images3/block_callerid_black.svg");
    case 2:
        return dnd ? QStringLiteral(":/images3/block_callerid_dnd_yellow.svg")
                   : QStringLiteral(":/images3/block_callerid_yellow.svg");
    default:
        return dnd ? QStringLiteral(":/images3/phone_dnd.svg") : QStringLiteral(":/images3/phone_2.svg");
    }
}

// Builds up to three lines in a fixed order: status, caller ID, DND. The caller ID line appears
// even when the phone is not ready, while the DND line needs ready as well. With an empty status,
// no block and no DND the list stays empty and the tip falls back to the plain word "Phone".
QString ContactsView::PhoneModuleToolTipFor(const QString &status, bool ready, bool dnd, int callerIdBlock)
{
    QStringList lines;
    if (!status.isEmpty())
        lines.append(status);
    if (callerIdBlock == 2)
        lines.append(tr("Your Outbound Caller ID is set to Anonymous for the next call"));
    else if (callerIdBlock == 1)
        lines.append(tr("Your Outbound Caller ID is set to Anonymous"));
    if (ready && dnd)
        lines.append(tr("Your phone is set on DND. You won't receive any calls."));
    return lines.isEmpty() ? tr("Phone") : lines.join(QLatin1Char('\n'));
}

// Qt::UniqueConnection lets this run more than once without a click being handled twice. The
// global objects are tested at the moment of the call, so one that does not exist yet gets no
// connection from this run. A repeated call also zeroes the blink counters.
void ContactsView::ConnectModuleBar()
{
    for (int slot = 0; slot < ModuleBarManager::kBarSlots; ++slot) {
        connect(ui->lblModule[slot], &QPushButton::clicked, this, &ContactsView::OnModuleLabelClicked,
                Qt::UniqueConnection);
        connect(ui->lblModuleText[slot], &QTaveloLabel::clicked, this, &ContactsView::OnModuleLabelClicked,
                Qt::UniqueConnection);
        // The whole button takes the click, the gaps around its icon and
        // label too.
        QWidget *cell = ui->lblModule[slot]->parentWidget();
        cell->setCursor(Qt::PointingHandCursor);
        // Installing the same filter again moves it rather than doubling it, so this line also
        // stands a repeated call.
        cell->installEventFilter(this);
    }
    connect(ui->lblMoreModules, &QPushButton::clicked, this, &ContactsView::ShowPopupWithOtherModules,
            Qt::UniqueConnection);
    for (QTaveloLabel *label : {ui->label_2, ui->label_3})
        connect(label, &QTaveloLabel::clicked, this, &ContactsView::ShowPopupWithOtherModules, Qt::UniqueConnection);
    // These three share one slot, which tells them apart by sender(); a label added here needs its
    // own branch in OnLabelClicked.
    for (QTaveloLabel *label : {ui->lblSettings, ui->lblHelp, ui->lblLogo})
        connect(label, &QTaveloLabel::clicked, this, &ContactsView::OnLabelClicked, Qt::UniqueConnection);
    for (QTaveloLabel *label : {ui->lblNotificationIcon, ui->lblNotification})
        connect(label, &QTaveloLabel::clicked, this, &ContactsView::onNotificationClicked, Qt::UniqueConnection);
    m_voicemailTimer.setInterval(kVoicemailBlinkMs);
    m_voicemailTimer.setProperty(kBlinkProperty, false);
    m_voicemailTimer.setProperty(kBlinkTicksProperty, 0);
    // Zero ticks out of a length of zero counts as a blink that has run out, so nothing blinks
    // until RestartVoicemailBlink sets a real length.
    m_voicemailTimer.setProperty(kBlinkLengthProperty, 0);
    connect(&m_voicemailTimer, &QTimer::timeout, this, &ContactsView::OnVoicemailTimer, Qt::UniqueConnection);

    if (g_pModuleBarManager)
        connect(g_pModuleBarManager, &ModuleBarManager::modulesUpdated, this, &ContactsView::OnModulesUpdated,
                Qt::UniqueConnection);
    if (gUpdater)
        connect(gUpdater, &Updater::newVersionNotificationChanged, this, &ContactsView::updateNewVersionNotification,
                Qt::UniqueConnection);
    if (gPhone) {
        // Both signals lead to the same full refresh, which reads the whole state from gPhone
        // again. A DND change is not among them; it reaches the button through
        // UpdatePhoneDNDState.
        connect(gPhone, &Phone::registrationStatusChanged, this, &ContactsView::UpdatePhoneModuleIcon,
                Qt::UniqueConnection);
        connect(gPhone, &Phone::callerIDBlockStatusChanged, this, &ContactsView::UpdatePhoneModuleIcon,
                Qt::UniqueConnection);
    }
    if (g_pMainWindow) {
        const MainWindowForm &window = g_pMainWindow->form();
        // Pairs each menu action with the number OpenModule switches on, so the menu and the bar
        // share one way of opening things. A null action is skipped in the loop below.
        const std::pair<QAction *, int> actions[] = {
            {window.actionPhone, ModuleBarManager::ModulePhone},
            {window.actionConference, ModuleBarManager::ModuleConference},
            {window.actionVoicemail, ModuleBarManager::ModuleVoicemail},
            {window.actionAgentPanel, ModuleBarManager::ModuleAgentPanel},
            {window.actionSupervisorPanel, ModuleBarManager::ModuleSupervisor},
            {window.actionGroupChat, ModuleBarManager::ModuleGroupChat},
            {window.actionSms, ModuleBarManager::ModuleSMS},
            {window.actionParkedCalls, ModuleBarManager::ModuleCallParking},
            {window.actionOnlineSelfCare, ModuleBarManager::ModuleSelfCare},
            {window.actionSendFax, ModuleBarManager::ModuleSendFax},
            {window.actionSurveillanceCamera, ModuleBarManager::ModuleCCTV},
            {window.actionPersonalDialer, ModuleBarManager::ModuleMyDialer},
            {window.actionChatHistory, kChatHistoryEntry},
            {window.actionModules_2, kMyModulesEntry},
            {window.actionOrganizeModuleIcons, kOrganizeIconsEntry}};
        for (const auto &entry : actions) {
            if (!entry.first)
                continue;
            // ModuleOfSender reads this property back when the action fires. It has to hold one of
            // OpenModule's case values, otherwise the entry does nothing.
            entry.first->setProperty("tavelo_module", entry.second);
            connect(entry.first, &QAction::triggered, this, &ContactsView::OnModuleLabelClicked, Qt::UniqueConnection);
        }
        if (window.actionViewFaxes)
            connect(window.actionViewFaxes, &QAction::triggered, this, &ContactsView::showFaxHistoryDialog,
                    Qt::UniqueConnection);
    }
}

// ---------------------------------------------------------------------------
// The bar

void ContactsView::OnModulesUpdated()
{
    if (!g_pModuleBarManager)
        return;
    for (int slot = 0; slot < ModuleBarManager::kBarSlots; ++slot) {
        const int module = g_pModuleBarManager->moduleAt(slot);
        QWidget *cell = ui->lblModule[slot]->parentWidget();
        // A negative number from moduleAt marks an empty slot. The whole cell is hidden, icon and
        // label together, and its old picture and text are left as they were.
        cell->setVisible(module >= 0);
        if (module < 0)
            continue;
        ui->lblModule[slot]->setIcon(QIcon(g_pModuleBarManager->moduleImage(module)));
        ui->lblModuleText[slot]->setText(g_pModuleBarManager->moduleName(module));
        // Slot 0 keeps its tooltip here because UpdatePhoneModuleIcon writes a richer one with
        // status, caller ID and DND.
        if (slot > 0) {
            ui->lblModule[slot]->setToolTip(g_pModuleBarManager->moduleName(module));
            ui->lblModuleText[slot]->setToolTip(g_pModuleBarManager->moduleName(module));
        }
    }
    ui->lblMoreModules->parentWidget()->setVisible(!g_pModuleBarManager->overflowModules().isEmpty());
    // Has to follow the loop, which has just put the manager's general picture on slot 0. Called
    // earlier, the state picture of the phone would be overwritten.
    UpdatePhoneModuleIcon();
    // Slot 0 is left to the phone button, so a voicemail position counts from 1 up to kBarSlots -
    // 1. Position 3 passes on lblModule[3]; a position of 0, a negative one or one past the bar
    // passes on null, which stops the blink timer. This too comes after the loop, since the loop
    // resets the voicemail picture.
    const int voicemail = g_pModuleBarManager->modulePosition(ModuleBarManager::ModuleVoicemail);
    updateVoicemailModule(voicemail >= 1 && voicemail < ModuleBarManager::kBarSlots ? ui->lblModule[voicemail]
                                                                                     : nullptr);
}

// Depends on sender(), which is set only while a slot runs in answer to a signal, so call it
// straight from such a slot. A bar button or label is matched to its slot and the manager is asked
// what sits there now, so the answer follows a reordered bar. Menu actions carry their number in a
// property instead.
int ContactsView::ModuleOfSender() const
{
    QObject *source = sender();
    if (!source)
        return -2;
    for (int slot = 0; slot < ModuleBarManager::kBarSlots; ++slot) {
        if (source == ui->lblModule[slot] || source == ui->lblModuleText[slot])
            return g_pModuleBarManager ? g_pModuleBarManager->moduleAt(slot) : -2;
    }
    const QVariant module = source->property("tavelo_module");
    return module.isValid() ? module.toInt() : -2;
}

// Handles left clicks on a cell and returns true to end the event there. The module opens on
// release, and only if the pointer is still inside the cell, so dragging off before letting go
// cancels the click as on a normal button. Other mouse buttons and other widgets return false and
// pass through.
bool ContactsView::HandleModuleCellClick(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // This test must stay ahead of the cast to QMouseEvent below, which is valid for these event
    // types but not for events in general.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    for (int slot = 0; slot < ModuleBarManager::kBarSlots; ++slot) {
        QWidget *cell = ui->lblModule[slot]->parentWidget();
        if (watched != cell)
            continue;
        // Only what falls between the icon and the label reaches the cell:
        // those two take their own clicks.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (type == QEvent::MouseButtonRelease && cell->rect().contains(mouse->pos()) && g_pModuleBarManager) {
            unfocusSearchBox();
            OpenModule(g_pModuleBarManager->moduleAt(slot));
        }
        return true;
    }
    return false;
}

void ContactsView::OnModuleLabelClicked()
{
    unfocusSearchBox();
    // 2., 3.
    OpenModule(ModuleOfSender());
}

// The common end point for bar clicks, cell clicks and menu entries. Most branches test their
// global first and do nothing without it. A number with no case is ignored, so a new module needs
// a case here before its button does anything.
void ContactsView::OpenModule(int module)
{
    switch (module) {
    case ModuleBarManager::ModulePhone:
        // A default device of -1 means that none is configured. That case, like a missing phone
        // object, asks the user first: OK leads to the device settings, Cancel leaves everything
        // as it was.
        if (gPhone && gPhone->m_defaultDevice != -1) {
            if (gModuleWindowManager)
                gModuleWindowManager->ShowPhoneDialog(true);
        } else if (MsgBoxInformation(tr("Phone is not configured. Press OK to configure it."),
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     QString::fromLatin1(tavelo::kDisplayName)) == QMessageBox::Ok &&
                   gModuleWindowManager) {
            gModuleWindowManager->ConfigurePhoneDevices(g_pMainWindow);
        }
        break;
    case ModuleBarManager::ModuleConference:
        if (gModuleWindowManager)
            gModuleWindowManager->ShowConferenceDialog(true);
        break;
    case ModuleBarManager::ModuleVoicemail:
        showVoicemailDialog();
        break;
    case ModuleBarManager::ModuleAgentPanel:
        if (g_pAgentPanelWindow) {
            g_pAgentPanelWindow->Show(true);
            BringUp(g_pAgentPanelWindow);
        }
        break;
    case ModuleBarManager::ModuleSupervisor:
        if (g_pSupervisorWindow)
            BringUp(g_pSupervisorWindow);
        break;
    case ModuleBarManager::ModuleGroupChat: {
        JabberClient *chat = g_pServer ? g_pServer->jabberClient() : nullptr;
        // Without a running chat client the window manager is still called, with false instead of
        // true, and the user is then told why chat is unavailable.
        if (chat && chat->isRunning()) {
            if (gModuleWindowManager)
                gModuleWindowManager->ShowMUCDialog(true);
        } else {
            if (gModuleWindowManager)
                gModuleWindowManager->ShowMUCDialog(false);
            MsgBoxInformation(tr("You are not connected to the Chat server."), QMessageBox::Ok,
                              QString::fromLatin1(tavelo::kDisplayName));
        }
        break;
    }
    case ModuleBarManager::ModuleSMS:
        if (g_pSmsModuleWidget)
            g_pSmsModuleWidget->Show();
        break;
    case ModuleBarManager::ModuleCallParking:
        if (gModuleWindowManager)
            gModuleWindowManager->ShowParkingDialog(true);
        break;
    case ModuleBarManager::ModuleMyDialer:
        if (gModuleWindowManager)
            gModuleWindowManager->ShowPersonalDialerDialog(true, false);
        break;
    case kMyModulesEntry:
        // "My modules": the preferences on their Modules page.
        PreferencesDialog::Open(PreferencesDialog::OpenModules);
        break;
    case kChatHistoryEntry:
        // The chat history entry of the main window's menu.
        if (g_pChatHistoryWindow)
            BringUp(g_pChatHistoryWindow);
        break;
    case kOrganizeIconsEntry: {
        // A local object: exec() holds this method until the dialog closes, and the dialog is
        // destroyed at the end of the case. The braces around the case are needed, as C++ does not
        // let the later labels jump past its construction.
        ModulesDialog organiser;
        organiser.exec();
        break;
    }
    case ModuleBarManager::ModuleSelfCare:
        if (g_pOSCDialog) {
            g_pOSCDialog->raise();
            g_pOSCDialog->activateWindow();
        } else {
            auto *portal = new OSCDialog(nullptr);
            portal->show();
        }
        break;
    case ModuleBarManager::ModuleCCTV:
        if (g_pVideoPhoneDialog) {
            g_pVideoPhoneDialog->show();
            g_pVideoPhoneDialog->raise();
            g_pVideoPhoneDialog->activateWindow();
        } else {
            // Shown by its constructor.
            auto *camera = new VideophoneDialog(nullptr);
            camera->activateWindow();
        }
        break;
    case ModuleBarManager::ModuleSendFax: {
        // No existing window is looked for, so two clicks give two fax windows. The dialog lives
        // on the heap because show() returns at once and a local one would vanish with this call.
        auto *fax = new SendFaxDialog(QString(), QString(), QString(), nullptr);
        fax->show();
        fax->activateWindow();
        break;
    }
    default:
        break;
    }
}

void ContactsView::ShowPopupWithOtherModules()
{
    // popup() does not wait for a choice, unlike exec(), so the search box loses its focus while
    // the menu is still open.
    if (g_pMainWindow && g_pMainWindow->form().menuDots)
        g_pMainWindow->form().menuDots->popup(QCursor::pos());
    unfocusSearchBox();
}

// Settings and Help trigger the main window's own actions, so whatever is connected to those
// actions runs for the header links too, and a change there needs no second edit here.
void ContactsView::OnLabelClicked()
{
    QObject *source = sender();
    if (source == ui->lblSettings) {
        // The preferences dialog opens through the main window's command.
        if (g_pMainWindow && g_pMainWindow->form().actionPreferences)
            g_pMainWindow->form().actionPreferences->trigger();
    } else if (source == ui->lblHelp) {
        // The same as the Help menu's entry.
        if (g_pMainWindow && g_pMainWindow->form().actionHelp)
            g_pMainWindow->form().actionHelp->trigger();
    } else if (source == ui->lblLogo) {
        // Read at each click, so a changed setting takes effect without a restart. With an empty
        // address the logo does nothing.
        const QString address = GetSettingsValue(QStringLiteral("home_page_url")).toString();
        if (!address.isEmpty())
            OpenLinkInDefaultApplication(address, true);
    }
}

// ---------------------------------------------------------------------------
// The phone button

void ContactsView::UpdatePhoneModuleIcon()
{
    // Every value has a fallback for a missing phone: not ready, no DND, no block, empty status.
    // The button then shows the issue picture with the tip "Phone". The result is written straight
    // to slot 0, so that slot must remain the phone's.
    const bool ready = gPhone && gPhone->m_bRegistered;
    const bool dnd = gPhone && gPhone->IsPhoneDND();
    const int block = gPhone ? gPhone->callerIDBlockStatus() : 0;
    const QString status = gPhone ? gPhone->m_registrationStatus : QString();
    ui->lblModule[0]->setIcon(QIcon(PhoneModuleIconFor(ready, dnd, block)));
    const QString tip = PhoneModuleToolTipFor(status, ready, dnd, block);
    ui->lblModule[0]->setToolTip(tip);
    ui->lblModuleText[0]->setToolTip(tip);
}

void ContactsView::UpdatePhoneDNDState()
{
    const bool dnd = gPhone && gPhone->IsPhoneDND();
    m_statusPhoneDnd->setChecked(dnd);
    // setChecked() emits toggled when the value changes, but not triggered. A handler connected to
    // toggled on this action would therefore run from here as well.
    if (g_pMainWindow)
        g_pMainWindow->form().actionPhoneDNDTray->setChecked(dnd);
    UpdatePhoneModuleIcon();
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

// ---------------------------------------------------------------------------
// Voicemail and fax

void ContactsView::UpdateVoicemailIndicator(int newCount, int oldCount, bool notify)
{
    // The old count plays no part; a rise is judged against the count stored by the last call.
    // Going from 2 to 3 restarts the blink and, with notify set, shows the tray message. Going
    // from 3 to 1 does neither, and going to 0 ends the blink in updateVoicemailModule. The notify
    // flag holds back the message but not the blink.
    Q_UNUSED(oldCount)
    const int previous = m_newVoicemails;
    // The previous value must be read before this line, and the new one must be in place before
    // updateVoicemailModule below, which chooses the picture from it.
    m_newVoicemails = newCount;
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
    if (newCount > previous && notify && g_pMainWindow && QSystemTrayIcon::supportsMessages())
        g_pMainWindow->showTrayIconMessage(QString::fromLatin1(tavelo::kDisplayName),
                                           tr("You have received new voicemail message"), QString(), 10000,
                                           QSystemTrayIcon::Information);
    // A rise starts the blink again from its beginning; an equal or smaller
    // count lets a running blink run out.
    if (newCount > previous)
        RestartVoicemailBlink();
    // Comes after the restart above, because updateVoicemailModule checks the tick counters to
    // decide between blinking and the steady picture. In the other order a new message after a
    // finished blink would not start the timer.
    const int slot =
        g_pModuleBarManager ? g_pModuleBarManager->modulePosition(ModuleBarManager::ModuleVoicemail) : -1;
    updateVoicemailModule(slot >= 1 && slot < ModuleBarManager::kBarSlots ? ui->lblModule[slot] : nullptr);
}

// Brings the button and the timer in line with m_newVoicemails and the tick counters. A null
// button means voicemail has no place on the bar.
void ContactsView::updateVoicemailModule(QPushButton *button)
{
    if (m_voicemailButton && m_voicemailButton != button)
        m_voicemailButton->setIcon(QIcon(kVoicemailIcon));
    m_voicemailButton = button;
    if (!button) {
        // The tick count is kept. If the button comes back after 40 of 240 ticks, the blink goes
        // on for the remaining 200.
        m_voicemailTimer.stop();
        return;
    }
    // The blinking branch below puts up the plain picture, so the phase has to match it; the next
    // tick then shows the active one. The tick count is not touched, so calling this often does
    // not lengthen the blink.
    m_voicemailTimer.setProperty(kBlinkProperty, false);
    if (m_newVoicemails == 0) {
        m_voicemailTimer.stop();
        SetVoicemailPicture(button, kVoicemailIcon);
    } else if (VoicemailBlinkRanOut()) {
        // The blink is over: the button keeps showing that voicemail waits.
        m_voicemailTimer.stop();
        SetVoicemailPicture(button, kVoicemailActiveIcon);
    } else {
        SetVoicemailPicture(button, kVoicemailIcon);
        // start() on a running timer begins its interval anew, so without this test frequent
        // updates could keep pushing the next tick away.
        if (!m_voicemailTimer.isActive())
            m_voicemailTimer.start();
    }
}

// Sets the counters but does not start the timer; updateVoicemailModule does that, and has to be
// called afterwards.
void ContactsView::RestartVoicemailBlink()
{
    const int minutes = GetSettingsValue(QStringLiteral("blink_duration"), QStringLiteral("2")).toInt();
    m_voicemailTimer.setProperty(kBlinkTicksProperty, 0);
    // The default of 2 minutes gives 2 * 60 * 2 = 240 ticks. Zero, a negative number or text that
    // is not a number gives a length of 0, so the button goes straight to the steady active
    // picture.
    m_voicemailTimer.setProperty(kBlinkLengthProperty, qMax(0, minutes) * 60 * (1000 / kVoicemailBlinkMs));
}

bool ContactsView::VoicemailBlinkRanOut() const
{
    return m_voicemailTimer.property(kBlinkTicksProperty).toInt() >=
           m_voicemailTimer.property(kBlinkLengthProperty).toInt();
}

// A QIcon does not hand back the path it was made from, so the path is kept beside it as a
// property. Setting the icon directly would leave that property behind.
void ContactsView::SetVoicemailPicture(QPushButton *button, const QString &picture)
{
    button->setIcon(QIcon(picture));
    button->setProperty("voicemail_icon", picture);
}

// Swaps the picture, flips the phase and counts one tick. From a fresh start, odd ticks show the
// active picture and even ones the plain one.
void ContactsView::OnVoicemailTimer()
{
    if (!m_voicemailButton) {
        m_voicemailTimer.stop();
        return;
    }
    const bool active = m_voicemailTimer.property(kBlinkProperty).toBool();
    SetVoicemailPicture(m_voicemailButton, active ? kVoicemailIcon : kVoicemailActiveIcon);
    m_voicemailTimer.setProperty(kBlinkProperty, !active);
    m_voicemailTimer.setProperty(kBlinkTicksProperty, m_voicemailTimer.property(kBlinkTicksProperty).toInt() + 1);
    // Tick 240 of 240 has just put up the plain picture, so the active one is set again here. Both
    // changes happen in one call, and the button ends on the active picture whichever phase the
    // last tick had.
    if (VoicemailBlinkRanOut()) {
        m_voicemailTimer.stop();
        SetVoicemailPicture(m_voicemailButton, kVoicemailActiveIcon);
    }
}

void ContactsView::showVoicemailDialog()
{
    if (!g_pVoicemailDialog)
        return;
    g_pVoicemailDialog->ReloadMessages();
    g_pVoicemailDialog->SelectNewMessagesTab();
    BringUp(g_pVoicemailDialog);
}

// No button of the bar changes here: the flag is stored first and the main window is then asked to
// refresh the application icon.
void ContactsView::UpdateFaxModuleIcon(bool newFax)
{
    m_newFax = newFax;
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

void ContactsView::showFaxHistoryDialog()
{
    // One fax history per opening, modal over the contacts page; it clears
    // the new-fax flag as it closes.
    UpdateFaxModuleIcon(false);
    // The flag is already down when the dialog opens. exec() blocks until it closes, and as a
    // local object the dialog is destroyed on return.
    FaxViewDialog dialog(this);
    dialog.exec();
}

// ---------------------------------------------------------------------------
// Updates strip and switched-off features

void ContactsView::updateNewVersionNotification()
{
    // An empty notice is the sign for "nothing to show", which updateUpdatesArea and
    // onNotificationClicked both go by. A forced update names the days left, held at zero or
    // above, so -3 reads as 0 days remaining.
    if (!Updater::shouldDisplayNotification())
        m_updateNotice.clear();
    else if (Updater::isForcedUpdateAvailable())
        m_updateNotice = tr("Updates available, %1 days remaining").arg(qMax(0, Updater::getDaysLeft()));
    else
        m_updateNotice = tr("Updates available");
    updateUpdatesArea();
}

// Draws the strip purely from m_updateNotice without asking the updater again, so it can be called
// at any time to repaint the current state.
void ContactsView::updateUpdatesArea()
{
    if (m_updateNotice.isEmpty()) {
        ui->widgetNotification->hide();
        return;
    }
    ui->lblNotificationIcon->setPixmap(QPixmap(QStringLiteral(":/images3/updates-info.png")));
    ui->lblNotification->setText(m_updateNotice);
    ui->widgetNotification->show();
}

void ContactsView::onNotificationClicked()
{
    // The notice is worked out through static calls that need no updater object, so gUpdater has
    // to be tested separately before it is used.
    if (!m_updateNotice.isEmpty() && gUpdater)
        gUpdater->checkForUpdates(true);
}

void ContactsView::updatePersonalDialerIcon(const QString &image)
{
    if (!g_pModuleBarManager)
        return;
    // The manager gets the picture even when the dialer is not on the bar. The button is then
    // changed directly, and only from slot 1 on, because slot 0 shows the phone's state.
    g_pModuleBarManager->setPersonalDialerImage(image);
    const int slot = g_pModuleBarManager->modulePosition(ModuleBarManager::ModuleMyDialer);
    if (slot >= 1 && slot < ModuleBarManager::kBarSlots)
        ui->lblModule[slot]->setIcon(QIcon(image));
}
