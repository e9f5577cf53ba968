#pragma once

// The program's long-lived objects (the singletons), in their construction
// order. Start-up builds them as one object of main; the benchmarks build the
// same set, so that they measure the program with the windows it has.

#include "core/base/application.h"
#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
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

namespace startup {

// Loads the image cache and the row painter's constants (their place in the
// construction order of the singletons).
struct ImageCacheStep final {
    ImageCacheStep()
    {
        ImageLoader::getInstance()->LoadImages();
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

// The long-lived objects of the program, built in declaration order and
// destroyed in the reverse order.
struct Singletons final {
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
    Phone phone;
    ContactManager contacts;
    ModuleWindowManager moduleWindows;
    Softphone softphone;
    Server server;
    CallCenterManager callCenter;
    ChatWindow chat;
    ChatHistoryDialog chatHistory;
    VoicemailDialog voicemail{&mainWindow};
    SupervisorStep supervisor;
    AgentModuleDialog agentPanel;
    ReportService report;
    EmojiDialog emoji;
    CallEventHandler callEvents;
    Updater updater;
    SMS sms;
    SmsModuleWidget smsWindow;
    DTMFRemoteInput dtmf;
};

} // namespace startup
