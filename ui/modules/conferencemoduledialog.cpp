/*
 * Shows the window that starts or joins a conference: the user picks a room and a device, collects
 * numbers to invite, and hands them to gPhone. m_invitees holds the collected numbers; drops, the
 * invite dialog and the chips' remove signal change it, and UpdateWindowContents then redraws the
 * list from it and fits the window's height. UpdateConferences keeps the room selector in step
 * with the server, with the prompt at index 0, the instant conference at 1 and real rooms from 2
 * on, an order other methods rely on.
 */
#include "ui/modules/conferencemoduledialog.h"

#include "core/contacts/contactmanager.h"
#include "core/desktop/cocoainitializer.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/server.h"
#include "core/base/texthelpers.h"
#include "ui/common/moduletitlestrip.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/userwidget.h"
#include "ui/modules/meetmeinvitedialog.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ConferenceModuleDialog *g_pConfModuleWindow = nullptr;
// Data of the "Instant conference" entry in place of a room number; OnInvite turns it into an
// empty room for startConf.
const char ConferenceModuleDialog::kDynamicMeetme[] = "tavelo_dynamic_meetme";

namespace {

const char kAutoCloseKey[] = "autoclose_conference_dialog";
// The room entries' occupancy, kept beside their data so that a rebuild can
// tell whether anything the user sees would change.
constexpr int kOccupiedRole = Qt::UserRole + 1;

void Redock()
{
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
}

QPushButton *NewButton(QWidget *parent, const char *name, const char *color)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(85, 30);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAttribute(Qt::WA_MacShowFocusRect, false);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; }").arg(QLatin1String(color)));
    return button;
}

QComboBox *NewCombo(QWidget *parent, const char *name, int iconSize)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setFixedHeight(31);
    combo->setIconSize(QSize(iconSize, iconSize));
    combo->setFocusPolicy(Qt::NoFocus);
    combo->setAttribute(Qt::WA_MacShowFocusRect, false);
    return combo;
}

/// One entry of the room list.
struct RoomEntry {
    QString text;
    // Empty for the prompt and kDynamicMeetme for the instant conference, else the room's number.
    QString number;
    bool occupied = false;
};

} // namespace

ConferenceModuleDialog::ConferenceModuleDialog(QWidget *parent)
    : QTaveloDialog(parent)
{
    BuildForm();
    g_pConfModuleWindow = this;
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(BtnInvite, &QPushButton::clicked, this, &ConferenceModuleDialog::OnInvite);
    connect(lblInvite, &QTaveloLabel::clicked, this, &ConferenceModuleDialog::OnAddCustomNumber);
    // activated comes only from the user's choice, not from setCurrentIndex, so code that moves
    // the index calls UpdateWindowContents itself.
    connect(cboConference, QOverload<int>::of(&QComboBox::activated), this,
            &ConferenceModuleDialog::UpdateWindowContents);
    connect(lblLockWindow, &QTaveloLabel::clicked, this, &ConferenceModuleDialog::onLockWindowClicked);
    setAcceptDrops(true);
    m_lock = std::make_unique<AutoCloseLock>(lblLockWindow, QLatin1String(kAutoCloseKey));
}

ConferenceModuleDialog::~ConferenceModuleDialog()
{
    if (g_pConfModuleWindow == this)
        g_pConfModuleWindow = nullptr;
}

void ConferenceModuleDialog::BuildForm()
{
    setObjectName(QStringLiteral("ConferenceModuleDialog"));
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    setFixedWidth(kWidth);
    QVBoxLayout *layout = nullptr;
    const ModuleTitleStrip strip = CreateModuleTitleStrip(this, &layout, "label_2", true, "lblInvite");
    widgetTop = strip.bar;
    lblLockWindow = strip.lock;
    label_2 = strip.title;
    lblInvite = strip.action;
    lblInvite->setPixmap(QPixmap(QStringLiteral(":/images3/module-add.png")));

    auto *choices = new QVBoxLayout;
    choices->setContentsMargins(10, 10, 10, 0);
    choices->setSpacing(6);
    cboConference = NewCombo(this, "cboConference", 13);
    cboAccounts = NewCombo(this, "cboAccounts", 16);
    choices->addWidget(cboConference);
    choices->addWidget(cboAccounts);
    layout->addLayout(choices);

    lblDropIndicator = new QLabel(this);
    lblDropIndicator->setObjectName(QStringLiteral("lblDropIndicator"));
    lblDropIndicator->setAlignment(Qt::AlignCenter);
    lblDropIndicator->setStyleSheet(
        QStringLiteral("font-size: 17px; font-style: italic; color: #BBBBBB; margin-top: 20px; margin-bottom: 20px;"));
    layout->addWidget(lblDropIndicator);

    listParticipants = new QListWidget(this);
    listParticipants->setObjectName(QStringLiteral("listParticipants"));
    listParticipants->setFrameShape(QFrame::NoFrame);
    listParticipants->setSelectionMode(QAbstractItemView::NoSelection);
    listParticipants->setFocusPolicy(Qt::NoFocus);
    listParticipants->setAttribute(Qt::WA_MacShowFocusRect, false);
    listParticipants->setFixedHeight(0);
    listParticipants->hide();
    layout->addWidget(listParticipants);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 10, 10, 10);
    BtnInvite = NewButton(this, "BtnInvite", "#61B729");
    BtnClose = NewButton(this, "BtnClose", "#1588C9");
    buttons->addWidget(BtnInvite);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    cboConference->addItem(tr("Please select conference"));
    for (const char *device : {QT_TR_NOOP("Softphone"), QT_TR_NOOP("Deskphone"), QT_TR_NOOP("Mobile phone")})
        cboAccounts->addItem(tr(device));
    RetranslateUi();
}

