// The local IPC server's request line: any bytes, arriving in pieces, as the
// server reads them from a connection. The line end decides first: a
// complete request is one line without a zero byte, within the length
// limit; what it asks for is carried out (boxes answered at once), and
// nothing it hands on holds a zero character.
//
// Input: one byte per piece giving the length of the piece that follows
// (0 ends the splitting; the rest is one piece), then the bytes; the first
// byte's low bit says whether the user is logged in.

#include "core/base/localserver.h"
#include "fuzz/fuzzsession.h"

// Qt
#include <QTemporaryDir>

// std
#include <cstdint>
#include <cstdlib>

namespace {

bool g_loggedIn = false;

void RefuseZero(const QString &text)
{
    if (text.contains(QChar(0)))
        std::abort();
}

LocalServer &Instance()
{
    static LocalServer *server = [] {
        fuzzsession::Session(); // the application and the answers to modal boxes
        static QTemporaryDir dir;
        LocalServer::Hooks hooks = LocalServer::DefaultHooks();
        hooks.isLoggedIn = [] { return g_loggedIn; };
        hooks.placeCall = [](const QString &number, bool, bool) { RefuseZero(number); };
        hooks.people = [] {
            LocalServer::Person person;
            person.name = QStringLiteral("Ann Lee");
            person.emails = QStringList{QStringLiteral("ann@x.example")};
            person.numbers.insert(QStringLiteral("Work"), QStringLiteral("100"));
            return QList<LocalServer::Person>{person};
        };
        auto *created = new LocalServer(dir.path() + QStringLiteral("/ipc"), hooks); // lives until the process ends
        QObject::connect(created, &LocalServer::sendFaxRequested, [](const QString &name, const QString &path) {
            RefuseZero(name);
            RefuseZero(path);
        });
        QObject::connect(created, &LocalServer::numberChoiceRequested,
                         [](const QString &name, const QHash<QString, QString> &numbers, int) {
                             RefuseZero(name);
                             for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
                                 RefuseZero(it.key());
                                 RefuseZero(it.value());
                             }
                         });
        return created;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LocalServer &server = Instance();
    if (size == 0)
        return 0;
    g_loggedIn = data[0] & 1;
    size_t at = 1;
    QByteArray pending;
    LocalServer::Request state = LocalServer::Request::Waiting;
    while (at < size && state == LocalServer::Request::Waiting) {
        size_t length = data[at++];
        if (length == 0 || at + length > size)
            length = size - at;
        const QByteArray piece(reinterpret_cast<const char *>(data + at), int(length));
        at += length;
        state = LocalServer::TakeRequest(pending, piece);
    }
    const int lineEnd = pending.indexOf('\n');
    switch (state) {
    case LocalServer::Request::Waiting:
        if (lineEnd >= 0 || pending.size() > LocalServer::kMaxRequestLength)
            std::abort();
        break;
    case LocalServer::Request::Refused:
        if (lineEnd >= 0 && lineEnd == pending.size() - 1 && lineEnd <= LocalServer::kMaxRequestLength
            && !pending.contains('\0'))
            std::abort();
        break;
    case LocalServer::Request::Complete:
        if (lineEnd != pending.size() - 1 || lineEnd > LocalServer::kMaxRequestLength || pending.contains('\0'))
            std::abort();
        server.HandleRequest(QString::fromUtf8(pending));
        fuzzsession::Settle();
        break;
    }
    return 0;
}
