#pragma once

// Qt
#include <QObject>
#include <QString>

/// A download a page asks for (the web module's download item behind it).
/// It lives as long as the engine's item; finished() says it ended, also
/// when it was interrupted or cancelled.
class WebDownload : public QObject
{
    Q_OBJECT

public:
    enum class State { Requested, InProgress, Completed, Cancelled, Interrupted };

    using QObject::QObject;

    /// The folder and file name the engine proposes, or as set.
    virtual QString Directory() const = 0;
    virtual QString FileName() const = 0;
    virtual void SetTarget(const QString &directory, const QString &fileName) = 0;
    virtual void Accept() = 0;
    virtual void Cancel() = 0;
    virtual State GetState() const = 0;
    /// Why an interrupted download stopped.
    virtual QString InterruptReason() const = 0;

signals:
    void finished();
};
