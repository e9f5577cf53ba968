#pragma once

// The program's long-lived objects (the singletons), in their construction
// order. Start-up builds them as one object of main; the benchmarks build the
// same set, so that they measure the program with the windows it has.
//
// The windows the login window does not show (the module windows, the chat
// history, voicemail and the agent panel), and the images of the session's
// rows, are made after the login window's first paint, one at a time with
// the event loop free in between, and all at once when a log-in starts
// (before anything of the session can reach them) or when something asks
// for one of them earlier (laterwindows::BuildNow, the module-window
// manager's accessors).

#include "core/base/application.h"
#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/localserver.h"
#include "core/crm/crm.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/base/modulebarmanager.h"
#include "core/base/networkaccessmanager.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phone.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "core/qnproxy/server.h"
#include "core/base/reportservice.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settingsmanager.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "core/base/soundplayer.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/updater.h"
#include "core/phone/callprompts.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/videodialog.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/chat/emojidialog.h"
#include "ui/common/imageloader.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/contacts/avatarmanager.h"
#include "ui/contacts/treeitemdelegate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/voicemail/voicemaildialog.h"

// std
#include <memory>

class QTimer;

namespace startup {

// Loads the images the login window and the contacts page's construction
// read, and the row painter's constants (their place in the construction
// order of the singletons).
struct ImageCacheStep final {
    ImageCacheStep()
    {
        // The rest is loaded after the first paint (Singletons::LoadRowImages).
        ImageLoader::getInstance()->LoadStartImages();
        TreeItemDelegate::init();
    }
};

// Has the libraries that the later singletons load on first use loaded on a
// worker thread meanwhile (after the network manager has loaded its own).
struct LibraryPreloadStep final {
    LibraryPreloadStep() { Application::PrepareLibrariesInBackground(); }
};

// The supervisor console, which only the supervisor role has (the role is
// decided before the singletons are built and holds until a restart).
struct SupervisorStep final {
    SupervisorStep()
    {
        if (IsSupervisorEdition())
            window = std::make_unique<SupervisorWindow>();
    }
    std::unique_ptr<SupervisorWindow> window;
};

// The phone's prompts, answered by the phone window, which is made when the
// phone first asks.
class PhoneWindowPrompts final : public CallPrompts
{
public:
    Confirmation ConfirmNumber(const QString &number) override;
    QString getCallerID() const override;
};

class FirstPaintWatch;

// The long-lived objects of the program, built in declaration order and
// destroyed in the reverse order (the windows made later hold their place
// in that order).
struct Singletons final {
    /// How long the windows left for later wait for the login window's
    /// first paint before they are made all the same.
    static constexpr int kFirstPaintFallbackMs = 3000;
    /// firstPaintFallbackMs: that wait (tests of a log-in before the first
    /// paint make it longer than their log-in).
    explicit Singletons(int firstPaintFallbackMs = kFirstPaintFallbackMs);
    ~Singletons();
    Singletons(const Singletons &) = delete;
    Singletons &operator=(const Singletons &) = delete;

    /// Makes the next window left for later; false when none is left.
    bool BuildNextLaterWindow();
    /// Makes every window left for later now.
    void BuildLaterWindows();
    /// Whether every window left for later exists.
    bool LaterWindowsBuilt() const { return m_laterWindowsBuilt; }
    /// Loads the images of the session's rows and records, once.
    void LoadRowImages();
    /// The local server's hooks as the program has them: its calls reach the
    /// call model (with the number confirmation of the phone window), its
    /// contact look-ups the contact store.
    LocalServer::Hooks LocalServerHooks();

    // First, so that it is gone last of all, after every object that plays
    // sounds, and still before the application object.
    SoundPlayer sounds;
    ModuleBarManager moduleBar;
    NetworkAccessManager network;
    LibraryPreloadStep preload;
    AvatarManager avatars;
    SettingsManager settingsManager;
    SupervisorSettingsManager supervisorSettings;
    ImageCacheStep images;
    MainWindow mainWindow;
    CRM crm;
    VideoDialog video;
    JabraIntegration jabra;
    SennheiserIntegration sennheiser;
    PlantronicsIntegration plantronics;
    PhoneWindowPrompts phonePrompts;
    Phone phone;
    ContactManager contacts;
    ModuleWindowManager moduleWindows{nullptr, ModuleWindowManager::Windows::Later};
    Softphone softphone;
    Server server;
    CallCenterManager callCenter;
    ChatWindow chat;
    std::unique_ptr<ChatHistoryDialog> chatHistory;
    std::unique_ptr<VoicemailDialog> voicemail; // a child of the main window
    SupervisorStep supervisor;
    std::unique_ptr<AgentModuleDialog> agentPanel;
    ReportService report;
    EmojiDialog emoji;
    CallEventHandler callEvents;
    Updater updater;
    SMS sms;
    SmsModuleWidget smsWindow;
    DTMFRemoteInput dtmf;

private:
    // The windows left for later are made one per step of this timer.
    std::unique_ptr<QTimer> m_laterSteps;
    std::unique_ptr<FirstPaintWatch> m_firstPaint;
    bool m_laterWindowsBuilt = false;
    bool m_rowImagesLoaded = false;
};

} // namespace startup
