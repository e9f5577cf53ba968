// Directory costs for a company of 10,000 users, in-process (no network):
// loading the directory from the configuration replies, looking users up by
// extension and by phone number next to a plain QHash of the same keys, and
// bursts of extension-state and chat-presence events.

#include "core/globals.h"
#include "core/json.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/user.h"
#include "core/qnproxy/server.h"
#include "core/settings.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/rosterlistener.h"
#include "tools/pbxsim/companygenerator.h"
#include "ui/loginview.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// std
#include <cstdio>
#include <memory>

namespace {

constexpr int kUsers = 10000;

/// The configuration replies of the generated company and the keys to look up.
struct Company {
    QStringList configurationLines; // begin, sub-replies, end
    QString extensionsLine;
    QStringList extensions;
    QStringList numbersAsWritten; // "+385 91 234 5678": found in the first pass
    QStringList numbersOtherPrefix; // "00385912345678": found in the second pass
    QStringList numbersUnknown; // found in neither pass
    QStringList preparedNumbers; // the index keys
    QStringList hintEvents; // "extension_hint" lines, two per user (busy, idle)
};

Company *g_company = nullptr;
Server *g_server = nullptr;

QString Line(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject Reply(const QString &action, QJsonObject keys)
{
    keys.insert(QStringLiteral("type"), QStringLiteral("response"));
    keys.insert(QStringLiteral("action"), action);
    keys.insert(QStringLiteral("actionid"), QStringLiteral("tavelo_init"));
    keys.insert(QStringLiteral("success"), 1);
    return keys;
}

void BuildCompany(Company &company)
{
    const QJsonObject generated = CompanyGenerator::Generate(kUsers);
    const QJsonObject directory = generated.value(QStringLiteral("directory")).toObject();
    // Every generated extension is shown and active, so that the directory holds all of them.
    QJsonArray extensions;
    for (const QJsonValue &value : directory.value(QStringLiteral("extensions")).toArray()) {
        QJsonObject entry = value.toObject();
        entry.insert(QStringLiteral("show_in_app"), 1);
        entry.insert(QStringLiteral("suspend"), 0);
        extensions.append(entry);
    }

    company.extensionsLine = Line(Reply(QStringLiteral("extensions"), {{QStringLiteral("extensions"), extensions}}));
    company.configurationLines.append(
        Line(Reply(QStringLiteral("init"), {{QStringLiteral("state"), QStringLiteral("begin")}})));
    company.configurationLines.append(Line(Reply(
        QStringLiteral("cmd_departments"), {{QStringLiteral("departments"), directory.value(QStringLiteral("departments"))}})));
    company.configurationLines.append(company.extensionsLine);
    company.configurationLines.append(
        Line(Reply(QStringLiteral("cmd_hints"), {{QStringLiteral("hints"), directory.value(QStringLiteral("hints"))}})));
    company.configurationLines.append(Line(Reply(QStringLiteral("init"), QJsonObject())));

    for (const QJsonValue &value : extensions) {
        const QJsonObject entry = value.toObject();
        const QString extension = entry.value(QStringLiteral("extension")).toString();
        company.extensions.append(extension);
        for (const QJsonValue &phone : entry.value(QStringLiteral("mobile_phones")).toArray()) {
            const QString written = phone.toObject().keys().value(0);
            QString prepared = written;
            PhoneUtils::preparePhoneNumber(prepared);
            company.numbersAsWritten.append(written);
            company.preparedNumbers.append(prepared);
            company.numbersOtherPrefix.append(QStringLiteral("00") + prepared.mid(1));
            company.numbersUnknown.append(QStringLiteral("+999") + prepared.mid(1));
        }
        for (int hint : {1, 0}) {
            company.hintEvents.append(Line({{QStringLiteral("type"), QStringLiteral("event")},
                                            {QStringLiteral("event"), QStringLiteral("extension_hint")},
                                            {QStringLiteral("extension"), extension},
                                            {QStringLiteral("hint"), hint}}));
        }
    }
}

/// One first configuration load of the whole company through the line dispatch.
void LoadCompany()
{
    g_server->GetQuarnexConfiguration(false);
    for (const QString &line : qAsConst(g_company->configurationLines))
        g_server->DispatchLine(line);
}

void BM_ParseExtensionsReply(benchmark::State &state)
{
    for (auto _ : state) {
        bool ok = false;
        QVariant parsed = json_parse(g_company->extensionsLine.toUtf8(), &ok);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
    state.counters["line_MB"] = double(g_company->extensionsLine.toUtf8().size()) / 1e6;
}

void BM_LoadDirectory(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g_server->FreeResources();
        state.ResumeTiming();
        LoadCompany();
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
    state.counters["users"] = double(g_server->GetUsers().size());
}

void BM_FindUserByExtension(benchmark::State &state)
{
    const QStringList &keys = g_company->extensions;
    for (auto _ : state) {
        for (const QString &key : keys)
            benchmark::DoNotOptimize(g_server->FindUser(key));
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_QHashByExtension(benchmark::State &state)
{
    QHash<QString, User *> hash;
    for (User *user : g_server->GetUsers())
        hash.insert(user->GetExtension(), user);
    const QStringList &keys = g_company->extensions;
    for (auto _ : state) {
        for (const QString &key : keys)
            benchmark::DoNotOptimize(hash.value(key, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

void FindByNumber(benchmark::State &state, const QStringList &numbers, bool expectFound)
{
    int found = 0;
    for (const QString &number : numbers)
        found += g_server->findUserByPhoneNumber(number) ? 1 : 0;
    if ((found == numbers.size()) != expectFound || (!expectFound && found != 0)) {
        state.SkipWithError("unexpected look-up result");
        return;
    }
    for (auto _ : state) {
        for (const QString &number : numbers)
            benchmark::DoNotOptimize(g_server->findUserByPhoneNumber(number));
    }
    state.SetItemsProcessed(state.iterations() * numbers.size());
    state.counters["numbers"] = double(numbers.size());
}

void BM_FindUserByPhoneNumber_FirstPass(benchmark::State &state)
{
    FindByNumber(state, g_company->numbersAsWritten, true);
}

void BM_FindUserByPhoneNumber_SecondPass(benchmark::State &state)
{
    FindByNumber(state, g_company->numbersOtherPrefix, true);
}

void BM_FindUserByPhoneNumber_NotFound(benchmark::State &state)
{
    FindByNumber(state, g_company->numbersUnknown, false);
}

void BM_QHashByPreparedNumber(benchmark::State &state)
{
    QHash<QString, QString> index;
    const QStringList &keys = g_company->preparedNumbers;
    for (int i = 0; i < keys.size(); ++i)
        index.insert(keys.at(i), g_company->extensions.value(i));
    for (auto _ : state) {
        for (const QString &key : keys)
            benchmark::DoNotOptimize(index.value(key));
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

/// A burst of 10,000 extension-state events (every user busy, then idle again
/// on the next burst), each a line through the dispatch.
void BM_ExtensionHintBurst(benchmark::State &state)
{
    const QStringList &events = g_company->hintEvents;
    int offset = 0;
    for (auto _ : state) {
        for (int i = 0; i < kUsers; ++i)
            g_server->DispatchLine(events.at((offset + i) % events.size()));
        offset = (offset + kUsers) % events.size();
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
}

void SendPresence(int presence)
{
    RosterListener *roster = g_server->jabberClient()->rosterListener();
    const QString resource = QStringLiteral("Tavelo");
    const QString status;
    for (const QString &extension : qAsConst(g_company->extensions))
        emit roster->rosterPresenceChanged(extension, resource, presence, status);
}

/// A burst of 10,000 chat sign-ins (every user from offline to available, as
/// the roster listener reports them after a reconnection): the sign-in notice
/// checks run for each.
void BM_PresenceBurst_SignIn(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SendPresence(5);
        state.ResumeTiming();
        SendPresence(0);
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
}

/// A burst of 10,000 chat sign-outs (every user from available to offline).
void BM_PresenceBurst_SignOut(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SendPresence(0);
        state.ResumeTiming();
        SendPresence(5);
    }
    state.SetItemsProcessed(state.iterations() * kUsers);
}

} // namespace

BENCHMARK(BM_ParseExtensionsReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindUserByExtension)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QHashByExtension)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindUserByPhoneNumber_FirstPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindUserByPhoneNumber_SecondPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindUserByPhoneNumber_NotFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QHashByPreparedNumber)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtensionHintBurst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresenceBurst_SignIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresenceBurst_SignOut)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // A private HOME and data folder: the load reads and writes settings and avatar files.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *sub : {"/config", "/data", "/cache"})
        QDir().mkpath(home.path() + QLatin1String(sub));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    g_AppSettingsFolderPath = home.path() + QStringLiteral("/data/Tavelo");
    QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/avatars"));
    PhoneUtils::internationalDialingCode = QStringLiteral("00");

    // The session finishes each load without the chat thread (stored presence offline).
    LoginView::Profile = QStringLiteral("profiles/benchmark");
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);

    Company company;
    BuildCompany(company);
    g_company = &company;

    auto server = std::make_unique<Server>();
    server->SetTreatLinkAsConnected(true);
    g_server = server.get();
    LoadCompany();
    std::printf("Directory: %d users, %d mobile numbers, extensions reply %.1f MB\n",
                int(server->GetUsers().size()), int(company.preparedNumbers.size()),
                double(company.extensionsLine.toUtf8().size()) / 1e6);
    if (server->GetUsers().size() != kUsers) {
        std::fprintf(stderr, "the configuration load did not build the directory\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    server.reset();
    g_pServer = nullptr;
    return 0;
}
