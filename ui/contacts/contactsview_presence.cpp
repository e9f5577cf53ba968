// The own presence of the contacts page: the status menu and its tray twins,
// what a choice publishes, the header's name, personal message and avatar,
// and auto-away after the computer was idle.

#include "ui/contacts/contactsview.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/desktop/desktopintegration.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/imageloader.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/personalinfodialog.h"

// Qt
#include <QAction>
#include <QCursor>

namespace {

// The timer's interval doubles as the auto-away state: 45000 ms is the ordinary watch, 2500 ms
// means OnIdleTimer has set the user away. The two values must stay different.
constexpr int kIdleIntervalMs = 45000;
constexpr int kAwayIntervalMs = 2500;
constexpr int kOffline = 5;

// Gives null when the server, its client or the client's running thread is absent, so callers need
// a single test.
JabberClient *RunningChat()
{
    JabberClient *chat = g_pServer ? g_pServer->jabberClient() : nullptr;
    return chat && chat->isRunning() ? chat : nullptr;
}

} // namespace

// Must run before SetJabberStatus, which uses the five presence actions without a null test. The
// checkable entries share one slot, which tells them apart by sender().
void ContactsView::BuildStatusMenu()
{
    auto add = [this](const QString &text, const QImage &icon) {
        QAction *action = m_statusMenu.addAction(QIcon(QPixmap::fromImage(icon)), text);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, &ContactsView::OnStatusClicked);
        return action;
    };
    m_statusOnline = add(tr("Online"), ImageLoader::ImageIMOnline);
    m_statusBusy = add(tr("Busy"), ImageLoader::ImageIMBusy);
    m_statusDnd = add(tr("Do not Disturb"), ImageLoader::ImageIMDnd);
    m_statusAway = add(tr("Away"), ImageLoader::ImageIMAway);
    m_statusOffline = add(tr("Offline"), ImageLoader::ImageIMOffline);
    m_statusMenu.addSeparator();
    m_statusPhoneDnd = add(tr("Phone DND"), QImage(QStringLiteral(":/images2/phone_dnd_new.png")));
    m_statusMenu.addSeparator();
    m_statusPersonalInfo = m_statusMenu.addAction(tr("Personal info and status..."));
    connect(m_statusPersonalInfo, &QAction::triggered, this, &ContactsView::OnChangePersonalMessageClicked);
}

// The current number is kept as a property of lblStatus. An unset property converts to 0, which
// counts as online.
int ContactsView::GetOurJabberStatus() const
{
    return ui->lblStatus->property("status").toInt();
}

