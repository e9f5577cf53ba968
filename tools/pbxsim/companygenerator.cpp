/*
 * Builds a made-up company as one JSON object in the layout that Company reads, and writes such an
 * object to disk. Generate draws names, departments, phones and states from a single seeded random
 * generator, then adds fixed rooms, menus, queues and a single login account for extension 100.
 * WithColleagueAccounts takes a finished company and derives further logins from its directory, so
 * it runs after Generate and before Write. The helpers above them supply the name tables, the
 * number formats, the system configuration and the voicemail box. Voicemail timestamps count back
 * from the current time, so they change between runs even when the seed stays the same.
 */
#include "tools/pbxsim/companygenerator.h"

// Qt
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

namespace {

// Reads its argument as Latin-1, which is right for the ASCII literals it is given. Text with
// accented letters has to go through QString::fromUtf8 instead, or each byte of a multi-byte
// letter becomes a character of its own.
QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// A name as shown and its ASCII form for the e-mail address.
struct Name
{
    const char *shown; // UTF-8
    // Becomes the part of the e-mail address before the @, so it must hold only characters that
    // are valid there.
    const char *ascii;
};

// The order matters: Generate gives entries 0 to 2 to users 1 to 3, so those places need names
// with letters beyond ASCII.
const Name kFirstNames[] = {
    {"Zoë", "zoe"},         {"Łukasz", "lukasz"},   {"José", "jose"},       {"Anna", "anna"},
    {"Marko", "marko"},     {"Søren", "soren"},     {"Björn", "bjorn"},     {"Chloé", "chloe"},
    {"Ştefan", "stefan"},   {"Ágnes", "agnes"},     {"Đorđe", "djordje"},   {"Nuño", "nuno"},
    {"Françoise", "francoise"}, {"Jürgen", "juergen"}, {"Ivana", "ivana"},  {"Tomislav", "tomislav"},
    {"Emma", "emma"},       {"Oliver", "oliver"},   {"Sophie", "sophie"},   {"James", "james"},
    {"Mia", "mia"},         {"Noah", "noah"},       {"Olivia", "olivia"},   {"Liam", "liam"},
    {"Ingrid", "ingrid"},   {"Mateo", "mateo"},     {"Aiko", "aiko"},       {"Petra", "petra"},
    {"Luka", "luka"},       {"Maria", "maria"},     {"Hélène", "helene"},   {"Çağla", "cagla"},
};

const Name kLastNames[] = {
    {"Nowak", "nowak"},         {"Müller", "mueller"},       {"García", "garcia"},     {"Kovačević", "kovacevic"},
    {"Horvat", "horvat"},       {"Dubois", "dubois"},        {"O'Brien", "obrien"},    {"Smith", "smith"},
    {"Jensen", "jensen"},       {"Andersson", "andersson"},  {"Rossi", "rossi"},       {"Novák", "novak"},
    {"Popescu", "popescu"},     {"Yılmaz", "yilmaz"},        {"Ødegård", "odegard"},   {"Schröder", "schroeder"},
    {"Papadopoulos", "papadopoulos"}, {"Tanaka", "tanaka"},  {"Kim", "kim"},           {"Nguyễn", "nguyen"},
    {"Silva", "silva"},         {"Kowalski", "kowalski"},    {"Babić", "babic"},       {"Fernández", "fernandez"},
    {"Lefèvre", "lefevre"},     {"Zhang", "zhang"},          {"Walker", "walker"},     {"Petrović", "petrovic"},
};

// Whole names written in scripts without the first/last split above.
const Name kWholeNames[] = {
    {"王芳", "wang.fang"},
    {"李娜", "li.na"},
    {"张伟", "zhang.wei"},
    {"佐藤 花子", "sato.hanako"},
    {"Дмитрий Иванов", "dmitrij.ivanov"},
    {"Ελένη Παππά", "eleni.pappa"},
};

// A small company takes its departments from the front of this list, so the first two are present
// in every generated company.
const char *const kDepartments[] = {
    "Sales",      "Support",   "Engineering", "Finance",          "Marketing", "Operations",
    "Réception",  "Logistics", "Legal",       "Customer Success", "Purchasing", "Human Resources",
};

const char *const kRoomNames[] = {"Board Room", "Daily Stand-up", "Sales Huddle", "Salle Étoile", "All Hands"};

// Takes the array by reference so that its length is known at compile time; passing a pointer does
// not compile. Table sizes therefore follow the tables when entries are added.
template <typename T, size_t N>
constexpr int count(const T (&)[N])
{
    return static_cast<int>(N);
}

// Returns text rather than a number because leading zeros must survive: "0042" is a possible
// result for length 4. Each digit costs one draw from the shared generator.
QString digits(QRandomGenerator &random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(QLatin1Char(static_cast<char>('0' + random.bounded(10)))));
    return text;
}

