/*
 * Becomes the program's DesktopLauncher on construction and answers its requests from preset
 * results instead of starting anything. Each override appends a Call, and calls() and clear() take
 * the same mutex, so a request may come from another thread than the one reading the record.
 */
#include "tests/kit/recordinglauncher.h"

// Qt
#include <QMutexLocker>

namespace testkit {

RecordingLauncher::RecordingLauncher()
{
    DesktopLauncher::setInstance(this);
}

RecordingLauncher::~RecordingLauncher()
{
    // Installs null, not a previously installed launcher, so the lifetimes of two recorders must
    // not overlap.
    DesktopLauncher::setInstance(nullptr);
}

int RecordingLauncher::Execute(const QString &program, const QStringList &arguments)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append({QStringLiteral("execute"), program, arguments, QUrl()});
    return exitCode;
}

bool RecordingLauncher::StartDetached(const QString &program, const QStringList &arguments)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append({QStringLiteral("detached"), program, arguments, QUrl()});
    return succeed;
}

bool RecordingLauncher::OpenUrl(const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append({QStringLiteral("url"), QString(), QStringList(), url});
    return succeed;
}

bool RecordingLauncher::ShowItemInFileManager(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    // The path is recorded as the only argument; program and url stay empty.
    m_calls.append({QStringLiteral("reveal"), QString(), QStringList{path}, QUrl()});
    return succeed;
}

QList<RecordingLauncher::Call> RecordingLauncher::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void RecordingLauncher::clear()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

} // namespace testkit
