// The directory reader against the general parse: a line DirectoryLine takes
// is one json_parse reads to the same reply, with the same list, whose
// entries give the session the same fields (DirectoryEntry::Read on the
// parsed entries, the session's way for any other line). Any difference
// stops the run.

#include "core/base/json.h"
#include "core/qnproxy/directoryentry.h"
#include "core/qnproxy/directoryline.h"

// Qt
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// std
#include <cstdint>
#include <cstdlib>

namespace {

void Expect(bool same)
{
    if (!same)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    DirectoryLine directory;
    if (!directory.Read(line))
        return 0;

    bool ok = false;
    const QVariant parsed = json_parse(line, &ok);
    Expect(ok && parsed.type() == QVariant::Map);
    QVariantMap reply = parsed.toMap();
    const QVariant list = reply.take(QStringLiteral("extensions"));
    Expect(list.type() == QVariant::List);

    // The reply's members but its list.
    Expect(json_map(directory.Header()) == reply);
    Expect(directory.action == reply.value(QStringLiteral("action")).toString());
    Expect(directory.hasActionId == reply.contains(QStringLiteral("actionid")));
    Expect(directory.actionId == reply.value(QStringLiteral("actionid")).toString());
    Expect(directory.hasSuccess == reply.contains(QStringLiteral("success")));
    Expect(directory.success == reply.value(QStringLiteral("success")).toInt());

    // The entries, as the session reads them from the parsed line.
    const QVariantList variants = list.toList();
    Expect(int(directory.entries.size()) == variants.size());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    Expect(error.error == QJsonParseError::NoError && document.isObject());
    const QJsonArray entries = document.object().value(QStringLiteral("extensions")).toArray();
    Expect(entries.size() == variants.size());
    for (int i = 0; i < entries.size(); ++i) {
        Expect(entries.at(i).isObject() && variants.at(i).type() == QVariant::Map);
        DirectoryEntry expected;
        expected.Read(entries.at(i).toObject());
        const DirectoryEntry &read = directory.entries.at(size_t(i));
        Expect(read.extension == expected.extension);
        Expect(read.name == expected.name);
        Expect(read.protocol == expected.protocol);
        Expect(read.email == expected.email);
        Expect(read.videoSupport == expected.videoSupport);
        Expect(read.avatar == expected.avatar);
        Expect(read.departments == expected.departments);
        Expect(read.mobileNumbers == expected.mobileNumbers);
        Expect(read.showInApp == expected.showInApp);
        Expect(read.suspend == expected.suspend);
        Expect(read.dnd == expected.dnd);
        // And the extension as json_parse's map gives it.
        Expect(read.extension == variants.at(i).toMap().value(QStringLiteral("extension")).toString());
    }
    return 0;
}