// Picks one of four national formats with equal chance. The upper limit of bounded is exclusive,
// so the digit after "+385 9" runs from 1 to 8 and the one after "+49 15" from 1 to 7. A first
// format filled with 1, 234 and 5678 reads "+385 91 234 5678".
QString mobileNumber(QRandomGenerator &random)
{
    switch (random.bounded(4)) {
    case 0:
        return QStringLiteral("+385 9%1 %2 %3").arg(random.bounded(1, 9)).arg(digits(random, 3), digits(random, 4));
    case 1:
        return QStringLiteral("+44 7700 %1").arg(digits(random, 6));
    case 2:
        return QStringLiteral("+49 15%1 %2").arg(random.bounded(1, 8)).arg(digits(random, 7));
    default:
        return QStringLiteral("+1 (555) %1-%2").arg(digits(random, 3), digits(random, 4));
    }
}

/// The PBX's system configuration: its feature codes (some differ from the
/// client's defaults), the chat domain, SIP settings and two extra parking lots.
QJsonObject SystemConfiguration()
{
    // Every value is text, including ports and 0/1 switches. The "cmd_cpark" codes describe the
    // default parking lot, which Company::ParkingLots lists ahead of the lots below, so their
    // numbers must not overlap: 700 to 720 here, 750 to 769 there.
    static const char *const kFields[][2] = {
        {"cmd_vm_transfer", "125"},       {"cmd_voicemail", "97"},          {"cmd_cpark", "700"},
        {"cmd_cpark_start", "701"},       {"cmd_cpark_end", "720"},         {"cmd_monitoring", "199"},
        {"cmd_instant_recording", "159"}, {"cmd_speakerphone_page", "399"}, {"cmd_speakerphone_page_single", "400"},
        {"cmd_call_pickup", "8"},         {"cmd_dnd_on", "78"},             {"cmd_dnd_off", "79"},
        {"cmd_cf", "71"},                 {"cmd_cf_off", "72"},             {"cmd_fm", "520"},
        {"cmd_fm_off", "521"},            {"cmd_gh", "510"},                {"cmd_gh_off", "511"},
        {"cmd_pauserec", "1"},            {"cmd_unpauserec", "2"},          {"cmd_cidlist", "65"},
        {"sip_port", "5060"},             {"tavelo_sip_tls", "0"},          {"international", "00"},
        {"tavelo_outlook_sync", "1"},     {"tavelo_contacts_limit", "5000"}, {"tavelo_disable_agent_pause", "3"},
        {"jabberid", "tavelo.test"},
    };
    QJsonArray fields;
    for (const auto &field : kFields)
        fields.append(QJsonObject{{str("name"), str(field[0])}, {str("value"), str(field[1])}});
    const QJsonObject sipConfig{{str("server"), str("127.0.0.1")}, {str("udp_port"), 5060}, {str("tcp_port"), 5060},
                                {str("tls_port"), 5061},          {str("external"), 0}};
    const QJsonArray lots{QJsonObject{{str("name"), str("Sales")}, {str("ext"), str("750")}, {str("start"), 751},
                                      {str("end"), 759}},
                          QJsonObject{{str("name"), QString::fromUtf8("Réception")}, {str("ext"), str("760")},
                                      {str("start"), 761}, {str("end"), 769}}};
    return {{str("sip_config"), sipConfig}, {str("fields"), fields}, {str("parking_lots"), lots}};
}

