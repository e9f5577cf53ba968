/*
 * Keeps voicemail messages in memory per extension and folder, and serves them to client requests
 * and control commands. The boxes are filled from the company's "voicemail" section when one is
 * first needed; later changes stay in m_boxes and are not written back here. Handle and
 * HandleControl both reach a box through box() and edit its folder lists. Each change also appends
 * a count event to m_events, which waits there until the caller collects it with TakeEvents.
 */
#include "tools/pbxsim/voicemail.h"

#include "tools/pbxsim/company.h"
#include "tools/pbxsim/refusal.h"

// Qt
#include <QDateTime>
#include <QSet>
#include <QtMath>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// Also the list of valid folder names: load() reads no others, and delete, move and
// "voicemail_add" refuse them.
const QStringList &folderNames()
{
    static const QStringList names{str("urgent"), str("new"), str("old")};
    return names;
}

// Appends the lowest bytes of value, least significant first, as RIFF requires: 16036 (0x3EA4) in
// 4 bytes becomes A4 3E 00 00.
void putLE(QByteArray *data, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        data->append(char((value >> (8 * i)) & 0xff));
}

} // namespace

Voicemail::Voicemail(Company *company)
    : m_company(company)
{
}

bool Voicemail::Handles(const QString &action)
{
    static const QSet<QString> actions{str("cmd_vm_list"), str("cmd_vm_get_file"), str("cmd_vm_delete"),
                                       str("cmd_vm_move_to_folder"), str("cmd_vm_count")};
    return actions.contains(action);
}

// One sample is one byte, so the sample count serves as the data size as well. For 2 seconds that
// is 16000 samples, a RIFF size of 16036 (the file less its first 8 bytes) and a file of 16044
// bytes. Zero or negative seconds give the 44-byte header alone.
QByteArray Voicemail::MakeWave(int seconds)
{
    constexpr int kRate = 8000;
    const quint32 samples = quint32(qMax(0, seconds)) * kRate;
    QByteArray data;
    data.reserve(int(samples) + 44);
    data.append("RIFF");
    putLE(&data, 36 + samples, 4);
    data.append("WAVEfmt ");
    putLE(&data, 16, 4);
    putLE(&data, 1, 2); // PCM
    putLE(&data, 1, 2); // mono
    putLE(&data, kRate, 4);
    putLE(&data, kRate, 4); // bytes per second
    putLE(&data, 1, 2); // block align
    putLE(&data, 8, 2); // bits per sample
    data.append("data");
    putLE(&data, samples, 4);
    // 8-bit WAV samples are unsigned with silence at 128, so the 440 Hz sine swings between 88 and
    // 168.
    for (quint32 i = 0; i < samples; ++i)
        data.append(char(128 + int(40 * qSin(2 * M_PI * 440.0 * i / kRate))));
    return data;
}

// Runs once, on the first access through box(), so messages from the company file are in place
// before a request or control command touches a box.
void Voicemail::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QJsonObject boxes = m_company->Section(str("voicemail")).toObject();
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        const QJsonObject folders = it.value().toObject();
        Box &target = m_boxes[it.key()];
        for (const QString &folder : folderNames()) {
            for (const QJsonValue &value : folders.value(folder).toArray()) {
                QJsonObject record = value.toObject();
                Message message;
                if (record.contains(str("content")))
                    message.audio = QByteArray::fromBase64(record.value(str("content")).toString().toLatin1());
                else
                    message.audio = MakeWave(Company::ToInt(record.value(str("duration")), 1));
                // The audio is held decoded in message.audio. Left in the record, the Base64 text
                // would be sent along with every listing.
                record.remove(str("content"));
                message.record = record;
                target.folders[folder].append(message);
            }
        }
    }
}

// Every access goes through here so that load() has run first. An unknown extension gets an empty
// box, so callers need no check for a missing one.
Voicemail::Box &Voicemail::box(const QString &extension)
{
    load();
    return m_boxes[extension];
}

QJsonArray Voicemail::listing(const QList<Message> &messages) const
{
    QJsonArray list;
    for (const Message &message : messages)
        list.append(message.record);
    return list;
}

// Call this after the change, since it counts the folders as they are now. Urgent messages count
// as new: 1 urgent, 2 new and 4 old give "new" 3 and "old" 4.
void Voicemail::queueCount(const QString &extension)
{
    const Box &own = box(extension);
    const int fresh = own.folders.value(str("urgent")).size() + own.folders.value(str("new")).size();
    m_events.append({{str("event"), str("event_voicemail_message_waiting")},
                     {str("ext"), extension},
                     {str("new"), fresh},
                     {str("old"), own.folders.value(str("old")).size()}});
}

// Swapping with an empty list hands over the events and clears the queue in one step, so no event
// is delivered twice.
QList<QJsonObject> Voicemail::TakeEvents()
{
    QList<QJsonObject> events;
    events.swap(m_events);
    return events;
}

QJsonObject Voicemail::refusal(const QString &action, const QJsonObject &request, int code, const QString &text) const
{
    return Refusal(*m_company, action, request, code, text);
}

