// Avatar download of a 5,000-user company: from the login until every
// colleague's avatar is in the cache and shown, with the avatars served by a
// local HTTPS server; next to the bare HTTPS GETs of the same files through a
// plain QNetworkAccessManager of the benchmark's own, started at the same
// upper rate (10 every 250 ms). A second login asks for nothing.

#include "benchmarks/kit/clientobjects.h"
#include "benchmarks/kit/ratio.h"
#include "core/base/application.h"
#include "core/base/globals.h"
#include "core/base/networkaccessmanager.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tools/pbxsim/companygenerator.h"
#include "ui/contacts/avatarmanager.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The benchmark's registered name repeats this number as text, so a change here has to be made
// there too.
constexpr int kUsers = 5000;
const QString kEmail = QStringLiteral("demo@tavelo.test");
const QString kPassword = QStringLiteral("demo");

// These pointers carry main's local objects into the benchmark function, which receives nothing
// but its State. g_client is set only while the client's inner block in main runs.
benchkit::ClientObjects *g_client = nullptr;
testkit::PbxSimulator *g_sim = nullptr;
testkit::HttpsFake *g_https = nullptr;
QStringList g_files; // the server file names of the company's avatars

// Keeps the event loop turning on this thread until done() holds or the time is up. The condition
// is tested before the first events are processed and once more at the end, so it must bear
// repeated calls. A condition that is always false turns this into a plain wait.
bool SpinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const double end = benchkit::Now() + timeoutMs / 1000.0;
    while (!done() && benchkit::Now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Logs in through the widgets, as a user would. The object names must match those of the login
// view, because findChild returns null for a name it does not find.
bool LogIn()
{
    LoginView *login = g_client->mainWindow().loginView();
    login->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->setText(kEmail);
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(kPassword);
    login->findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
    return SpinUntil([] { return g_client->mainWindow().IsLoggedIn(); }, 120000);
}

void LogOut()
{
    g_client->mainWindow().LogOut(true);
    SpinUntil([] { return !g_client->mainWindow().IsLoggedIn(); }, 10000);
    // Runs the event loop for another 50 ms, so that work queued by the log-out is done before the
    // caller goes on.
    SpinUntil([] { return false; }, 50);
}

/// Directory users with an avatar file name.
int NamedColleagues()
{
    int named = 0;
    for (User *user : g_pServer->GetUsers())
        named += user->GetAvatarServerFileName().isEmpty() ? 0 : 1;
    return named;
}

// Counts only users who have a file name, so the result equals NamedColleagues() exactly when no
// named avatar is missing.
int LoadedColleagues()
{
    int loaded = 0;
    for (User *user : g_pServer->GetUsers())
        loaded += !user->GetAvatarServerFileName().isEmpty() && user->IsAvatarLoaded() ? 1 : 0;
    return loaded;
}

/// The yardstick's network access: a plain QNetworkAccessManager of its own
/// (not the client's), trusting the test server's CA through the requests'
/// TLS configuration.
QNetworkAccessManager *g_plain = nullptr;
QSslConfiguration g_plainTls;

/// The same files fetched with the plain manager, started 10 at a time every 250 ms.
double BareGets(const QStringList &files)
{
    // The first burst starts at once and the timer paces the rest: 25 files start as 10 at 0 ms,
    // 10 at 250 ms and 5 at 500 ms, where the timer stops. An empty list returns without waiting.
    const double start = benchkit::Now();
    int finished = 0;
    int next = 0;
    QTimer pace;
    pace.setInterval(250);
    auto burst = [&] {
        for (int i = 0; i < 10 && next < files.size(); ++i, ++next) {
            // The encoded name is inserted last: a sequence in it such as %20 would be taken for a
            // place marker by a later arg().
            QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/avatars/%2")
                                             .arg(g_https->serverPort())
                                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(files.at(next))))));
            request.setSslConfiguration(g_plainTls);
            QNetworkReply *reply = g_plain->get(request);
            // The finished signal also follows a failed request, so the count tells that a GET
            // ended, not that it succeeded.
            QObject::connect(reply, &QNetworkReply::finished, [reply, &finished] {
                reply->readAll();
                reply->deleteLater();
                ++finished;
            });
        }
        if (next >= files.size())
            pace.stop();
    };
    QObject::connect(&pace, &QTimer::timeout, burst);
    burst();
    if (next < files.size())
        pace.start();
    SpinUntil([&] { return finished == files.size(); }, 600000);
    return benchkit::Now() - start;
}