void ConferenceModuleDialog::RetranslateUi()
{
    setWindowTitle(tr("Conference"));
    label_2->setText(tr("Conference"));
    lblInvite->setToolTip(tr("Invite people to the call"));
    cboConference->setToolTip(tr("Choose conference"));
    cboAccounts->setToolTip(tr("Choose device to use for the conference call"));
    lblDropIndicator->setText(tr("Drop contacts here"));
    BtnInvite->setText(tr("Join"));
    BtnClose->setText(tr("Close"));
}

void ConferenceModuleDialog::ConnectSignals()
{
    if (g_pServer)
        connect(g_pServer, &Server::conferencesChanged, this, &ConferenceModuleDialog::UpdateConferences,
                Qt::UniqueConnection);
}

void ConferenceModuleDialog::UpdateConferences()
{
    // The choice is kept by number, since indexes shift as rooms come and go.
    const bool remembered = cboConference->currentIndex() > 0;
    const QString chosen = remembered ? cboConference->currentData().toString() : QString();

    // 2.-4. The labels sort by character code within each group (QMap's order).
    QMap<QString, const AstConf *> rooms;
    QMap<QString, const AstConf *> dynamic;
    const QList<AstConf *> conferences = g_pServer ? g_pServer->GetConferences(true) : QList<AstConf *>();
    for (const AstConf *conference : conferences) {
        // arg() fills the lowest-numbered marker, so a lone %2 works: number 8100 gives "Instant
        // conference (8100)". Having the number in the key keeps two rooms with the same name
        // apart.
        if (conference->dynamic)
            dynamic.insert(QStringLiteral("Instant conference (%2)").arg(conference->number), conference);
        else
            rooms.insert(QStringLiteral("%1 (%2)").arg(conference->name, conference->number), conference);
    }
    // Two fixed entries come first. With two rooms and one instant conference running, the list
    // has five entries: rooms at 2 and 3, the instant one at 4.
    QVector<RoomEntry> entries{{tr("Please select conference..."), QString(), false},
                               {tr("Instant conference"), QLatin1String(kDynamicMeetme), false}};
    for (const QMap<QString, const AstConf *> *group : {&rooms, &dynamic}) {
        for (auto it = group->cbegin(); it != group->cend(); ++it) {
            const bool occupied = !it.value()->participants.isEmpty();
            entries.append({occupied ? QStringLiteral("%1 - occupied").arg(it.key()) : it.key(), it.value()->number,
                            occupied});
        }
    }

    // Only a list that changed is rebuilt: an open list stays open.
    bool same = cboConference->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i) {
        same = cboConference->itemText(i) == entries.at(i).text &&
               cboConference->itemData(i).toString() == entries.at(i).number &&
               cboConference->itemData(i, kOccupiedRole).toBool() == entries.at(i).occupied;
    }
    if (!same) {
        // clear() and the inserts move the current index; the blocker keeps these passing states
        // from the selector's listeners until the new list is complete.
        const QSignalBlocker blocker(cboConference);
        cboConference->setUpdatesEnabled(false);
        cboConference->clear();
        const QIcon occupiedIcon(QStringLiteral(":/images/no.png"));
        for (int i = 0; i < entries.size(); ++i) {
            const RoomEntry &entry = entries.at(i);
            if (entry.occupied)
                cboConference->addItem(occupiedIcon, entry.text);
            else
                cboConference->addItem(entry.text);
            // The prompt keeps no data; it reads back as an empty string, equal to its entry's
            // empty number, so the comparison above does not see a change each time.
            if (i > 0)
                cboConference->setItemData(i, entry.number);
            cboConference->setItemData(i, entry.occupied, kOccupiedRole);
        }
        cboConference->setUpdatesEnabled(true);
    }
    // 5.-6. The chosen room stays chosen; "Instant conference" and a room
    // that has gone fall back to the prompt.
    int current = 0;
    // Starts at 2, where real rooms begin. If room 8001 was at 3 and a new room sorts before it,
    // the loop finds it at 4 and selects that; without an earlier choice it does not run and the
    // prompt stays.
    for (int i = 2; remembered && i < entries.size(); ++i) {
        if (entries.at(i).number == chosen) {
            current = i;
            break;
        }
    }
    cboConference->setCurrentIndex(current);
    // Needed even when the list is unchanged: a second participant in an occupied room alters no
    // entry, only the chips.
    UpdateWindowContents();
}

