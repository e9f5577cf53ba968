#include "tools/pbxsim/companygenerator.h"

// Qt
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// A name as shown and its ASCII form for the e-mail address.
struct Name
{
    const char *shown; // UTF-8
    const char *ascii;
};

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

const char *const kDepartments[] = {
    "Sales",      "Support",   "Engineering", "Finance",          "Marketing", "Operations",
    "Réception",  "Logistics", "Legal",       "Customer Success", "Purchasing", "Human Resources",
};

const char *const kRoomNames[] = {"Board Room", "Daily Stand-up", "Sales Huddle", "Salle Étoile", "All Hands"};

template <typename T, size_t N>
constexpr int count(const T (&)[N])
{
    return static_cast<int>(N);
}

QString digits(QRandomGenerator &random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(QLatin1Char(static_cast<char>('0' + random.bounded(10)))));
    return text;
}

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

} // namespace

QJsonObject CompanyGenerator::Generate(int users, quint32 seed)
{
    QRandomGenerator random(seed);
    const int departmentCount = qBound(2, users / 5, count(kDepartments));
    QStringList departments;
    for (int i = 0; i < departmentCount; ++i)
        departments.append(QString::fromUtf8(kDepartments[i]));

    QJsonArray extensions;
    QJsonObject hints;
    QSet<QString> emails;
    QString demoName;
    for (int i = 0; i < users; ++i) {
        const QString extension = QString::number(100 + i);
        QString name;
        QString mailName;
        if (i % 37 == 11) {
            const Name &whole = kWholeNames[random.bounded(count(kWholeNames))];
            name = QString::fromUtf8(whole.shown);
            mailName = QString::fromLatin1(whole.ascii);
        } else {
            // The first users after the demo account carry the first names with
            // letters beyond ASCII, so that even a small company has them.
            const int pick = random.bounded(count(kFirstNames));
            const Name &first = kFirstNames[i >= 1 && i <= 3 ? i - 1 : pick];
            const Name &last = kLastNames[random.bounded(count(kLastNames))];
            name = QString::fromUtf8(first.shown) + QLatin1Char(' ') + QString::fromUtf8(last.shown);
            mailName = QString::fromLatin1(first.ascii) + QLatin1Char('.') + QString::fromLatin1(last.ascii);
        }
        QString email = i == 0 ? str("demo@tavelo.test") : mailName + str("@tavelo.test");
        if (emails.contains(email))
            email = mailName + QLatin1Char('.') + extension + str("@tavelo.test");
        emails.insert(email);
        if (i == 0)
            demoName = name;

        QJsonObject entry{{str("extension"), extension},
                          {str("name"), name},
                          {str("email"), email},
                          {str("protocol"), random.bounded(5) == 0 ? str("pjsip") : str("SIP")},
                          {str("videosupport"), random.bounded(3) == 0 ? 0 : 1},
                          {str("avatar"), QString()},
                          {str("dnd"), random.bounded(20) == 0 ? 1 : 0},
                          {str("show_in_app"), 1},
                          {str("suspend"), 0}};
        if (random.bounded(100) < 15 && departments.size() > 1) {
            const int a = random.bounded(departments.size());
            const int b = (a + 1 + random.bounded(departments.size() - 1)) % departments.size();
            entry.insert(str("departments"), QJsonArray{departments.at(a), departments.at(b)});
        } else {
            entry.insert(str("department"), departments.at(random.bounded(departments.size())));
        }
        QJsonArray mobiles;
        if (random.bounded(100) < 55)
            mobiles.append(QJsonObject{{mobileNumber(random), str("Mobile")}});
        if (random.bounded(100) < 10)
            mobiles.append(QJsonObject{{mobileNumber(random), str("Private")}});
        entry.insert(str("mobile_phones"), mobiles);
        if (random.bounded(8) == 0)
            entry.insert(str("avatar"), QStringLiteral("%1.png").arg(random.generate64(), 16, 16, QLatin1Char('0')));
        extensions.append(entry);

        // Extension states: mostly idle, some unavailable, on a call or ringing.
        const int roll = random.bounded(100);
        hints.insert(extension, roll < 65 ? 0 : roll < 85 ? 4 : roll < 95 ? 1 : 8);
    }

    QJsonArray conferences;
    const int rooms = qMax(2, users / 100);
    for (int i = 0; i < rooms; ++i) {
        const QString name = i < count(kRoomNames) ? QString::fromUtf8(kRoomNames[i]) : QStringLiteral("Room %1").arg(i + 1);
        conferences.append(QJsonObject{{str("number"), QString::number(800 + i)}, {str("name"), name}});
    }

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
                                {str("did_number"), str("+38515550000")},
                                {str("did_number_end"), str("+38515550099")}},
                    QJsonObject{{str("destination"), str("100")}, {str("did_number"), str("+38515550100")}}}},
        {str("queues"),
         QJsonArray{QJsonObject{{str("name"), str("Sales Queue")}, {str("number"), str("600")}},
                    QJsonObject{{str("name"), str("Support Queue")}, {str("number"), str("601")}}}},
    };

    const QJsonObject demo{{str("email"), str("demo@tavelo.test")},
                           {str("password"), str("demo")},
                           {str("extension"), str("100")},
                           {str("name"), demoName},
                           {str("roles"), QJsonArray{6, 2, 3, 4}},
                           {str("secret"), str("demo-sip-100")},
                           {str("pin"), str("1000")},
                           {str("tenant"), QString()}};

    return QJsonObject{
        {str("company_name"), str("Tavelo Demo Ltd")},
        {str("protocol_version"), 5.2},
        {str("accounts"), QJsonArray{demo}},
        {str("directory"), directory},
        {str("replies"), QJsonObject{{str("cmd_vm_count"), QJsonObject{{str("new"), 2}, {str("old"), 5}}}}},
    };
}

bool CompanyGenerator::Write(const QJsonObject &company, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(QJsonDocument(company).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