/// A voicemail box of two new messages (one of them urgent) and five old ones,
/// as the simulator serves them (a tone of each message's length).
QJsonObject DemoVoicemail()
{
    // The number n drives both the file name and the caller, so message 1 is "msg0001" from a
    // number ending in 901. The age is turned into seconds (86400 a day) and subtracted from the
    // current time.
    auto message = [](int n, int seconds, qint64 daysAgo) {
        return QJsonObject{{str("file_name"), QStringLiteral("msg%1").arg(n, 4, 10, QLatin1Char('0'))},
                           {str("callerid"), QStringLiteral("+44 20 7946 %1").arg(900 + n)},
                           {str("duration"), seconds},
                           {str("timestamp"), QDateTime::currentSecsSinceEpoch() - daysAgo * 86400}};
    };
    // Numbering runs on across the three folders, which keeps file names unique within the box,
    // and the age in days grows with the number except that each folder only holds its own share.
    return QJsonObject{{str("urgent"), QJsonArray{message(1, 12, 0)}},
                       {str("new"), QJsonArray{message(2, 7, 1)}},
                       {str("old"), QJsonArray{message(3, 21, 3), message(4, 5, 4), message(5, 9, 6), message(6, 14, 7),
                                               message(7, 3, 9)}}};
}

} // namespace

