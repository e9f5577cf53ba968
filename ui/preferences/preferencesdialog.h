#pragma once

// Qt
#include <QDialog>
#include <QList>

class AdvancedPage;
class AlertsPage;
class ChatPage;
class ContactsPage;
class GeneralPage;
class ModulesPage;
class PhonePage;
class ProfilesPage;
class QDialogButtonBox;
class QPushButton;
class QStackedWidget;
class VideoPage;

/// The Preferences window: a header, a side menu of nine buttons and a stack
/// of nine pages (General, Phone, Video, Contacts, Alerts, Chat, Profiles,
/// Advanced, Modules) above OK and Cancel. Each opening builds a new dialog
/// that reads every control from the settings store and the running
/// components; OK writes every page in one fixed order, applies what takes
/// effect at once and closes the window; Cancel (and Ctrl+W, and the title
/// bar's close button) writes nothing. The openers run it with exec() and
/// destroy it right after.
class PreferencesDialog final : public QDialog
{
    Q_OBJECT

public:
    /// The page indices in the stack, in the order the pages are added.
    enum Page {
        PageGeneral = 0,
        PagePhone = 1,
        PageVideo = 2,
        PageContacts = 3,
        PageAlerts = 4,
        PageChat = 5,
        PageProfiles = 6,
        PageAdvanced = 7,
        PageModules = 8,
    };

    /// Builds and loads the whole dialog; `page` 3 opens the Contacts page,
    /// every other value the General page.
    PreferencesDialog(QWidget *parent, int page);
    ~PreferencesDialog() override;

    /// The Contacts page on its Google tab (when present).
    void SelectGooglePage();
    /// The Phone page on its audio-device tab (when present).
    void SelectAudioDevicesPage();
    /// The Modules page.
    void SelectModulesPage();
    /// Shows the page of a side button and checks that button alone.
    void updateInterface(QPushButton *button);

    /// Opens a new dialog on the given page's opener choice, runs it modally
    /// and destroys it: the one way the program's openers show Preferences.
    enum Opening { OpenGeneral, OpenGoogle, OpenAudioDevices, OpenModules };
    static void Open(Opening opening);

    QStackedWidget *stack() const { return m_stack; }
    QPushButton *sideButton(int page) const { return m_sideButtons.value(page); }

    GeneralPage *generalPage() const { return m_general; }
    PhonePage *phonePage() const { return m_phone; }
    VideoPage *videoPage() const { return m_video; }
    ContactsPage *contactsPage() const { return m_contacts; }
    AlertsPage *alertsPage() const { return m_alerts; }
    ChatPage *chatPage() const { return m_chat; }
    ProfilesPage *profilesPage() const { return m_profiles; }
    AdvancedPage *advancedPage() const { return m_advanced; }
    ModulesPage *modulesPage() const { return m_modules; }

public slots:
    void OnSideMenuButtonClicked();
    /// Saves and applies every page in the fixed order, then closes the dialog.
    void OnAccept();

protected:
    /// Ctrl+W closes the dialog without saving.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildFrame();
    QPushButton *AddSideButton(QWidget *menu, const char *name, const QString &text, int page);

    QStackedWidget *m_stack = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    /// The side buttons by page index.
    QList<QPushButton *> m_sideButtons;
    GeneralPage *m_general = nullptr;
    PhonePage *m_phone = nullptr;
    VideoPage *m_video = nullptr;
    ContactsPage *m_contacts = nullptr;
    AlertsPage *m_alerts = nullptr;
    ChatPage *m_chat = nullptr;
    ProfilesPage *m_profiles = nullptr;
    AdvancedPage *m_advanced = nullptr;
    ModulesPage *m_modules = nullptr;
};
