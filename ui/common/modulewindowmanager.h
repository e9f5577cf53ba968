#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <optional>

class CallWindow;
class ChannelsModuleDialog;
class ConferenceModuleDialog;
class MUCModuleDialog;
class ParkingDialog;
class PersonalDialer;
class PhoneDialog;
class QTaveloDialog;
class QWidget;

/// Owns the module windows (phone, conference, department channels, group
/// chat, parking, personal dialer) and the call windows, keeps the list of
/// module windows on screen, and docks every window the user has not moved
/// himself in columns beside the main window.
class ModuleWindowManager final : public QObject
{
    Q_OBJECT

public:
    /// One window of a docking pass as the docking rule sees it.
    struct DockWindow {
        QSize frame;          ///< frame width and height
        QRect screen;         ///< full geometry of the screen that holds the window
        bool manual = false;  ///< placed by the user: not moved, takes no room
    };

    /// When the module windows are made.
    enum class Windows {
        Now,   ///< in the constructor
        Later, ///< by BuildNextWindow or BuildWindows, or when one is first needed
    };

    /// mainWindow null = g_pMainWindow; it is the parent of all module and call windows.
    explicit ModuleWindowManager(QWidget *mainWindow = nullptr, Windows windows = Windows::Now);
    ~ModuleWindowManager() override;

    /// Appends the window to the visible list when absent and clears its manual-position flag.
    void AddVisibleModuleDialogToList(QTaveloDialog *dialog);
    /// Removes every occurrence of the window from the visible list.
    void RemoveVisibleModuleDialogFromList(QTaveloDialog *dialog);
    /// A copy of the visible list, in the order the windows were shown.
    QList<QTaveloDialog *> GetVisibleModuleDialogs() const;

    /// Docks the visible list beside the main window; with showAll it also
    /// shows every docked window while the main window is hidden.
    void PositionCallDialogs(bool showAll);
    /// The docking rule: the frame top-left for each window, in list order,
    /// for a main window whose frame starts at mainPos and is mainWidth wide;
    /// empty for windows with a manual position.
    static QVector<std::optional<QPoint>> DockPositions(const QPoint &mainPos, int mainWidth,
                                                        const QVector<DockWindow> &windows);

    /// Shows or hides every window of the visible list; the flags and the list stay.
    void ShowModuleDialogs(bool show);

    void ShowPhoneDialog(bool show);
    void ShowConferenceDialog(bool show);
    void ShowChannelsDialog(bool show);
    void ShowMUCDialog(bool show);
    void ShowParkingDialog(bool show);
    /// The second argument has no effect.
    void ShowPersonalDialerDialog(bool show, bool unused = false);

    bool IsPhoneDialogVisible() const { return m_phoneVisible; }
    bool IsConferenceDialogVisible() const { return m_conferenceVisible; }
    bool IsChannelsDialogVisible() const { return m_channelsVisible; }
    bool IsMUCDialogVisible() const { return m_mucVisible; }
    bool IsParkingDialogVisible() const { return m_parkingVisible; }
    bool IsPersonalDialerVisible() const { return m_personalDialerVisible; }

    /// Closes all call windows and hides all module windows (log-out).
    void CloseModuleDialogs();

    /// Creates, docks and shows the window of a new call.
    void addCall(const QString &callId);
    /// Closes and deletes the window of an ended call; an unknown id does nothing.
    void removeCall(const QString &callId);
    /// The call window created for the call id, or null.
    CallWindow *getCallWindow(const QString &callId) const;
    /// The call windows in creation order.
    QList<CallWindow *> GetCallWindows() const;
    /// Activates the call window when exactly one exists.
    void ActivateFirstCallDialog();
    /// Rebuilds the park menus of the call windows.
    void RefreshCallWindowParkings();
    /// Connects the manager and its module windows to the engines (start-up
    /// calls it once the engines exist); a window made later is connected as
    /// it is made.
    void ConnectSignals();
    /// Makes the next module window not made yet; false when all exist.
    bool BuildNextWindow();
    /// Makes every module window not made yet.
    void BuildWindows();
    /// Switches remote DTMF off in every call window but except.
    void RefreshCallWindowRemoteDTMF(CallWindow *except);
    /// Shows or hides the drop highlight of every call window but except.
    void UpdateDropIndication(bool show, CallWindow *except);

    /// Lets the user pick one number of a contact and calls it on the device.
    /// Empty numbers: the contact store's numbers of the contact named name.
    void OpenContactDialog(const QString &name, QHash<QString, QString> numbers, int device);
    /// The entries of the number chooser: number + " (" + label + ")".
    static QStringList ContactNumberEntries(const QHash<QString, QString> &numbers);
    /// The number of a chosen entry: the text before its last " (", else the whole text.
    static QString NumberOfEntry(const QString &entry);

    /// Runs the phone-devices dialog of the current login profile.
    void ConfigurePhoneDevices(QWidget *parent);
    /// The profile the phone devices belong to: empty in simple login mode, else the session's group.
    static QString PhoneDevicesProfile();

    PhoneDialog *phoneDialog() const;
    ConferenceModuleDialog *conferenceDialog() const;
    ChannelsModuleDialog *channelsDialog() const;
    MUCModuleDialog *mucDialog() const;
    ParkingDialog *parkingDialog() const;
    PersonalDialer *personalDialer() const;

private:
    // The steps every show or hide of a module window shares.
    void ShowModuleWindow(QTaveloDialog *dialog, bool &visibleFlag, bool show);
    void HideModuleWindowForLogout(QTaveloDialog *dialog, bool &visibleFlag);
    // The existing window, else a new one owned by the manager.
    template<typename Window>
    Window *Adopt(Window *existing);

    QPointer<QWidget> m_mainWindow;
    // How many of the module windows are made (in their fixed order), and
    // whether ConnectSignals has run.
    int m_windowsBuilt = 0;
    bool m_signalsConnected = false;
    QPointer<PhoneDialog> m_phone;
    QPointer<ConferenceModuleDialog> m_conference;
    QPointer<ChannelsModuleDialog> m_channels;
    QPointer<MUCModuleDialog> m_muc;
    QPointer<ParkingDialog> m_parking;
    QPointer<PersonalDialer> m_personalDialer;

    bool m_phoneVisible = false;
    bool m_conferenceVisible = false;
    bool m_channelsVisible = false;
    bool m_mucVisible = false;
    bool m_parkingVisible = false;
    bool m_personalDialerVisible = false;

    QList<QPointer<QWidget>> m_ownedWindows;
    QList<QPointer<CallWindow>> m_callWindows;
    QList<QPointer<QTaveloDialog>> m_visibleDialogs;
};

extern ModuleWindowManager *gModuleWindowManager;
