#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class Company;

/// The PBX's voicemail boxes: per extension the folders "urgent", "new" and
/// "old", each a list of messages {"file_name", "callerid", "duration",
/// "timestamp"} with their audio.
///
/// Company file key "voicemail": {extension: {"urgent": [...], "new": [...],
/// "old": [...]}}; a message may carry "content" (its WAV file in Base64),
/// else a tone of "duration" seconds is made for it (8 kHz, 8-bit mono).
///
/// Requests (only for the requester's own box):
///   "cmd_vm_list" {"ext", the requester's own when missing} -> "urgent",
///     "new", "old" (the messages without audio);
///   "cmd_vm_get_file" {"file", "folder"} -> "file", "folder", "content" (Base64 WAV);
///     a new or urgent message fetched goes to "old" (it has been heard);
///   "cmd_vm_delete" {"from_folder", "files"};
///   "cmd_vm_move_to_folder" {"from_folder", "to_folder", "files"};
///   "cmd_vm_count" -> "new" (urgent and new), "old".
/// Refusals answer "success" 0 with 170 "Permission denied.", 171 "Invalid
/// folder.", 172 "Message not found." or 173 "No files given."; a refused
/// delete or move changes nothing. Every change of a box queues
/// "event_voicemail_message_waiting" {"ext", "new", "old"}.
class Voicemail final
{
public:
    explicit Voicemail(Company *company);

    static bool Handles(const QString &action);
    /// The reply to one of the requests above; requester is the connection's extension.
    QJsonObject Handle(const QString &action, const QJsonObject &request, const QString &requester);
    /// The events queued since the last call, in order.
    QList<QJsonObject> TakeEvents();

    /// Control commands: "voicemail_add" {"ext", "folder", "message"} (a
    /// message arrives; "timestamp" defaults to now) and "voicemail" {"ext"}
    /// (the box as "cmd_vm_list" lists it). False when the name is neither.
    bool HandleControl(const QString &name, const QJsonObject &command, QJsonObject *answer, QString *error);

    /// A WAV file of a tone lasting the given seconds.
    static QByteArray MakeWave(int seconds);

private:
    struct Message
    {
        QJsonObject record;
        QByteArray audio;
    };
    struct Box
    {
        QHash<QString, QList<Message>> folders;
    };

    void load();
    Box &box(const QString &extension);
    QJsonArray listing(const QList<Message> &messages) const;
    void queueCount(const QString &extension);
    QJsonObject refusal(const QString &action, const QJsonObject &request, int code, const QString &text) const;

    Company *const m_company;
    bool m_loaded = false;
    QHash<QString, Box> m_boxes;
    QList<QJsonObject> m_events;
};