// Brings header, menu, tray, own User, chat client and idle timer to one status. It does not write
// the profile; OnStatusClicked does, so an auto-away leaves the stored choice as it was.
void ContactsView::SetJabberStatus(int status, const QString &text)
{
    m_jabberStatusText = text;
    ui->lblStatus->setToolTip(text);
    ui->lblStatusImage->setToolTip(text);
    // Both lists must keep the same order, because the index in checked is applied to each of
    // them.
    QList<QAction *> presence{m_statusOnline, m_statusBusy, m_statusDnd, m_statusAway, m_statusOffline};
    QList<QAction *> tray;
    if (g_pMainWindow) {
        const MainWindowForm &window = g_pMainWindow->form();
        tray = {window.actionOnlineTray, window.actionBusyTray, window.actionDNDTray, window.actionAwayTray,
                window.actionOfflineTray};
    }
    for (QAction *action : presence + tray)
        action->setChecked(false);
    // The starting values describe offline, so the last two branches below need to set only the
    // label.
    const QImage *icon = &ImageLoader::ImageIMOffline;
    QString label;
    int checked = 4;
    if (status == 0 || status == 1) {
        icon = &ImageLoader::ImageIMOnline;
        label = tr("Online");
        checked = 0;
    } else if (status == 2 || status == 4) {
        icon = &ImageLoader::ImageIMAway;
        label = tr("Away");
        // Busy and Do not Disturb share presence 3; the stored profile value tells them apart.
        // With 9 stored, status 3 checks entry 2; with 3 stored, it falls through to the next
        // branch and checks entry 1.
        checked = 3;
    } else if (status == 3 && GetProfileSettingsValue(QStringLiteral("presence"), 0).toInt() == 9) {
        icon = &ImageLoader::ImageIMDnd;
        label = tr("Do not Disturb");
        checked = 2;
    } else if (status == 3) {
        icon = &ImageLoader::ImageIMBusy;
        label = tr("Busy");
        checked = 1;
    } else if (status >= 5 && status <= 8) {
        // Values 5 to 8 show the reason when there is one, and 6 to 8 keep their own number in the
        // property. They therefore do not equal kOffline in the tests further down.
        label = text.isEmpty() ? tr("Offline") : tr("Offline (%1)").arg(text);
    } else {
        // A number outside 0 to 8 is turned into 5 here, before it is stored, so the code below
        // handles it as a plain offline.
        status = kOffline;
        label = tr("Offline");
    }
    ui->lblStatusImage->setPixmap(QPixmap::fromImage(*icon));
    ui->lblStatus->setText(label);
    presence.at(checked)->setChecked(true);
    if (!tray.isEmpty())
        tray.at(checked)->setChecked(true);
    // 4., 5.
    ui->lblStatus->setProperty("status", status);
    ui->lblPersonalMessage->setEnabled(status != kOffline);
    ui->lblPersonalMessageAgent->setEnabled(status != kOffline);
    if (User *own = g_pServer ? g_pServer->FindTaveloUser() : nullptr) {
        own->SetJabberPresence(status, QString(), QString());
        if (g_pChatWindow)
            g_pChatWindow->UpdateUserState(own->GetExtension(), true);
    }
    if (status == kOffline && gModuleWindowManager)
        gModuleWindowManager->ShowMUCDialog(false);
    // Stop() is called directly, while setPresence is queued to the thread the client object
    // belongs to. The method is looked up by name at run time, so renaming it would still compile
    // but no longer reach it.
    if (JabberClient *chat = RunningChat()) {
        if (status == kOffline)
            chat->Stop();
        else
            QMetaObject::invokeMethod(chat, "setPresence", Qt::QueuedConnection, Q_ARG(int, status));
    }
    // 9., 10.
    SetupIdleTimer();
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

void ContactsView::OnStatusClicked()
{
    QObject *source = sender();
    // A click on a label only opens the menu. exec() runs its own event loop, so the chosen action
    // enters this slot again, as the sender, before the call returns.
    if (source == ui->lblStatus || source == ui->lblStatusImage) {
        m_statusMenu.exec(QCursor::pos());
        return;
    }
    // A manual choice ends an auto-away without restoring.
    m_idleTimer.setInterval(kIdleIntervalMs);

    // stored goes to the profile and presence to SetJabberStatus. They differ for Do not Disturb
    // alone, which stores 9 but publishes 3.
    struct Choice {
        QAction *menu;
        QAction *tray;
        int stored;
        int presence;
    };
    const MainWindowForm *window = g_pMainWindow ? &g_pMainWindow->form() : nullptr;
    const Choice choices[] = {
        {m_statusOnline, window ? window->actionOnlineTray : nullptr, 0, 0},
        {m_statusBusy, window ? window->actionBusyTray : nullptr, 3, 3},
        {m_statusDnd, window ? window->actionDNDTray : nullptr, 9, 3},
        {m_statusAway, window ? window->actionAwayTray : nullptr, 2, 2},
        {m_statusOffline, window ? window->actionOfflineTray : nullptr, 5, 5},
    };
    bool handled = false;
    bool offline = false;
    for (const Choice &choice : choices) {
        // Without a main window the tray pointers are null. The test for a null source keeps a
        // call without a sender from matching them.
        if (!source || (source != choice.menu && source != choice.tray))
            continue;
        // The profile must be written first, since SetJabberStatus reads it back to choose between
        // Busy and Do not Disturb.
        SetProfileSettingsValue(QStringLiteral("presence"), choice.stored);
        SetJabberStatus(choice.presence, QString());
        handled = true;
        offline = choice.presence == kOffline;
        break;
    }
    QAction *trayPhoneDnd = window ? window->actionPhoneDNDTray : nullptr;
    if (!handled && source && (source == m_statusPhoneDnd || source == trayPhoneDnd)) {
        // The click has already toggled the check mark, so it is set back to the phone's real
        // state while the server is asked for the opposite. With DND off, the mark is cleared and
        // SetDND(true, false) is called.
        const bool dnd = gPhone && gPhone->IsPhoneDND();
        static_cast<QAction *>(source)->setChecked(dnd);
        if (g_pServer)
            g_pServer->SetDND(!dnd, false);
        handled = true;
    }
    if (!handled || offline || !g_pServer || g_pServer->isFeatureDisabled(Server::FeatureChat))
        return;
    // SetJabberStatus passes a presence only to a running client; a stopped one is started here.
    JabberClient *chat = g_pServer->jabberClient();
    if (chat && !chat->isRunning())
        chat->start(QThread::InheritPriority);
}

// ---------------------------------------------------------------------------
// Auto-away

void ContactsView::SetupIdleTimer()
{
    // A setting of 0 minutes turns auto-away off.
    const int minutes = GetSettingsValue(QStringLiteral("auto_away_in"), 10).toInt();
    if (minutes != 0 && RunningChat() && GetOurJabberStatus() != kOffline) {
        // An active timer must be left alone. OnIdleTimer sets 2500 ms and then calls
        // SetJabberStatus, which comes back here; a fresh start would put the interval at 45000
        // and lose the auto-away state.
        if (!m_idleTimer.isActive())
            m_idleTimer.start(kIdleIntervalMs);
    } else {
        m_idleTimer.stop();
    }
}

void ContactsView::OnIdleTimer()
{
    // Without a reading of the idle time, nothing is decided at this tick.
    const std::optional<quint64> idle = DesktopIntegration::instance()->IdleSeconds();
    if (!idle || !RunningChat())
        return;
    if (m_idleTimer.interval() != kAwayIntervalMs) {
        // The setting is in minutes and the reading in seconds: 10 gives a limit of 600. As the
        // watch ticks every 45 seconds, the change can come up to about 45 seconds after the
        // limit.
        const quint64 limit = quint64(GetSettingsValue(QStringLiteral("auto_away_in"), 10).toInt()) * 60;
        if (*idle >= limit) {
            // Must be saved before SetJabberStatus(2) overwrites the property that
            // GetOurJabberStatus reads.
            m_idleTimer.setProperty("old_status", GetOurJabberStatus());
            m_idleTimer.setInterval(kAwayIntervalMs);
            SetJabberStatus(2, QString());
        }
    } else if (*idle <= 10) {
        // At 2.5 seconds a tick, several ticks fall within the ten seconds after an input, so a
        // short return is noticed. Do not Disturb survives the round trip: 3 is restored and the
        // profile still holds 9.
        const int previous = m_idleTimer.property("old_status").toInt();
        SetJabberStatus(previous, QString());
        m_idleTimer.setInterval(kIdleIntervalMs);
    }
}

// ---------------------------------------------------------------------------
// Header

void ContactsView::SetName()
{
    ui->lblName->setStyleSheet(QStringLiteral("QLabel { font-family:%1; font-size: 20px;color:%2;font-weight:300;}")
                                   .arg(QStringLiteral("Helvetica Neue"), QStringLiteral("#1588C9")));
    // Cleared on each run, so that a mark left by an unknown agent does not keep sending clicks on
    // the name to the logout question.
    ui->lblName->setProperty("change_agent_id", 0);
    // The agent role names the own agent.
    const QString agentNumber = GetSettingsValue(QStringLiteral("agent_number")).toString();
    if (IsCallCenterEdition() && !agentNumber.isEmpty() && g_CallCenterManager) {
        if (const Agent *agent = g_CallCenterManager->taveloAgent()) {
            ui->lblName->setText(agent->name);
            ui->lblName->setToolTip(tr("Agent number: %1").arg(agent->number));
        } else {
            ui->lblName->setText(tr("Unknown agent"));
            ui->lblName->setToolTip(
                tr("Agent number or PIN is invalid. Press to Logout and change your agent number or PIN."));
            ui->lblName->setProperty("change_agent_id", 1);
        }
        return;
    }
    const QString extension = g_pServer ? g_pServer->GetUsername(false) : QString();
    const User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    if (user) {
        ui->lblName->setText(user->GetName(false));
        // The two-argument arg() fills both places in one pass, so a name that itself contains %2
        // is not replaced again.
        ui->lblName->setToolTip(tr("%1 (ext: %2)").arg(user->GetName(false), extension));
    } else {
        ui->lblName->setText(tr("Unknown"));
        ui->lblName->setToolTip(tr("Unknown (ext: %1)").arg(extension));
    }
}

void ContactsView::UpdatePersonalMessage()
{
    const QString message = GetProfileSettingsValue(QStringLiteral("personal_message")).toString();
    for (QLabel *label : {static_cast<QLabel *>(ui->lblPersonalMessage), static_cast<QLabel *>(ui->lblPersonalMessageAgent)}) {
        // The text is cut to the label's width at this moment, so a later change of width needs
        // another call. The tool tip carries the full message.
        label->setText(label->fontMetrics().elidedText(message, Qt::ElideRight, label->width()));
        label->setToolTip(message);
    }
    const bool shown = !message.isEmpty() && !(g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat));
    // The agent role shows the message in the agent strip, except while the strip shows a pause.
    const Agent *agent = IsCallCenterEdition() && g_CallCenterManager ? g_CallCenterManager->taveloAgent() : nullptr;
    if (agent) {
        ui->widgetPersonalMessage->setVisible(false);
        // A logged-in agent on pause hides the message; a logged-out one shows it even if paused
        // is still set.
        ui->widgetPersonalMessageAgent->setVisible(shown && (!agent->isLoggedIn() || !agent->paused));
    } else {
        ui->widgetPersonalMessage->setVisible(shown);
        ui->widgetPersonalMessageAgent->setVisible(false);
    }
    // isVisibleTo() asks whether the strip would show if this page did, so the width also comes
    // out right while the page is hidden.
    ui->agentSpacer->setFixedWidth(ui->widgetPersonalMessageAgent->isVisibleTo(this) ? 0 : 7);
}

void ContactsView::OnChangePersonalMessageClicked()
{
    // Only a click on the name with the mark set asks about logging out; other senders open the
    // card in any case.
    if (sender() == ui->lblName && ui->lblName->property("change_agent_id").toInt() == 1) {
        if (MsgBoxQuestion(tr("You need to Logout in order to change Agent number or PIN. Do you wish to continue?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes &&
            g_pMainWindow)
            g_pMainWindow->LogOut(true);
        return;
    }
    // The card edits the avatar and the personal message itself.
    PersonalInfoDialog card(this);
    card.SetContactInfo(true, QPixmap(), QString(), QString(), QString(), QString(), QString());
    card.exec();
}

void ContactsView::SetAvatar(QPixmap &picture)
{
    const QSize label = ui->lblAvatar->size();
    // The label is a fixed 72 by 72 square, so its width serves for both comparisons. A 96 by 96
    // picture is scaled down; one of 48 by 48 keeps its size and is centred.
    ui->lblAvatar->setScaledContents(label.width() < picture.width() || label.width() < picture.height());
    if (!picture.isNull())
        addCircleMask(picture);
    ui->lblAvatar->setPixmap(picture);
    ui->lblAvatar->update();
}