// User 0 is the demo user, and the only one with a login in the result; the others exist just as
// directory entries. With zero users the directory has no extensions, yet the demo account is
// still written, with an empty name.
QJsonObject CompanyGenerator::Generate(int users, quint32 seed)
{
    // All random choices come from this one generator in sequence, so adding, removing or moving a
    // draw changes everything generated after it for the same seed.
    QRandomGenerator random(seed);
    // One department per five users, held between 2 and the table's length: 10 users give 2, 37
    // give 7, and 60 or more give all 12. The lower limit also guarantees that a user can be
    // placed in two different departments below.
    const int departmentCount = qBound(2, users / 5, count(kDepartments));
    QStringList departments;
    for (int i = 0; i < departmentCount; ++i)
        departments.append(QString::fromUtf8(kDepartments[i]));

    QJsonArray extensions;
    QJsonObject hints;
    QSet<QString> emails;
    QString demoName;
    for (int i = 0; i < users; ++i) {
        // User 0 gets 100 and user 57 gets 157. The demo account, a DID destination and the
        // voicemail box refer to "100" literally, so a different starting number has to be changed
        // there too.
        const QString extension = QString::number(100 + i);
        QString name;
        QString mailName;
        // Users 11, 48, 85 and so on get a name from the undivided list, at fixed positions rather
        // than by chance.
        if (i % 37 == 11) {
            const Name &whole = kWholeNames[random.bounded(count(kWholeNames))];
            name = QString::fromUtf8(whole.shown);
            mailName = QString::fromLatin1(whole.ascii);
        } else {
            // The first users after the demo account carry the first names with
            // letters beyond ASCII, so that even a small company has them.
            const int pick = random.bounded(count(kFirstNames));
            // The pick is drawn even for users 1 to 3, who ignore it and take entries 0 to 2, so
            // the special case does not shift the later random sequence.
            const Name &first = kFirstNames[i >= 1 && i <= 3 ? i - 1 : pick];
            const Name &last = kLastNames[random.bounded(count(kLastNames))];
            name = QString::fromUtf8(first.shown) + QLatin1Char(' ') + QString::fromUtf8(last.shown);
            mailName = QString::fromLatin1(first.ascii) + QLatin1Char('.') + QString::fromLatin1(last.ascii);
        }
        QString email = i == 0 ? str("demo@tavelo.test") : mailName + str("@tavelo.test");
        // Two users can draw the same name. The later one gets the extension added, for example
        // "anna.smith.140" before the @, which keeps addresses unique because extensions are. The
        // demo address is entered first, when the set is still empty, so it is never altered.
        if (emails.contains(email))
            email = mailName + QLatin1Char('.') + extension + str("@tavelo.test");
        emails.insert(email);
        if (i == 0)
            demoName = name;

        // Values in a braced list are evaluated left to right, so protocol, video and DND are
        // drawn in that order. Hidden and suspended users sit at fixed positions instead: 22, 47,
        // 72 are hidden from the app and 19, 44, 69 suspended, so the two never coincide.
        QJsonObject entry{{str("extension"), extension},
                          {str("name"), name},
                          {str("email"), email},
                          {str("protocol"), random.bounded(5) == 0 ? str("pjsip") : str("SIP")},
                          {str("videosupport"), random.bounded(3) == 0 ? str("no") : str("yes")},
                          {str("avatar"), QString()},
                          {str("dnd"), random.bounded(20) == 0 ? 1 : 0},
                          {str("show_in_app"), i % 25 == 22 ? 0 : 1},
                          {str("suspend"), i % 25 == 19 ? 1 : 0}};
        // About 15 in 100 users belong to two departments, stored as a list under "departments";
        // the rest have one text under "department". An entry carries one key or the other, never
        // both.
        if (random.bounded(100) < 15 && departments.size() > 1) {
            const int a = random.bounded(departments.size());
            // The offset from a runs from 1 to size - 1, so b can never equal a. With 4
            // departments, a = 3 and an offset of 3, b is (3 + 3) % 4 = 2.
            const int b = (a + 1 + random.bounded(departments.size() - 1)) % departments.size();
            entry.insert(str("departments"), QJsonArray{departments.at(a), departments.at(b)});
        } else {
            entry.insert(str("department"), departments.at(random.bounded(departments.size())));
        }
        // The two draws are independent, so a user may have no number, either one or both. The
        // list is stored even when empty. Each entry uses the number as its key and the label as
        // its value, the form Company::MobilePhones describes.
        QJsonArray mobiles;
        if (random.bounded(100) < 55)
            mobiles.append(QJsonObject{{mobileNumber(random), str("Mobile")}});
        if (random.bounded(100) < 10)
            mobiles.append(QJsonObject{{mobileNumber(random), str("Private")}});
        entry.insert(str("mobile_phones"), mobiles);
        // One user in eight has the empty avatar replaced by a file name of 16 hexadecimal digits,
        // padded with zeros on the left.
        if (random.bounded(8) == 0)
            entry.insert(str("avatar"), QStringLiteral("%1.png").arg(random.generate64(), 16, 16, QLatin1Char('0')));
        extensions.append(entry);

        // Extension states: mostly idle, some unavailable, on a call or ringing.
        const int roll = random.bounded(100);
        // The thresholds are cumulative: 0 to 64 gives state 0 (idle, 65%), 65 to 84 gives 4
        // (unavailable, 20%), 85 to 94 gives 1 (on a call, 10%) and the last five give 8
        // (ringing). A roll of 70 therefore yields 4.
        hints.insert(extension, roll < 65 ? 0 : roll < 85 ? 4 : roll < 95 ? 1 : 8);
    }

    QJsonArray conferences;
    // One room per hundred users, but at least two. With 700 users there are seven, numbered 800
    // to 806; the five listed names run out and the last two become "Room 6" and "Room 7".
    const int rooms = qMax(2, users / 100);
    for (int i = 0; i < rooms; ++i) {
        const QString name = i < count(kRoomNames) ? QString::fromUtf8(kRoomNames[i]) : QStringLiteral("Room %1").arg(i + 1);
        conferences.append(QJsonObject{{str("number"), QString::number(800 + i)}, {str("name"), name}});
    }

    // The numbers in these sections refer to each other: the DIDs lead to menu 500, extension 100
    // and queue 600, and both outgoing caller IDs are the first numbers of DID ranges. Changing
    // one means changing its counterpart. The listed clients belong to the demo account through
    // their username.
    const QJsonObject directory{
        {str("extensions"), extensions},
        {str("departments"), QJsonArray::fromStringList(departments)},
        {str("hints"), hints},
        {str("conferences"), conferences},
        {str("ivrs"),
         QJsonArray{QJsonObject{{str("name"), str("Main Menu")}, {str("number"), str("500")}},
                    QJsonObject{{str("name"), QString::fromUtf8("Après-vente")}, {str("number"), str("501")}}}},
        {str("dids"),
         QJsonArray{QJsonObject{{str("destination"), str("500")},
                                {str("did_number"), str("38515550000")},
                                {str("did_number_end"), str("38515550099")}},
                    QJsonObject{{str("destination"), str("100")}, {str("did_number"), str("38515550100")}},
                    QJsonObject{{str("destination"), str("600")},
                                {str("did_number"), str("0800555000")},
                                {str("did_number_end"), str("0800555099")}}}},
        {str("queues"),
         QJsonArray{QJsonObject{{str("name"), str("Sales Queue")}, {str("number"), str("600")}},
                    QJsonObject{{str("name"), str("Support Queue")}, {str("number"), str("601")}}}},
        {str("pause_reasons"), QJsonArray{str("Lunch"), str("Meeting"), str("Training"), QString::fromUtf8("Pause café")}},
        {str("callerid_numbers"),
         QJsonArray{QJsonObject{{str("38515550000"), str("Main line")}},
                    QJsonObject{{str("0800555000"), str("Free phone")}}}},
        {str("config"), SystemConfiguration()},
        {str("clients"),
         QJsonArray{QJsonObject{{str("username"), str("demo@tavelo.test")},
                                {str("agent"), QString()},
                                {str("client_uuid"), str("3f1c9a52-7d0e-4b8e-9a61-0c2f5e8d4b17")},
                                {str("client_name"), str("Vantory Mobile v3.1.4")},
                                {str("client_type"), str("tavelo_mobile")},
                                {str("client_build_number"), str("412")}},
                    QJsonObject{{str("username"), str("demo@tavelo.test")},
                                {str("agent"), str("Mozilla/5.0 (X11; Linux x86_64)")},
                                {str("client_uuid"), str("b7e2d041-55aa-4c3e-8f0d-61a9c2e7f380")},
                                {str("client_name"), str("Vantory Web")},
                                {str("client_type"), str("tavelo_web")},
                                {str("client_build_number"), str("1207")}},
                    QJsonObject{{str("username"), str("demo@tavelo.test")},
                                {str("agent"), QString()},
                                {str("client_uuid"), str("0d9b7c3e-2f41-4a6b-b8d5-9e7a1c4f2b60")},
                                {str("client_name"), str("Vantory Helper")},
                                {str("client_type"), str("helper")},
                                {str("client_build_number"), str("207")}}}},
    };

    // Describes the same person as directory entry 0, so the e-mail, extension and name must agree
    // with what the loop stored for that user.
    const QJsonObject demo{{str("email"), str("demo@tavelo.test")},
                           {str("password"), str("demo")},
                           {str("extension"), str("100")},
                           {str("name"), demoName},
                           {str("roles"), QJsonArray{6, 2, 3, 4}},
                           {str("secret"), str("demo-sip-100")},
                           {str("pin"), str("1000")},
                           {str("tenant"), QString()},
                           // The PBX names its own host (the chat server's too) in the login reply.
                           {str("pbx_host"), str("127.0.0.1")}};

    // "voicemail" stands beside "directory", not inside it, since Company::Section hands out
    // top-level keys. Its boxes are keyed by extension.
    return QJsonObject{
        {str("company_name"), str("Tavelo Demo Ltd")},
        {str("protocol_version"), 5.2},
        {str("accounts"), QJsonArray{demo}},
        {str("directory"), directory},
        // The demo user's voicemail box: two new messages (one urgent) and five old ones.
        {str("voicemail"), QJsonObject{{str("100"), DemoVoicemail()}}},
    };
}