// Expects an action that Handles() accepts: whatever is not count, list, get file or move ends up
// in the delete path. Only the requester's box is ever opened, so "ext" matters for the list
// request alone.
QJsonObject Voicemail::Handle(const QString &action, const QJsonObject &request, const QString &requester)
{
    Box &own = box(requester);
    if (action == str("cmd_vm_count")) {
        return m_company->Reply(action, request,
                                {{str("new"), own.folders.value(str("urgent")).size() + own.folders.value(str("new")).size()},
                                 {str("old"), own.folders.value(str("old")).size()}});
    }
    if (action == str("cmd_vm_list")) {
        // Without "ext" the requester's own box is listed.
        const QString extension = Company::ToText(request.value(str("ext")));
        if (!extension.isEmpty() && extension != requester)
            return refusal(action, request, 170, str("Permission denied."));
        QJsonObject result;
        for (const QString &folder : folderNames())
            result.insert(folder, listing(own.folders.value(folder)));
        return m_company->Reply(action, request, result);
    }
    if (action == str("cmd_vm_get_file")) {
        const QString file = Company::ToText(request.value(str("file")));
        const QString folder = Company::ToText(request.value(str("folder")));
        QJsonObject result{{str("file"), file}, {str("folder"), folder}, {str("content"), QString()}, {str("message"), QString()}};
        static QList<Message> none;
        const auto listed = own.folders.find(folder);
        // The lookup uses find() rather than operator[] so that a folder name made up by the
        // client adds no entry to the box. The empty list then leads to the "Message not found."
        // answer.
        QList<Message> &messages = listed == own.folders.end() ? none : *listed;
        for (int i = 0; i < messages.size(); ++i) {
            if (messages.at(i).record.value(str("file_name")).toString() != file)
                continue;
            result.insert(str("content"), QString::fromLatin1(messages.at(i).audio.toBase64()));
            const QJsonObject reply = m_company->Reply(action, request, result);
            // A message fetched to be heard has been heard: a new or urgent
            // one goes to the old messages, as the PBX's own voicemail menu
            // moves a message once it was played, and the count follows.
            if (folder == str("new") || folder == str("urgent")) {
                own.folders[str("old")].append(messages.takeAt(i));
                queueCount(requester);
            }
            return reply;
        }
        // Unlike refusal(), this answer still carries "file", "folder" and an empty "content"
        // beside the error fields.
        QJsonObject reply = m_company->Reply(action, request, result);
        reply.insert(str("success"), 0);
        reply.insert(str("error_code"), 172);
        reply.insert(str("message"), str("Message not found."));
        return reply;
    }

    // Delete and move: all files must be in the source folder, or nothing changes.
    const QString from = Company::ToText(request.value(str("from_folder")));
    const bool move = action == str("cmd_vm_move_to_folder");
    const QString to = Company::ToText(request.value(str("to_folder")));
    // Moving a folder onto itself is refused as well; "to_folder" is ignored for a delete.
    if (!folderNames().contains(from) || (move && (!folderNames().contains(to) || to == from)))
        return refusal(action, request, 171, str("Invalid folder."));
    const QJsonArray files = request.value(str("files")).toArray();
    if (files.isEmpty())
        return refusal(action, request, 173, str("No files given."));
    // This pass only collects positions, so returning from it leaves the box untouched.
    QList<Message> &source = own.folders[from];
    QList<int> positions;
    for (const QJsonValue &file : files) {
        int found = -1;
        for (int i = 0; i < source.size(); ++i) {
            // A position is used once: naming "a" twice needs two messages with that file name,
            // otherwise the whole request is refused.
            if (source.at(i).record.value(str("file_name")).toString() == file.toString() && !positions.contains(i)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return refusal(action, request, 172, str("Message not found."));
        positions.append(found);
    }
    // Taking from the highest position down keeps the remaining positions valid, and prepending
    // restores the folder's order. With a, b, c, d and the files c, a the positions are 2, 0; c is
    // taken, then a, and taken ends up as a, c.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    QList<Message> taken;
    for (int position : positions)
        taken.prepend(source.takeAt(position));
    // For a delete the taken messages are simply dropped here.
    if (move)
        own.folders[to].append(taken);
    queueCount(requester);
    return m_company->Reply(action, request, QJsonObject());
}

// The return value only says whether the name was recognised. A malformed "voicemail_add"
// therefore returns true as well and reports its problem through error.
bool Voicemail::HandleControl(const QString &name, const QJsonObject &command, QJsonObject *answer, QString *error)
{
    if (name == str("voicemail")) {
        const Box &own = box(Company::ToText(command.value(str("ext"))));
        for (const QString &folder : folderNames())
            answer->insert(folder, listing(own.folders.value(folder)));
        return true;
    }
    if (name != str("voicemail_add"))
        return false;
    const QString extension = Company::ToText(command.value(str("ext")));
    // The default applies when "folder" is missing or not a string; an unknown name is refused
    // below.
    const QString folder = command.value(str("folder")).toString(str("new"));
    QJsonObject record = command.value(str("message")).toObject();
    if (extension.isEmpty() || !folderNames().contains(folder) || record.value(str("file_name")).toString().isEmpty()) {
        *error = str("voicemail_add needs \"ext\", a folder of urgent/new/old and a \"message\" with \"file_name\"");
        return true;
    }
    if (!record.contains(str("timestamp")))
        record.insert(str("timestamp"), QDateTime::currentSecsSinceEpoch());
    Message message;
    message.audio = record.contains(str("content"))
                        ? QByteArray::fromBase64(record.value(str("content")).toString().toLatin1())
                        : MakeWave(Company::ToInt(record.value(str("duration")), 1));
    record.remove(str("content"));
    message.record = record;
    // The message must be in its folder before queueCount() runs, or the event would miss it.
    box(extension).folders[folder].append(message);
    queueCount(extension);
    return true;
}
