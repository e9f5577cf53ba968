#pragma once

// Qt
#include <QString>

/// One directory entry of the PBX, keyed by extension.
class User final
{
public:
    User(const QString &extension, const QString &name);
    ~User();

    QString GetExtension() const { return m_extension; }
    /// The PBX name; with search true its accent-folded search form.
    QString GetName(bool search) const;
    /// True while the user's phone is in do-not-disturb.
    bool IsPhoneDND() const { return m_phoneDND; }
    void SetPhoneDND(bool dnd) { m_phoneDND = dnd; }
    /// Extension state: -1 not known, 0 idle, 4 unavailable, 8 ringing, other values on a call.
    int GetHint() const { return m_hint; }
    void SetHint(int hint) { m_hint = hint; }

private:
    QString m_extension;
    QString m_name;
    QString m_searchName;
    bool m_phoneDND = false;
    int m_hint = -1;
};