// Works on its own copy and returns it, leaving the caller's object unchanged. Existing accounts
// keep their place and contents, and new ones follow in directory order. Calling it again on the
// result adds nothing, because every extension with an account is skipped.
QJsonObject CompanyGenerator::WithColleagueAccounts(QJsonObject company)
{
    QJsonArray accounts = company.value(str("accounts")).toArray();
    QSet<QString> taken;
    for (const QJsonValue &account : qAsConst(accounts))
        taken.insert(account.toObject().value(str("extension")).toString());
    const QJsonArray extensions =
        company.value(str("directory")).toObject().value(str("extensions")).toArray();
    for (const QJsonValue &value : extensions) {
        const QJsonObject user = value.toObject();
        const QString extension = user.value(str("extension")).toString();
        // Directory entries without an extension are passed over, as are those that already have a
        // login, such as the demo user.
        if (extension.isEmpty() || taken.contains(extension))
            continue;
        // Recording the extension at once means that a directory listing it twice still yields one
        // account, made from the first entry.
        taken.insert(extension);
        // Password and SIP secret are a fixed prefix plus the extension, so they can be worked out
        // for any colleague without reading the file. These accounts hold a single role and,
        // unlike the demo account, no "pin".
        accounts.append(QJsonObject{{str("email"), user.value(str("email"))},
                                    {str("password"), str("pw-") + extension},
                                    {str("extension"), extension},
                                    {str("name"), user.value(str("name"))},
                                    {str("roles"), QJsonArray{6}},
                                    {str("secret"), str("sip-") + extension},
                                    {str("tenant"), QString()},
                                    {str("pbx_host"), str("127.0.0.1")}});
    }
    // toArray returned a copy, so the extended list has to be put back or the new accounts would
    // be lost.
    company.insert(str("accounts"), accounts);
    return company;
}

// Returns false with a reason in error, which must not be null because it is written without a
// check on failure; on success it is left untouched.
bool CompanyGenerator::Write(const QJsonObject &company, const QString &path, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing company file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(QJsonDocument(company).toJson(QJsonDocument::Indented));
    // The result of write is not looked at above because QSaveFile remembers a write error and
    // makes commit fail, so this one test covers both steps.
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