// Adds one row with a UserWidget as its face. The list owns the item and the widget, so
// listParticipants->clear() disposes of both. Invitees are passed as removable, people already in
// the room are not.
void ConferenceModuleDialog::AddChip(const QString &number, bool removable)
{
    auto *item = new QListWidgetItem(listParticipants);
    auto *chip = new UserWidget(listParticipants, number, removable);
    item->setSizeHint(QSize(chip->width(), UserWidget::kHeight));
    listParticipants->setItemWidget(item, chip);
    connect(chip, &UserWidget::onRemove, this, &ConferenceModuleDialog::OnRemoveUser);
}

// Redraws from m_invitees and the chosen room, and can be run repeatedly, since it starts by
// emptying the list. Invitees come first, then the room's participants.
void ConferenceModuleDialog::UpdateWindowContents()
{
    cboAccounts->setVisible(cboAccounts->count() > 1);
    listParticipants->setUpdatesEnabled(false);
    listParticipants->clear();
    for (const QString &invitee : qAsConst(m_invitees))
        AddChip(invitee, true);
    if (cboConference->currentIndex() >= 2 && g_pServer) {
        if (const AstConf *room = g_pServer->findAstConfByNumber(cboConference->currentData().toString())) {
            int shown = 0;
            for (const AstConf::Participant *participant : room->participants) {
                // With a limit of 3, the fourth participant raises shown to 4 and ends the loop
                // after three chips.
                if (++shown > kMaxParticipantChips)
                    break;
                AddChip(participant->number, false);
            }
        }
    }
    const int rows = listParticipants->count();
    listParticipants->setFixedHeight(qMin(rows * UserWidget::kHeight, kListMaxHeight));
    listParticipants->setVisible(rows > 0);
    listParticipants->setUpdatesEnabled(true);
    // The previous run pinned the height with setFixedSize. The limits have to be opened before
    // adjustSize, or the window could neither grow nor shrink; the last line pins the resulting
    // height again.
    setMinimumSize(kWidth, 0);
    setMaximumSize(kWidth, QWIDGETSIZE_MAX);
    adjustSize();
    updateGeometry();
    Redock();
    setFixedSize(kWidth, height());
}

// Skips an empty number and one already invited. It does not redraw, so callers arrange for
// UpdateWindowContents.
void ConferenceModuleDialog::AddInvitee(const QString &number)
{
    if (!number.isEmpty() && !m_invitees.contains(number))
        m_invitees.append(number);
}

void ConferenceModuleDialog::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        event->acceptProposedAction();
}

