#pragma once

#include "core/contacts/googlecontact.h"

// Qt
#include <QString>
#include <QThread>

/// Creates one contact in the user's Google account in a short-lived worker
/// thread and reports the outcome once; deletes itself when done. The thread
/// object and its slots stay on the thread that made it.
class AddGoogleContactThread final : public QThread
{
    Q_OBJECT

public:
    explicit AddGoogleContactThread(const GoogleContact &contact);

    /// How long the Google client has to answer.
    static int TimeoutMs;

signals:
    void addingGoogleContactThreadFinished(bool bOK, QString info);

public slots:
    void googleFinished(const QByteArray &data);
    void googleError(const QString &error);
    void googleTimeout();

protected:
    void run() override;

private:
    GoogleContact contact;
    QString info;
    bool ok = false;
};
