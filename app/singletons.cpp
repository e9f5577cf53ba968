#include "app/singletons.h"

#include "app/firstpaintwatch.h"
#include "app/windowwiring.h"
#include "core/contacts/contact.h"
#include "core/sip/sipmodule.h"
#include "ui/calls/phonedialog.h"
#include "ui/contacts/contactsview.h"
#include "ui/common/laterwindows.h"

// Qt
#include <QTimer>

namespace startup {

namespace {

// The pause before each window made after the first paint: the window's
// first frames reach the screen, and input is handled, in between.
constexpr int kLaterWindowGapMs = 10;

} // namespace

CallPrompts::Confirmation PhoneWindowPrompts::ConfirmNumber(const QString &number)
{
    PhoneDialog *window = gModuleWindowManager ? gModuleWindowManager->phoneDialog() : nullptr;
    if (!window) {
        Confirmation refused;
        refused.number = number;
        return refused;
    }
    return window->ConfirmNumber(number);
}

QString PhoneWindowPrompts::getCallerID() const
{
    PhoneDialog *window = gModuleWindowManager ? gModuleWindowManager->phoneDialog() : nullptr;
    return window ? window->getCallerID() : QString();
}

Singletons::Singletons(int firstPaintFallbackMs)
    : mainWindow(nullptr, MainWindow::ContactsPage::Later)
{
    phone.SetCallPrompts(&phonePrompts);
    laterwindows::Install([this] { BuildLaterWindows(); });
    // A log-in fills the windows: they all exist before anything of the
    // session can reach them. Its answers come back through the event loop,
    // after the posted call (the login page shows "connecting" meanwhile).
    QObject::connect(
        &server, &Server::loginStarted, &server,
        [this] {
            // The session's records copy their default images as they are made.
            LoadRowImages();
            if (!m_laterWindowsBuilt)
                QMetaObject::invokeMethod(
                    &server, [this] { BuildLaterWindows(); }, Qt::QueuedConnection);
        });
    // The SIP stack's module loads in the background when a login starts,
    // while the PBX answers: the login window does not hold its libraries,
    // and the softphone rarely waits for them.
    QObject::connect(&server, &Server::loginStarted, &softphone,
                     [] { SipModule::instance().PrepareInBackground(); });
    m_laterSteps = std::make_unique<QTimer>();
    m_laterSteps->setInterval(kLaterWindowGapMs);
    QObject::connect(m_laterSteps.get(), &QTimer::timeout, m_laterSteps.get(), [this] {
        if (!BuildNextLaterWindow())
            m_laterSteps->stop();
    });
    m_firstPaint = std::make_unique<FirstPaintWatch>(
        &mainWindow,
        [this] {
            if (!m_laterWindowsBuilt)
                m_laterSteps->start();
        },
        firstPaintFallbackMs);
}

Singletons::~Singletons()
{
    m_firstPaint.reset();
    m_laterSteps.reset();
    laterwindows::Install({});
    phone.SetCallPrompts(nullptr);
}

void Singletons::LoadRowImages()
{
    if (m_rowImagesLoaded)
        return;
    m_rowImagesLoaded = true;
    ImageLoader::getInstance()->LoadRowImages();
}

bool Singletons::BuildNextLaterWindow()
{
    if (m_laterWindowsBuilt)
        return false;
    if (!mainWindow.contactsView()) {
        // The contacts page first: a login shows it.
        ContactsView *page = mainWindow.BuildContactsView();
        ConnectContactsPage(*page);
        page->UpdateVoicemailIndicator(0, 0, false);
        return true;
    }
    if (!m_rowImagesLoaded) {
        LoadRowImages();
        return true;
    }
    if (!chatHistory) {
        chatHistory = std::make_unique<ChatHistoryDialog>();
        ConnectChatHistoryWindow(*chatHistory);
        return true;
    }
    if (!voicemail) {
        voicemail = std::make_unique<VoicemailDialog>(&mainWindow);
        ConnectVoicemailWindow(*voicemail);
        return true;
    }
    if (!agentPanel) {
        agentPanel = std::make_unique<AgentModuleDialog>();
        ConnectAgentPanel(*agentPanel);
        return true;
    }
    if (moduleWindows.BuildNextWindow())
        return true;
    m_laterWindowsBuilt = true;
    return false;
}

void Singletons::BuildLaterWindows()
{
    while (BuildNextLaterWindow()) {
    }
    if (m_laterSteps)
        m_laterSteps->stop();
}

LocalServer::Hooks Singletons::LocalServerHooks()
{
    LocalServer::Hooks hooks = LocalServer::DefaultHooks();
    hooks.placeCall = [this](const QString &number, bool confirm, bool fromBrowser) {
        phone.PlaceCall(number, -1, confirm, false, false, fromBrowser);
    };
    hooks.people = [this] {
        QList<LocalServer::Person> people;
        for (const Contact *contact : contacts.GetContacts()) {
            if (contact)
                people.append({contact->name, contact->emails, contact->numbers});
        }
        return people;
    };
    return hooks;
}

} // namespace startup
