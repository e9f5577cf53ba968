#pragma once

#include "core/qnproxy/directoryentry.h"

// Qt
#include <QByteArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QString>

// std
#include <vector>

/// The "extensions" reply (the directory, the longest line of a login) read
/// straight from its bytes into the fields the client keeps of each entry,
/// without a parsed document or a variant map per user in between.
///
/// Only the usual form is read: an object whose members are "type"
/// ("response"), "action" ("extensions"), "actionid" (a text), "success" (an
/// integer) and the "extensions" list, each once; entries that are objects
/// holding the known fields with their usual types (texts; "dnd",
/// "show_in_app" and "suspend" as integers; "departments" a list of texts;
/// "mobile_phones" a list of objects of texts), each once, in any order, and
/// other fields with a plain text, number, true, false or null value, which
/// are passed over. Texts may hold escapes and any UTF-8 but noncharacters.
/// Read refuses every other line (the session then parses it as any other
/// line): a line it reads is one the JSON parser reads to the same fields.
/// What it makes is bounded by the line's length.
class DirectoryLine final
{
public:
    DirectoryLine() = default;
    DirectoryLine(const DirectoryLine &) = delete;
    DirectoryLine &operator=(const DirectoryLine &) = delete;
    /// Waits for the records being made.
    ~DirectoryLine();

    /// Reads the line; false (and nothing kept) when it is not a directory
    /// reply of the usual form.
    bool Read(const QByteArray &bytes);

    /// The reply's members but its list, as the parsed reply holds them.
    QJsonObject Header() const;

    /// Starts making the records of the listed entries (DirectoryEntry::Complete
    /// without hints) on the global thread pool, slices no worker takes at
    /// once here, so that they are made while the rest of the configuration
    /// arrives. The entries are not to be touched until WaitForRecords.
    void StartRecords();
    /// Waits until the records started are made.
    void WaitForRecords();
    /// Whether StartRecords was called.
    bool RecordsStarted() const { return m_recordsStarted; }

    QString action;
    QString actionId;
    bool hasActionId = false;
    int success = 0;
    bool hasSuccess = false;
    /// The entries in list order, read (DirectoryEntry::Read's fields), not completed.
    std::vector<DirectoryEntry> entries;

private:
    bool m_recordsStarted = false;
    /// Slices running on workers, not yet waited for.
    int m_slicesOnWorkers = 0;
    QSemaphore m_slicesDone;
};