// Each iteration empties the cache, times the login up to the last avatar, logs in again to count
// repeated requests, and then times the bare GETs. The counters keep the values of the last
// iteration.
void BM_AvatarDownload(benchmark::State &state)
{
    benchkit::PairedTimes times;
    int firstRequests = 0;
    int secondRequests = 0;
    int emptyNames = 0;
    int directory = 0;
    for (auto _ : state) {
        // Without an empty cache folder the second iteration would find the avatars of the first
        // and measure no download.
        QDir(g_AppSettingsFolderPath + QStringLiteral("/avatars")).removeRecursively();
        QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/avatars"));
        g_https->requests.clear();
        const double start = benchkit::Now();
        if (!LogIn()) {
            state.SkipWithError("login failed");
            return;
        }
        // -1 differs from any list size, so the first pass always starts the quiet period afresh.
        int seen = -1;
        double quietSince = benchkit::Now();
        SpinUntil(
            [&] {
                if (g_https->requests.size() != seen) {
                    seen = g_https->requests.size();
                    quietSince = benchkit::Now();
                }
                // Each new request restarts the 5 seconds. If the last one arrives at 12 s and
                // avatars are still missing, the wait ends just after 17 s instead of running the
                // full ten minutes.
                return LoadedColleagues() == NamedColleagues() || benchkit::Now() - quietSince > 5;
            },
            600000);
        if (LoadedColleagues() != NamedColleagues()) {
            std::printf("%d of %d avatars loaded, %d requests\n", LoadedColleagues(), int(g_files.size()),
                        int(g_https->requests.size()));
            int shown = 0;
            for (User *user : g_pServer->GetUsers()) {
                // shown++ stands last in the condition, so it counts missing avatars only and the
                // list ends after five.
                if (!user->GetAvatarServerFileName().isEmpty() && !user->IsAvatarLoaded() && shown++ < 5)
                    std::printf("  %s %s hash=%s\n", qPrintable(user->GetExtension()),
                                qPrintable(user->GetAvatarServerFileName()), qPrintable(user->GetAvatarHash()));
            }
            state.SkipWithError("avatars missing");
            return;
        }
        // Taken before the log-out, so neither the second login nor the bare GETs enter the
        // reported time.
        const double figure = benchkit::Now() - start;
        state.SetIterationTime(figure);
        times.AddFigure(figure);
        firstRequests = g_https->requests.size();
        directory = g_pServer->GetUsers().size();
        // The names are collected while logged in, because BareGets runs after the log-out.
        QStringList files;
        for (User *user : g_pServer->GetUsers()) {
            if (!user->GetAvatarServerFileName().isEmpty())
                files.append(user->GetAvatarServerFileName());
        }
        // A target that is only the folder means the client asked for an avatar with an empty file
        // name.
        for (const testkit::HttpsFake::Request &request : g_https->requests)
            emptyNames += request.target == "/avatars/" ? 1 : 0;
        LogOut();
        // A second login: everything is cached, nobody is asked for again.
        g_https->requests.clear();
        LogIn();
        // The absence of requests cannot be waited for, so a fixed second passes before they are
        // counted.
        SpinUntil([] { return false; }, 1000);
        secondRequests = g_https->requests.size();
        LogOut();
        times.AddYardstick(BareGets(files));
    }
    benchkit::ReportRatio(state, times, 1.1, 1.0, "s");
    state.counters["avatars"] = firstRequests;
    // Derived from the requests, assuming one per avatar: 5,000 users and 4,000 requests give
    // 1,000.
    state.counters["users_without_avatar"] = directory - firstRequests;
    state.counters["requests_first_login"] = firstRequests;
    state.counters["requests_without_file_name"] = emptyNames;
    state.counters["requests_second_login"] = secondRequests;
}

} // namespace

int main(int argc, char **argv)
{
    testkit::TestEnvironment::Prepare();
    // A value already in the environment wins over the one built in.
    if (qEnvironmentVariableIsEmpty("TAVELO_BUILD_DIR"))
        qputenv("TAVELO_BUILD_DIR", TAVELO_BENCH_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_BENCH_SOURCE_DIR);
    Application app(argc, argv);
    testkit::TestEnvironment::AfterApplication();
    // Initialize takes the flags it knows out of argv; anything left over ends the program before
    // the company is generated.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const QJsonObject company = CompanyGenerator::Generate(kUsers);
    for (const QJsonValue &entry : company.value(QStringLiteral("directory")).toObject().value(QStringLiteral("extensions")).toArray()) {
        const QString avatar = entry.toObject().value(QStringLiteral("avatar")).toString();
        if (!avatar.isEmpty())
            g_files.append(avatar);
    }
    const QString file = testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/company.json");
    QString error;
    if (!CompanyGenerator::Write(company, file, &error))
        return 1;
    testkit::PbxSimulator sim;
    if (!sim.Start(file))
        return 1;
    g_sim = &sim;

    // A 2 kB picture per avatar.
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file suffix to derive it from.
    image.save(&buffer, "PNG");
    testkit::HttpsFake https;
    if (!https.Start())
        return 1;
    // Every target gets the same picture, even one without a file name, so such requests show up
    // only in their counter.
    https.handler = [picture](const testkit::HttpsFake::Request &) {
        return testkit::HttpsFake::Response{200, picture, "image/png", false};
    };
    g_https = &https;

    sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("127.0.0.1"));
    SetSettingsValue(QStringLiteral("login_email"), kEmail);
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("eula_accepted"), 1);
    // The group is made of the same server and e-mail address as the login settings above.
    SetSettingsValue(QStringLiteral("presence"), 5, QStringLiteral("profiles2/127.0.0.1/") + kEmail);
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::HttpsFake::CaFile());
    SetSettingsValue(QStringLiteral("avatar_https_port"), https.serverPort());
    std::printf("Company: %d users, %d avatars\n", kUsers, int(g_files.size()));
    QNetworkAccessManager plain;
    g_plain = &plain;
    g_plainTls = QSslConfiguration::defaultConfiguration();
    // This replaces the whole CA list, so the plain manager accepts the test CA alone.
    g_plainTls.setCaCertificates(QSslCertificate::fromPath(testkit::HttpsFake::CaFile()));
    {
        // Created after the settings are stored and in a block of its own, so the client is
        // destroyed before the servers it talks to.
        benchkit::ClientObjects client;
        g_client = &client;
        benchmark::RegisterBenchmark("Avatars/Download/5000", BM_AvatarDownload)
            ->Iterations(2)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        g_client = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
