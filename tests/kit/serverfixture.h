#pragma once

// Qt
#include <QString>

#include <memory>

class CallCenterManager;
class ContactManager;
class CRM;
class DiagnosticLog;
class Phone;
class ReportService;
class Server;
class SMS;
class Softphone;

namespace testkit {
class FakeWindows;
class SignalRecorder;
} // namespace testkit

/// The engines the session talks to, built in the program's order and
/// destroyed in reverse, without any window; a recorder follows what the
/// session announces.
struct ServerFixture final {
    ServerFixture();
    ~ServerFixture();

    /// The text of "tavelo.log" in the data folder.
    QString logText() const;

    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<CRM> crm;
    std::unique_ptr<Phone> phone;
    std::unique_ptr<ContactManager> contacts;
    std::unique_ptr<Softphone> softphone;
    std::unique_ptr<Server> server;
    std::unique_ptr<CallCenterManager> callCenter;
    std::unique_ptr<ReportService> report;
    std::unique_ptr<SMS> sms;
    /// What the windows would show of the session, and their log-out.
    std::unique_ptr<testkit::FakeWindows> windows;
    /// Every signal of the session since it was built.
    std::unique_ptr<testkit::SignalRecorder> announced;
};
