#pragma once

#include "core/base/desktoplauncher.h"

// Qt
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace testkit {

/// A desktop launcher that records what it was asked to start or open and
/// starts nothing. Installs itself while it lives.
class RecordingLauncher final : public DesktopLauncher
{
public:
    struct Call {
        QString kind; ///< "execute", "detached", "url" or "reveal"
        QString program;
        QStringList arguments;
        QUrl url;
    };

    RecordingLauncher();
    ~RecordingLauncher() override;

    int Execute(const QString &program, const QStringList &arguments) override;
    bool StartDetached(const QString &program, const QStringList &arguments) override;
    bool OpenUrl(const QUrl &url) override;
    bool ShowItemInFileManager(const QString &path) override;

    QList<Call> calls() const;
    void clear();
    /// Exit code returned by Execute, and result of the others.
    int exitCode = 0;
    bool succeed = true;

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

} // namespace testkit
