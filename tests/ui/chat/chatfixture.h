#pragma once

#include "tests/kit/waits.h"

// A logged-in client of the demo company with its chat windows (the chat
// window, the history window and the emoji picker built as start-up builds
// them), and helpers that read a page of the chat windows back.

#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/ui/loginfixture.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/chat/emojidialog.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

// std
#include <functional>
#include <memory>

namespace chattest {

inline QString DemoCompany()
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/companies/demo.json");
}

/// The demo company with its directory's entries changed by edit (called
/// for every entry of "extensions", and once for the directory itself),
/// written as "company.json" into the folder; its path, or empty.
inline QString WriteDemoCompany(const QString &folder, const std::function<void(QJsonObject &entry)> &editEntry,
                                const std::function<void(QJsonObject &directory)> &editDirectory = {})
{
    QFile in(DemoCompany());
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject company = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject directory = company.value(QStringLiteral("directory")).toObject();
    if (editDirectory)
        editDirectory(directory);
    QJsonArray extensions = directory.value(QStringLiteral("extensions")).toArray();
    for (int i = 0; i < extensions.size(); ++i) {
        QJsonObject entry = extensions.at(i).toObject();
        editEntry(entry);
        extensions[i] = entry;
    }
    directory.insert(QStringLiteral("extensions"), extensions);
    company.insert(QStringLiteral("directory"), directory);
    const QString path = folder + QStringLiteral("/company.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(company).toJson()) <= 0)
        return QString();
    return path;
}

/// The result of a script run in the page, as text; "<timeout>" when the page
/// does not answer.
inline QString RunInPage(QWebEnginePage *page, const QString &script)
{
    QString result = QStringLiteral("<timeout>");
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value.toString();
        done = true;
    });
    QTest::qWaitFor([&] { return done; }, 5000);
    return result;
}

/// Waits until the script gives the expected text; returns the last text.
inline QString WaitInPage(QWebEnginePage *page, const QString &script, const QString &expected, int timeoutMs = testkit::kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    QString text;
    do {
        text = RunInPage(page, script);
        if (text == expected)
            break;
        QTest::qWait(50);
    } while (timer.elapsed() < timeoutMs);
    return text;
}

struct ChatFixture final {
    ChatFixture()
        : profile(new QWebEngineProfile())
    {
        BaseChatFrame::SetPageProfile(profile.get());
    }

    ~ChatFixture()
    {
        if (fx && fx->mainWindow->IsLoggedIn())
            fx->mainWindow->LogOut(true);
        emoji.reset();
        chatHistory.reset();
        chat.reset();
        fx.reset();
        SecretStore::setInstance(nullptr);
        BaseChatFrame::SetPageProfile(nullptr);
    }

    /// Logs in as the demo user (extension 100) and builds the chat windows.
    bool logIn(int timeoutMs = 20000)
    {
        SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
        SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
        QNClient::UpdateRequired = false;
        qnpapi::init();
        SecretStore::setInstance(&secrets);
        fx = std::make_unique<logintest::LoginFixture>();
        chat = std::make_unique<ChatWindow>();
        chatHistory = std::make_unique<ChatHistoryDialog>();
        emoji = std::make_unique<EmojiDialog>();
        chat->ConnectSignals();
        fx->mainWindow->show();
        if (!QTest::qWaitForWindowExposed(fx->mainWindow.get()))
            return false;
        QTest::keyClicks(fx->field<QLineEdit>("txtEmail"), QStringLiteral("demo@tavelo.test"));
        QTest::keyClicks(fx->field<QLineEdit>("txtPassword"), QStringLiteral("demo"));
        QTest::mouseClick(fx->field<QPushButton>("btnLogin"), Qt::LeftButton);
        return QTest::qWaitFor([this] { return fx->mainWindow->IsLoggedIn(); }, timeoutMs);
    }

    std::unique_ptr<QWebEngineProfile> profile;
    MemorySecretStore secrets;
    std::unique_ptr<logintest::LoginFixture> fx;
    std::unique_ptr<ChatWindow> chat;
    std::unique_ptr<ChatHistoryDialog> chatHistory;
    std::unique_ptr<EmojiDialog> emoji;
};

} // namespace chattest
