/*
 * Builds the module windows, opens and closes call windows as the phone's calls come and go, and
 * docks the visible ones in columns beside the main window. Phone signals lead to addCall and
 * removeCall, user requests to ShowModuleWindow. Both paths update m_visibleDialogs, whose order
 * is the docking order, and then call PositionCallDialogs, which measures the dialogs and moves
 * them to the places DockPositions computes. The main window is the parent of the windows and may
 * delete them first, so the lists hold guarded pointers and are filtered when read.
 */
#include "ui/common/modulewindowmanager.h"

#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/videodialog.h"
#include "ui/chat/mucmoduledialog.h"
#include "ui/common/qtavelodialog.h"
#include "ui/common/selectboxdialog.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/modules/channelsmoduledialog.h"
#include "ui/modules/conferencemoduledialog.h"
#include "ui/modules/parkingdialog.h"
#include "ui/modules/personaldialer.h"
#include "ui/wizard/phonemodedialog.h"

// Qt
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

ModuleWindowManager *gModuleWindowManager = nullptr;

namespace {

// Room the docking keeps free at the bottom and right screen edges, and the
// left edge a column may not cross.
constexpr int kBottomMargin = 49;
constexpr int kRightMargin = 4;
constexpr int kLeftMargin = 5;
// Gaps: between columns, between stacked windows, and the extra pixel that
// makes the gap to the first left column 11 px.
constexpr int kColumnGap = 10;
constexpr int kRowGap = 11;
constexpr int kLeftExtra = 1;
// Delay before the video window closes after the last call has ended.
constexpr int kVideoCloseDelayMs = 100;

// Falls back to the primary screen, and to an empty rectangle when there is no screen at all.
QRect ScreenGeometryOf(const QWidget *widget)
{
    QScreen *screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

// Only a window made here joins m_ownedWindows; an existing one is left out, so the destructor
// does not delete what somebody else made.
template<typename Window>
Window *ModuleWindowManager::Adopt(Window *existing)
{
    if (existing)
        return existing;
    auto *window = new Window(m_mainWindow);
    m_ownedWindows.append(window);
    return window;
}

ModuleWindowManager::ModuleWindowManager(QWidget *mainWindow, Windows windows)
    : QObject(nullptr)
    , m_mainWindow(mainWindow ? mainWindow : static_cast<QWidget *>(g_pMainWindow))
{
    gModuleWindowManager = this;
    // Otherwise the windows are made step by step through BuildNextWindow, or all at once by the
    // first method here that needs them.
    if (windows == Windows::Now)
        BuildWindows();

    // Call windows open and close with the phone's calls.
    if (gPhone) {
        // These connections are made just here, so gPhone has to exist before the manager does.
        connect(gPhone, &Phone::callAdded, this, &ModuleWindowManager::addCall);
        connect(gPhone, &Phone::callRemoved, this, &ModuleWindowManager::removeCall);
        connect(gPhone, &Phone::phoneConfigurationRequested, this, [this] { ConfigurePhoneDevices(nullptr); });
    }
}

// Makes at most one window per call, so a caller can spread the work over several turns of the
// event loop. m_windowsBuilt is the next step: 0 to 5 each handle one window and return true, 6
// returns false.
bool ModuleWindowManager::BuildNextWindow()
{
    // Each window publishes itself in its global pointer; a window that
    // already exists is used rather than made twice, so that the pointer
    // keeps naming the one window. A window made after ConnectSignals is
    // connected at once.
    const auto adopt = [this](auto &window, auto *existing) {
        window = Adopt(existing);
        if (m_signalsConnected)
            window->ConnectSignals();
    };
    switch (m_windowsBuilt) {
    case 0: adopt(m_phone, g_pPhoneDialog); break;
    case 1: adopt(m_conference, g_pConfModuleWindow); break;
    case 2: adopt(m_channels, g_pChannelsModuleWindow); break;
    case 3: adopt(m_muc, g_pMUCModuleDialog); break;
    case 4: adopt(m_parking, g_pParkingDialog); break;
    case 5: adopt(m_personalDialer, g_pPersonalDialer); break;
    default: return false;
    }
    ++m_windowsBuilt;
    return true;
}

void ModuleWindowManager::BuildWindows()
{
    while (BuildNextWindow()) {
    }
}

void ModuleWindowManager::ConnectSignals()
{
    // Stands before the once-only check, so a repeated call can still catch a server that was
    // missing the first time; Qt::UniqueConnection prevents a second connection.
    if (g_pServer)
        connect(g_pServer, &Server::parkingsChanged, this, &ModuleWindowManager::RefreshCallWindowParkings,
                Qt::UniqueConnection);
    if (m_signalsConnected)
        return;
    // From here on BuildNextWindow connects what it makes. The windows made so far are connected
    // below, and those still null get their turn when they are built.
    m_signalsConnected = true;
    if (m_phone)
        m_phone->ConnectSignals();
    if (m_conference)
        m_conference->ConnectSignals();
    if (m_channels)
        m_channels->ConnectSignals();
    if (m_muc)
        m_muc->ConnectSignals();
    if (m_parking)
        m_parking->ConnectSignals();
    if (m_personalDialer)
        m_personalDialer->ConnectSignals();
}

// A call window that was already deleted reads as null through its guarded pointer, and deleting
// null does nothing.
ModuleWindowManager::~ModuleWindowManager()
{
    // The windows live as long as the manager, even though the main window
    // is their parent.
    for (const QPointer<CallWindow> &window : qAsConst(m_callWindows))
        delete window.data();
    m_callWindows.clear();
    m_visibleDialogs.clear();
    // In reverse order of creation, so the windows made earlier still exist while a later one is
    // destroyed.
    for (int i = m_ownedWindows.size() - 1; i >= 0; --i)
        delete m_ownedWindows.at(i).data();
    // Cleared after the windows are gone, and only if the global still names this manager.
    if (gModuleWindowManager == this)
        gModuleWindowManager = nullptr;
}

// The first call makes all the windows still outstanding, not just this one, because they are
// built in a fixed order. The same holds for the five getters that follow.
PhoneDialog *ModuleWindowManager::phoneDialog() const
{
    // Asked for, it is made.
    const_cast<ModuleWindowManager *>(this)->BuildWindows();
    return m_phone;
}

ConferenceModuleDialog *ModuleWindowManager::conferenceDialog() const
{
    // Asked for, it is made.
    const_cast<ModuleWindowManager *>(this)->BuildWindows();
    return m_conference;
}

ChannelsModuleDialog *ModuleWindowManager::channelsDialog() const
{
    // Asked for, it is made.
    const_cast<ModuleWindowManager *>(this)->BuildWindows();
    return m_channels;
}

MUCModuleDialog *ModuleWindowManager::mucDialog() const
{
    // Asked for, it is made.
    const_cast<ModuleWindowManager *>(this)->BuildWindows();
    return m_muc;
}

ParkingDialog *ModuleWindowManager::parkingDialog() const
{
    // Asked for, it is made.
    const_cast<ModuleWindowManager *>(this)->BuildWindows();
    return m_parking;
}

PersonalDialer *ModuleWindowManager::personalDialer() const
{
    // Asked for, it is made.
    const_cast<ModuleWindowManager *>(this)->BuildWindows();
    return m_personalDialer;
}

// Appends the dialog at the end of the docking order. One already listed keeps its place, but it
// loses its manual position and so docks again at the next PositionCallDialogs.
void ModuleWindowManager::AddVisibleModuleDialogToList(QTaveloDialog *dialog)
{
    if (!dialog)
        return;
    if (!GetVisibleModuleDialogs().contains(dialog))
        m_visibleDialogs.append(dialog);
    dialog->SetManualPosition(false);
}

void ModuleWindowManager::RemoveVisibleModuleDialogFromList(QTaveloDialog *dialog)
{
    // Runs backwards because removeAt shifts the later entries down; entries of deleted dialogs
    // are swept out on the way.
    for (int i = m_visibleDialogs.size() - 1; i >= 0; --i) {
        if (m_visibleDialogs.at(i) == dialog || m_visibleDialogs.at(i).isNull())
            m_visibleDialogs.removeAt(i);
    }
}

// Returns a snapshot in docking order without the deleted dialogs, so a caller can loop over it
// while the member list changes.
QList<QTaveloDialog *> ModuleWindowManager::GetVisibleModuleDialogs() const
{
    QList<QTaveloDialog *> result;
    for (const QPointer<QTaveloDialog> &dialog : m_visibleDialogs) {
        if (dialog)
            result.append(dialog.data());
    }
    return result;
}

// Computes where each window goes without touching any widget. The result has one entry per input,
// empty for a window the user has placed, which also takes up no room. Example: main window at
// (1000, 100), 300 wide, screen 1920 x 1080, four docked windows of 300 x 400. The first two go to
// x 689 at y 100 and 511; the third would end at 1322, beyond 1030, and opens the right column at
// (1310, 100); the fourth goes below it at y 511.
QVector<std::optional<QPoint>> ModuleWindowManager::DockPositions(const QPoint &mainPos, int mainWidth,
                                                                  const QVector<DockWindow> &windows)
{
    QVector<std::optional<QPoint>> result(windows.size());
    int nextY = mainPos.y();
    int leftColumns = 0;
    int rightColumns = 0;
    bool onLeft = false;
    int anchor = 0;
    bool forceRight = false;
    bool forceLeft = false;

    for (int i = 0; i < windows.size(); ++i) {
        const DockWindow &window = windows.at(i);
        // Follows the current window until a left column exists, so manual windows at the front
        // are skipped. Once columns are forced right, leftColumns can be 0 again, and forceRight
        // keeps a later window from counting as the first.
        if (!forceRight && !window.manual && leftColumns == 0)
            anchor = i;
        if (window.manual)
            continue;

        const int w = window.frame.width();
        const int h = window.frame.height();
        const QRect &screen = window.screen;

        // A window that does not fit below the previous one opens a new
        // column; columns alternate left and right and move outwards.
        if (nextY + h > screen.bottom() - kBottomMargin) {
            // A new column starts level with the top of the main window.
            nextY = mainPos.y();
            if (onLeft) {
                onLeft = false;
                ++rightColumns;
            } else {
                ++leftColumns;
                onLeft = true;
            }
        } else if (i == anchor) {
            // The first docked window opens the first left column even though it fits in height.
            ++leftColumns;
            onLeft = true;
        }

        // The offset uses the width of the window being placed, so columns line up as long as the
        // widths are equal. First left column in the example: 1000 - 1 * (300 + 10) - 1 = 689,
        // which leaves 11 px to the main window. First right column: 1000 + 300 - 300 + 310 =
        // 1310, which leaves 10 px.
        const auto leftX = [&] { return mainPos.x() - leftColumns * (w + kColumnGap) - kLeftExtra; };
        const auto rightX = [&] { return mainPos.x() + mainWidth - w + rightColumns * (w + kColumnGap); };
        int x = onLeft ? leftX() : rightX();

        // A column that would leave the screen goes to the other side, and so
        // does everything after it.
        if (x < screen.left() + kLeftMargin && leftColumns > 0) {
            // The column just counted on the left is counted on the right instead. With the main
            // window at x 100 the left place would be -211, below the limit of 5, so the window
            // goes to 100 + 310 = 410.
            --leftColumns;
            ++rightColumns;
            forceRight = true;
        } else if (x >= screen.left() + kLeftMargin && rightColumns > 0 && x + w >= screen.right() - kRightMargin) {
            // The mirror case: with the main window at x 1600 a right column would span 1910 to
            // 2210, past the limit of 1915, so it becomes the second left column at 1600 - 620 - 1
            // = 979.
            ++leftColumns;
            --rightColumns;
            forceLeft = true;
        }
        // The flags stay set for the rest of the run, so windows stacked below a moved column
        // follow it; if both are set, the right side wins.
        if (forceRight)
            x = rightX();
        else if (forceLeft)
            x = leftX();

        result[i] = QPoint(x, nextY);
        nextY += h + kRowGap;
    }
    return result;
}

// Shows the listed dialogs and moves them to their docking places. They are shown if the main
// window is visible or showAll is set; those placed by the user are neither shown nor moved.
void ModuleWindowManager::PositionCallDialogs(bool showAll)
{
    if (!m_mainWindow)
        return;
    const QList<QTaveloDialog *> dialogs = GetVisibleModuleDialogs();
    const bool show = m_mainWindow->isVisible() || showAll;

    // Shown before being measured, because frameGeometry includes the window frame only once the
    // window has been shown.
    for (QTaveloDialog *dialog : dialogs) {
        if (!dialog->IsManualPosition() && show)
            dialog->show();
    }

    QVector<DockWindow> windows;
    windows.reserve(dialogs.size());
    for (QTaveloDialog *dialog : dialogs)
        windows.append({dialog->frameGeometry().size(), ScreenGeometryOf(dialog), dialog->IsManualPosition()});

    const QRect mainFrame = m_mainWindow->frameGeometry();
    const QVector<std::optional<QPoint>> positions = DockPositions(mainFrame.topLeft(), mainFrame.width(), windows);
    // Manual dialogs were passed along too, so an index means the same dialog in both lists.
    for (int i = 0; i < dialogs.size(); ++i) {
        if (positions.at(i))
            dialogs.at(i)->DockTo(*positions.at(i));
    }
}

// Switches all listed dialogs, call windows included, but leaves the list and the visible flags
// alone, so a later call with true brings the same set back.
void ModuleWindowManager::ShowModuleDialogs(bool show)
{
    const QList<QTaveloDialog *> dialogs = GetVisibleModuleDialogs();
    for (QTaveloDialog *dialog : dialogs)
        dialog->setVisible(show);
}

// The common path for showing and hiding a module window. visibleFlag records the request even
// when the dialog is null.
void ModuleWindowManager::ShowModuleWindow(QTaveloDialog *dialog, bool &visibleFlag, bool show)
{
    visibleFlag = show;
    if (!dialog)
        return;
    if (show) {
        // Listed before the docking, so that the dialog gets a place of its own.
        AddVisibleModuleDialogToList(dialog);
        PositionCallDialogs(false);
        if (dialog == m_conference)
            m_conference->Reset();
        else if (dialog == m_muc)
            m_muc->Reset();
        // PositionCallDialogs(false) does not show anything while the main window is hidden, so
        // the dialog is shown explicitly.
        dialog->show();
        dialog->activateWindow();
        if (dialog == m_phone)
            m_phone->onShowWindow();
    } else {
        // Taken off the list before the docking: the remaining windows close the gap, and
        // PositionCallDialogs does not show this one again.
        RemoveVisibleModuleDialogFromList(dialog);
        PositionCallDialogs(false);
        dialog->hide();
        if (dialog == m_conference)
            m_conference->Reset();
        else if (dialog == m_channels)
            m_channels->Reset();
        else if (dialog == m_muc)
            m_muc->Reset();
        // A position chosen by the user lasts until the window is hidden; the next showing docks
        // it again.
        dialog->SetManualPosition(false);
    }
}

void ModuleWindowManager::ShowPhoneDialog(bool show)
{
    // Has to come first: the window pointer is passed by value, so one not built yet would arrive
    // as null and just the flag would change. The other Show methods follow the same order.
    BuildWindows();
    ShowModuleWindow(m_phone, m_phoneVisible, show);
}

void ModuleWindowManager::ShowConferenceDialog(bool show)
{
    BuildWindows();
    ShowModuleWindow(m_conference, m_conferenceVisible, show);
}

void ModuleWindowManager::ShowChannelsDialog(bool show)
{
    BuildWindows();
    ShowModuleWindow(m_channels, m_channelsVisible, show);
}

void ModuleWindowManager::ShowMUCDialog(bool show)
{
    BuildWindows();
    ShowModuleWindow(m_muc, m_mucVisible, show);
}

void ModuleWindowManager::ShowParkingDialog(bool show)
{
    BuildWindows();
    ShowModuleWindow(m_parking, m_parkingVisible, show);
}

void ModuleWindowManager::ShowPersonalDialerDialog(bool show, bool unused)
{
    Q_UNUSED(unused)
    BuildWindows();
    ShowModuleWindow(m_personalDialer, m_personalDialerVisible, show);
}

// Unlike the hiding branch of ShowModuleWindow, this neither resets the dialog nor docks the
// others again, as they are all being hidden.
void ModuleWindowManager::HideModuleWindowForLogout(QTaveloDialog *dialog, bool &visibleFlag)
{
    visibleFlag = false;
    if (!dialog)
        return;
    dialog->hide();
    dialog->SetManualPosition(false);
    RemoveVisibleModuleDialogFromList(dialog);
}

void ModuleWindowManager::CloseModuleDialogs()
{
    // Works on a copy and empties the member first, so code that runs while a window closes no
    // longer finds it through getCallWindow, and changes to the list do not disturb the loop.
    const QList<QPointer<CallWindow>> callWindows = m_callWindows;
    m_callWindows.clear();
    for (const QPointer<CallWindow> &window : callWindows) {
        if (!window)
            continue;
        window->close();
        RemoveVisibleModuleDialogFromList(window);
        window->deleteDialog();
    }

    HideModuleWindowForLogout(m_phone, m_phoneVisible);
    HideModuleWindowForLogout(m_conference, m_conferenceVisible);
    HideModuleWindowForLogout(m_channels, m_channelsVisible);
    HideModuleWindowForLogout(m_muc, m_mucVisible);
    HideModuleWindowForLogout(m_parking, m_parkingVisible);
    HideModuleWindowForLogout(m_personalDialer, m_personalDialerVisible);
}

void ModuleWindowManager::addCall(const QString &callId)
{
    // A call window reads the module windows (the dialler's and the parking's state).
    BuildWindows();
    auto *window = new CallWindow(callId, m_mainWindow);
    m_callWindows.append(window);
    AddVisibleModuleDialogToList(window);
    // With true, the call window appears even while the main window is hidden.
    PositionCallDialogs(true);
    // The new window is already counted, so 1 means it is the first call. A second call, or one
    // that arrives while the user works in another application, does not take the focus.
    if (GetCallWindows().size() == 1 && m_mainWindow && m_mainWindow->isActiveWindow())
        window->activateWindow();
}

void ModuleWindowManager::removeCall(const QString &callId)
{
    CallWindow *window = getCallWindow(callId);
    // An unknown call, or one whose window CloseModuleDialogs has already dropped, is ignored.
    if (!window)
        return;
    // Dropped from the list before it closes, so the check for remaining calls below does not
    // count it.
    m_callWindows.removeOne(QPointer<CallWindow>(window));
    window->close();
    RemoveVisibleModuleDialogFromList(window);
    window->deleteDialog();
    PositionCallDialogs(false);

    if (g_pVideoDialog && g_pVideoDialog->isVisible() && GetCallWindows().isEmpty()) {
        // The video dialog is the timer's context object, so the timer does not fire if the dialog
        // is destroyed within the delay.
        QTimer::singleShot(kVideoCloseDelayMs, g_pVideoDialog, [] {
            if (g_pVideoDialog)
                g_pVideoDialog->close();
        });
    }
}

CallWindow *ModuleWindowManager::getCallWindow(const QString &callId) const
{
    for (const QPointer<CallWindow> &window : m_callWindows) {
        if (window && window->GetCallId() == callId)
            return window.data();
    }
    return nullptr;
}

QList<CallWindow *> ModuleWindowManager::GetCallWindows() const
{
    QList<CallWindow *> result;
    for (const QPointer<CallWindow> &window : m_callWindows) {
        if (window)
            result.append(window.data());
    }
    return result;
}

void ModuleWindowManager::ActivateFirstCallDialog()
{
    const QList<CallWindow *> windows = GetCallWindows();
    // With two or more calls none is raised, since no single window is the obvious one.
    if (windows.size() == 1)
        windows.first()->activateWindow();
}

void ModuleWindowManager::RefreshCallWindowParkings()
{
    for (CallWindow *window : GetCallWindows())
        window->RefreshParkingLotsPopup();
}

// Turns remote DTMF off in the call windows other than except; with null, in all of them.
void ModuleWindowManager::RefreshCallWindowRemoteDTMF(CallWindow *except)
{
    for (CallWindow *window : GetCallWindows()) {
        if (window != except)
            window->DisableRemoteDTMF();
    }
}

void ModuleWindowManager::UpdateDropIndication(bool show, CallWindow *except)
{
    for (CallWindow *window : GetCallWindows()) {
        if (window != except)
            window->UpdateDropIndication(show);
    }
}

// Builds texts such as "200 (Mobile)" from the label "Mobile" and the number "200". They come in
// the hash's iteration order, which values() shares, so an entry and its number have the same
// index as long as the hash is not changed.
QStringList ModuleWindowManager::ContactNumberEntries(const QHash<QString, QString> &numbers)
{
    QStringList entries;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        entries.append(it.value() + QStringLiteral(" (") + it.key() + QLatin1Char(')'));
    return entries;
}

// Cuts at the last " (", so "200 (Mobile)" gives "200"; text without it is returned whole. A label
// such as "Work (2)" would leave "200 (Work", which is why OpenContactDialog looks the number up
// by index first.
QString ModuleWindowManager::NumberOfEntry(const QString &entry)
{
    const int cut = entry.lastIndexOf(QStringLiteral(" ("));
    return cut >= 0 ? entry.left(cut) : entry;
}

void ModuleWindowManager::OpenContactDialog(const QString &name, QHash<QString, QString> numbers, int device)
{
    // Numbers passed in take precedence; the contact is looked up by name only when there are
    // none.
    if (numbers.isEmpty() && g_pContactManager) {
        if (const Contact *contact = g_pContactManager->FindContact(name)) {
            // A multi-hash, because its insert adds instead of replacing, so two numbers under the
            // same label both stay.
            QMultiHash<QString, QString> all;
            for (auto it = contact->numbers.cbegin(); it != contact->numbers.cend(); ++it)
                all.insert(it.key(), it.value());
            numbers = all;
        }
    }
    if (numbers.isEmpty()) {
        MsgBoxInformation(tr("Contact does not have phone numbers."), QMessageBox::Ok,
                          QString::fromLatin1(tavelo::kDisplayName), nullptr);
        return;
    }

    const QStringList entries = ContactNumberEntries(numbers);
    const QStringList entryNumbers = numbers.values();

    // On the heap and guarded: the chooser's parent may go away while it runs.
    QPointer<SelectBoxDialog> chooser =
        new SelectBoxDialog(entries, tr("Call %1").arg(name), tr("Select phone number:"), m_mainWindow);
    const int result = chooser->exec();
    if (!chooser)
        return;
    const QString entry = chooser->GetSelectedItem();
    // The selection has been read by now, and deleting before the result is checked frees the
    // chooser after a cancel as well.
    delete chooser.data();
    if (result != QDialog::Accepted)
        return;
    // The number is taken from the entry's own record rather than cut out of
    // its text, since a label may itself contain " (".
    const int index = entries.indexOf(entry);
    const QString number = index >= 0 ? entryNumbers.at(index) : NumberOfEntry(entry);
    if (gPhone)
        gPhone->PlaceCall(number, device, false, false, true, false);
}

QString ModuleWindowManager::PhoneDevicesProfile()
{
    return IsSimpleLoginMode() ? QString() : LoginView::Profile;
}

// Blocks in the dialog's own event loop until it is closed. A request from the phone comes with a
// null parent, so the dialog then stands on its own.
void ModuleWindowManager::ConfigurePhoneDevices(QWidget *parent)
{
    PhoneModeDialog dialog(PhoneDevicesProfile(), parent);
    dialog.exec();
}