// Each item reads as "kind | value", for example "user | 204", which splits into two parts;
// anything with more or fewer parts is passed over. "user | " still gives two parts, and
// AddInvitee drops the empty number.
void ConferenceModuleDialog::dropEvent(QDropEvent *event)
{
    const QStringList items = GetDraggedUsers(event->mimeData());
    // menu.exec runs its own event loop, in which this window may be destroyed; the pointer then
    // turns null and is checked before any member is touched.
    const QPointer<ConferenceModuleDialog> self(this);
    for (const QString &item : items) {
        const QStringList parts = item.split(QStringLiteral(" | "), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            continue;
        event->acceptProposedAction();
        const QString &kind = parts.at(0);
        if (kind == QLatin1String("user")) {
            AddInvitee(parts.at(1));
        } else if (kind == QLatin1String("contact")) {
            const Contact *contact = g_pContactManager ? g_pContactManager->FindContact(parts.at(1)) : nullptr;
            if (contact) {
                // A copy: the store may be rebuilt while the menu is open.
                const QMultiMap<QString, QString> numbers = contact->numbers;
                QString number;
                if (numbers.size() == 1) {
                    number = numbers.first();
                } else {
                    QMenu menu;
                    // Shown as the number followed by its map key in brackets, for example "204
                    // (work)"; NumberOfEntry takes the number back out of the picked text.
                    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
                        menu.addAction(it.value() + QStringLiteral(" (") + it.key() + QLatin1Char(')'));
                    const QAction *picked = numbers.isEmpty() ? nullptr : menu.exec(QCursor::pos());
                    // A dismissed menu, or a contact without numbers, ends the whole drop; items
                    // handled before it stay invited and their refresh is already scheduled.
                    if (!self || !picked)
                        return;
                    number = ModuleWindowManager::NumberOfEntry(picked->text());
                }
                PhoneUtils::FormatNumber(number);
                AddInvitee(number);
            }
        }
        // Redraws after the drop handler has returned. With several items the timer fires several
        // times, and each run draws from m_invitees as it then stands. Destroying the window
        // cancels it.
        QTimer::singleShot(kDropRefreshMs, this, &ConferenceModuleDialog::OnDropUserTimer);
    }
}

void ConferenceModuleDialog::OnDropUserTimer()
{
    UpdateWindowContents();
    Redock();
}

void ConferenceModuleDialog::OnAddCustomNumber()
{
    MeetmeInviteDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString number;
    QString name;
    bool external = false;
    dialog.GetInputFields(number, name, external);
    PhoneUtils::FormatNumber(number);
    if (number.isEmpty()) {
        MsgBoxInformation(QStringLiteral("The phone number is invalid."));
        return;
    }
    AddInvitee(number);
    UpdateWindowContents();
    Redock();
}

// Taken by value, the number stays valid while the redraw clears away the chip that sent it.
void ConferenceModuleDialog::OnRemoveUser(QString number)
{
    m_invitees.removeAll(number);
    UpdateWindowContents();
    Redock();
}

void ConferenceModuleDialog::OnInvite()
{
    const QString room = cboConference->currentIndex() > 0 ? cboConference->currentData().toString() : QString();
    if (room.isEmpty()) {
        MsgBoxInformation(tr("Please select conference first."));
        return;
    }
    const int device = cboAccounts->currentIndex() < 0 ? 0 : cboAccounts->currentData().toInt();
    // The instant conference goes out as an empty string, a real room as its number.
    if (gPhone)
        gPhone->startConf(m_invitees, room == QLatin1String(kDynamicMeetme) ? QString() : room, device);
    // With auto-close the window goes away with its form untouched; the clearing below serves a
    // window that stays open.
    if (m_lock->IsAutoClose()) {
        if (gModuleWindowManager)
            gModuleWindowManager->ShowConferenceDialog(false);
        else
            hide();
        return;
    }
    m_invitees.clear();
    cboConference->setCurrentIndex(0);
    listParticipants->clear();
    // Comes before UpdateWindowContents, which decides from the device count whether to show the
    // selector.
    PhoneUtils::LoadDevices(cboAccounts, false);
    UpdateWindowContents();
}

void ConferenceModuleDialog::Reset()
{
    m_invitees.clear();
    if (cboConference->count() > 0)
        cboConference->setCurrentIndex(0);
    listParticipants->clear();
    PhoneUtils::LoadDevices(cboAccounts, false);
    UpdateWindowContents();
}

void ConferenceModuleDialog::onLockWindowClicked()
{
    m_lock->Toggle();
}

void ConferenceModuleDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QTaveloDialog::keyPressEvent(event);
        return;
    }
    if (gModuleWindowManager)
        gModuleWindowManager->ShowConferenceDialog(false);
    else
        hide();
}

void ConferenceModuleDialog::closeEvent(QCloseEvent *event)
{
    if (gModuleWindowManager)
        gModuleWindowManager->ShowConferenceDialog(false);
    event->accept();
}

void ConferenceModuleDialog::showEvent(QShowEvent *event)
{
    // Not the base's show step: the window's level follows its activation.
    event->accept();
    // A zero timer puts the redraw off until control is back in the event loop, after the show
    // itself, so resizing and docking work on a window already shown.
    QTimer::singleShot(0, this, &ConferenceModuleDialog::UpdateWindowContents);
}

void ConferenceModuleDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        m_lock->Refresh();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // ActivationChange comes on losing activation as well; the isActiveWindow() test limits
        // this to becoming active.
        CocoaInitializer::SetModuleDialogNSWindowLevels(true);
    }
    QTaveloDialog::changeEvent(event);
}
