#include "core/qnproxy/user.h"

#include "core/texthelpers.h"

User::User(const QString &extension, const QString &name)
    : m_extension(extension)
    , m_name(name)
    , m_searchName(NormalizeUnicode(name))
{
}

User::~User() = default;

QString User::GetName(bool search) const
{
    return search ? m_searchName : m_name;
}
