/*
 * Refuses every request: a read clears the ok flag, if given, and returns an empty string.
 */
#include "tests/kit/nokeyring.h"

namespace testkit {

QString NoKeyring::Read(const QString &, bool *ok)
{
    if (ok)
        *ok = false;
    return QString();
}

bool NoKeyring::Write(const QString &, const QString &)
{
    return false;
}

bool NoKeyring::Remove(const QString &)
{
    return false;
}

bool NoKeyring::IsAvailable()
{
    return false;
}

} // namespace testkit
