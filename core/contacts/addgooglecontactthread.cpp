#include "core/contacts/addgooglecontactthread.h"

#include "core/contacts/googlecontactsmanager.h"

// Qt
#include <QTimer>

int AddGoogleContactThread::TimeoutMs = 60000;

AddGoogleContactThread::AddGoogleContactThread(const GoogleContact &contact)
    : contact(contact)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void AddGoogleContactThread::run()
{
    info.clear();
    ok = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(TimeoutMs);
    GoogleContactsManager google;
    // The slots belong to this object, on the thread that made it: queued.
    connect(&google, &GoogleContactsManager::addContactFinished, this, &AddGoogleContactThread::googleFinished);
    connect(&google, &GoogleContactsManager::error, this, &AddGoogleContactThread::googleError);
    connect(&timer, &QTimer::timeout, this, &AddGoogleContactThread::googleTimeout);
    google.addNewContact(contact);
    timer.start();
    exec();
    emit addingGoogleContactThreadFinished(ok, info);
}

void AddGoogleContactThread::googleFinished(const QByteArray &data)
{
    const int nul = data.indexOf('\0');
    info = data.isNull() ? QString() : QString::fromUtf8(nul >= 0 ? data.left(nul) : data);
    ok = true;
    quit();
}

void AddGoogleContactThread::googleError(const QString &error)
{
    info = error;
    quit();
}

void AddGoogleContactThread::googleTimeout()
{
    info = QStringLiteral("Timeout");
    quit();
}
