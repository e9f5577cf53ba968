#pragma once

// Qt
#include <QString>

#include <memory>

class AvatarManager;
class CallCenterManager;
class ChannelsModuleDialog;
class ConferenceModuleDialog;
class ContactManager;
class CRM;
class DebugInfoDialog;
class MainWindow;
class MUCModuleDialog;
class ParkingDialog;
class PersonalDialer;
class Phone;
class PhoneDialog;
class ReportService;
class Server;
class SMS;
class Softphone;

/// The singletons the session talks to, built in the program's order and
/// destroyed in reverse; the module windows are children of the main window.
struct ServerFixture final {
    ServerFixture();
    ~ServerFixture();

    /// The text of "tavelo.log" in the data folder.
    QString logText() const;

    std::unique_ptr<DebugInfoDialog> debugInfo;
    std::unique_ptr<AvatarManager> avatars;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<CRM> crm;
    std::unique_ptr<Phone> phone;
    std::unique_ptr<ContactManager> contacts;
    std::unique_ptr<Softphone> softphone;
    std::unique_ptr<Server> server;
    std::unique_ptr<CallCenterManager> callCenter;
    std::unique_ptr<ReportService> report;
    std::unique_ptr<SMS> sms;
    PhoneDialog *phoneDialog = nullptr;
    ChannelsModuleDialog *channels = nullptr;
    MUCModuleDialog *muc = nullptr;
    ConferenceModuleDialog *conference = nullptr;
    ParkingDialog *parking = nullptr;
    PersonalDialer *personalDialer = nullptr;
};
