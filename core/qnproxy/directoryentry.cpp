/*
 * Turns one JSON object of the user directory into an entry and, on request, into a User record.
 * Read comes first, since the other steps look up the hint by the extension it sets. Complete
 * derives the number keys and can build the record; TakeState refreshes the state afterwards and
 * passes it on to the record. Each step gives up on an entry that is not Listed.
 */
#include "core/qnproxy/directoryentry.h"

#include "core/base/json.h"

// Qt
#include <QJsonArray>
#include <QJsonValue>

namespace {

/// A JSON value as QVariant::toStringList reads it from json_parse's form; a
/// list of texts is taken without the variant list in between.
QStringList StringList(const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QStringList texts;
        texts.reserve(array.size());
        for (const QJsonValue &element : array) {
            // One element that is not a text sends the whole array through the variant conversion:
            // ["Sales", 7] drops the texts gathered so far and starts over.
            if (!element.isString())
                return json_variant(value).toStringList();
            texts.append(element.toString());
        }
        return texts;
    }
    return json_variant(value).toStringList();
}

} // namespace

void DirectoryEntry::Read(const QJsonObject &entry)
{
    // Undefined marks a key that the object does not have.
    QJsonValue departmentList(QJsonValue::Undefined);
    QJsonValue mobilePhones(QJsonValue::Undefined);
    bool hasDepartment = false;
    QString department;
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // Branching on the key's length first means at most two text comparisons per key; a new
        // key must go under the case of its exact length.
        switch (key.size()) {
        case 3:
            if (key == QLatin1String("dnd"))
                dnd = json_int(value);
            break;
        case 4:
            if (key == QLatin1String("name"))
                name = json_text(value);
            break;
        case 5:
            if (key == QLatin1String("email"))
                email = json_text(value);
            break;
        case 6:
            if (key == QLatin1String("avatar"))
                avatar = json_text(value);
            break;
        case 7:
            if (key == QLatin1String("suspend"))
                suspend = json_int(value);
            break;
        case 8:
            if (key == QLatin1String("protocol"))
                protocol = json_text(value).toUpper();
            break;
        case 9:
            if (key == QLatin1String("extension"))
                extension = json_text(value);
            break;
        case 10:
            if (key == QLatin1String("department")) {
                hasDepartment = true;
                department = json_text(value);
            }
            break;
        case 11:
            if (key == QLatin1String("departments"))
                departmentList = value;
            else if (key == QLatin1String("show_in_app"))
                showInApp = json_int(value);
            break;
        case 12:
            if (key == QLatin1String("videosupport"))
                videoSupport = json_text(value);
            break;
        case 13:
            if (key == QLatin1String("mobile_phones"))
                mobilePhones = value;
            break;
        default:
            break;
        }
    }
    // Asked only after the loop, when all the fields have been read.
    if (!Listed())
        return;
    // A single "department" wins over the "departments" list, even with an empty text, which gives
    // a list of one empty string. Deciding after the loop makes this independent of the key order.
    departments = hasDepartment ? QStringList{department} : StringList(departmentList);
    // Only an empty array skips the conversion.
    if (!mobilePhones.isArray() || !mobilePhones.toArray().isEmpty())
        mobileNumbers = json_variant(mobilePhones).toList();
}

void DirectoryEntry::TakeState(const QJsonObject &hints)
{
    if (!Listed())
        return;
    const auto hint = hints.constFind(extension);
    // An extension without a hint gets 0: with hints for 201 only, entry 202 falls back to 0
    // instead of keeping its last state.
    state = hint == hints.constEnd() ? 0 : json_int(hint.value());
    if (record)
        record->SetHint(state);
}

void DirectoryEntry::Complete(const QJsonObject *hints, bool makeRecord)
{
    if (!Listed())
        return;
    mobileNumberKeys = User::MobileNumberKeys(mobileNumbers);
    // Without hints, the state stays as it was, for instance from an earlier TakeState.
    if (hints) {
        const auto hint = hints->constFind(extension);
        state = hint == hints->constEnd() ? 0 : json_int(hint.value());
    }
    if (makeRecord) {
        // Replaces and frees a record made before. It must be filled before the fields below are
        // cleared.
        record.reset(new User);
        record->SetDirectoryInfo(name, extension, protocol, departments, email, videoSupport, state);
        record->SetPhoneDND(dnd == 1);
        record->own = false;
        // The fields the record took are let go here, where they were made.
        name.clear();
        // The extension is not cleared with the others, because a later TakeState still searches
        // the hints by it.
        protocol.clear();
        email.clear();
        videoSupport.clear();
        departments.clear();
    }
}
