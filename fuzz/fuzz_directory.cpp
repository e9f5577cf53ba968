// The directory loader: a reload of the configuration whose "extensions"
// list and "cmd_hints" map come from the input, through the line dispatch.
//
// Input: the JSON text of the "extensions" value, then optionally a line
// feed and the JSON text of the "hints" value.

#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "fuzz/fuzzsession.h"

// std
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Server &server = fuzzsession::Session();
    server.FreeResources();

    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int newline = input.indexOf('\n');
    const QByteArray extensions = newline < 0 ? input : input.left(newline);
    const QByteArray hints = newline < 0 ? QByteArray("{}") : input.mid(newline + 1);

    server.GetQuarnexConfiguration(true);
    fuzzsession::Feed(R"({"type":"response","action":"multiple_requests","actionid":"tavelo_reload",)"
                      R"("state":"begin","success":1})");
    fuzzsession::Feed(R"({"type":"response","action":"cmd_departments","success":1,)"
                      R"("departments":["Sales","Support"]})");
    fuzzsession::Feed(R"({"type":"response","action":"extensions","success":1,"extensions":)" + extensions + '}');
    fuzzsession::Feed(R"({"type":"response","action":"cmd_hints","success":1,"hints":)" + hints + '}');
    fuzzsession::Feed(R"({"type":"response","action":"multiple_requests","actionid":"tavelo_reload","success":1})");

    // Every user loaded is found again by its extension.
    for (User *user : server.GetUsers()) {
        if (server.FindUser(user->GetExtension()) != user)
            std::abort();
    }
    fuzzsession::Settle();
    return 0;
}
