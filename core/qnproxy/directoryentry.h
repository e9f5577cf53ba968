#pragma once

#include "core/qnproxy/user.h"

// Qt
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

// std
#include <memory>

/// The fields the client keeps of one entry of the "extensions" reply, as
/// the entry's variant map would give them, with its state from the hints
/// of a first load. The fields are read either from the parsed entry (Read)
/// or straight from the reply's text (DirectoryLine); Complete then looks the
/// state up and, for a first load, makes the user's record and fills it, all
/// but its avatar (the avatar store belongs to the directory's thread).
struct DirectoryEntry final {
    /// Reads the fields from the parsed entry in one walk over it (a look-up
    /// per key would search the entry each time).
    void Read(const QJsonObject &entry);
    /// Takes the fields of a listed entry on: its state from the hints (when
    /// given) and, with makeRecord, its record, which then holds the name,
    /// protocol, e-mail, video support and departments in place of the entry.
    /// It touches this entry and its record alone, so entries may be
    /// completed side by side.
    void Complete(const QJsonObject *hints, bool makeRecord);
    /// The state of a listed entry from the hints, for an entry completed
    /// without them; its record, when it has one, takes it too.
    void TakeState(const QJsonObject &hints);

    bool Listed() const { return showInApp != 0 && suspend == 0; }

    QString extension;
    QString name;
    /// Upper-cased.
    QString protocol;
    QString email;
    QString videoSupport;
    QString avatar;
    /// "department" when present, else the "departments" list; empty for an
    /// entry that is not listed.
    QStringList departments;
    /// The "mobile_phones" list ({number: label} maps); empty for an entry
    /// that is not listed.
    QVariantList mobileNumbers;
    /// Their keys in the session's index (User::MobileNumberKeys), made by Complete.
    QStringList mobileNumberKeys;
    int showInApp = 1;
    int suspend = 0;
    int dnd = 0;
    /// The state in the hints (0 when absent); read for a first load only.
    int state = 0;
    /// The record made for a first load, until the directory takes it.
    std::unique_ptr<User> record;
};
