#include "core/base/keychainsecretstore.h"

#include "core/base/log.h"

// Qt
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

// QtKeychain
#include <qt5keychain/keychain.h>

// C++
#include <atomic>

namespace {

const QString kServiceName = QStringLiteral("Tavelo");

// QtKeychain keeps one queue of jobs for the whole process, bound to the
// thread that started its first job, so every job starts on this one thread,
// which lives until the process ends.
class KeychainThread final
{
public:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("keychain"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~KeychainThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    QThread *thread() { return &m_thread; }
    QObject *context() { return &m_context; }
    /// Held while a job runs: one job at a time.
    QMutex mutex;

private:
    QThread m_thread;
    QObject m_context;
};

KeychainThread &keychainThread()
{
    static KeychainThread instance;
    return instance;
}

// Once the keyring could not be reached, nothing more is asked of it.
std::atomic_bool g_unavailable {false};
// The "no keyring" warning goes to the log once per process.
std::atomic_bool g_unavailableLogged {false};

void markUnavailable()
{
    g_unavailable = true;
    if (!g_unavailableLogged.exchange(true))
        Log(QStringLiteral("No keyring service is running: passwords will not be remembered."), LogWarning);
}

bool sessionBusReachable()
{
    return QCoreApplication::instance() && QDBusConnection::sessionBus().isConnected();
}

// Errors that tell the keyring cannot be reached at all (as opposed to an
// entry that is missing or an access the user refused).
bool isUnreachable(int error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: return true;
    default: return false;
    }
}

} // namespace

bool KeychainSecretStore::IsAvailable()
{
    if (g_unavailable)
        return false;
    if (!sessionBusReachable()) {
        markUnavailable();
        return false;
    }
    return true;
}

KeychainSecretStore::JobResult KeychainSecretStore::RunJob(JobKind kind, const QString &key, const QString &value)
{
    JobResult result;
    if (!IsAvailable())
        return result;

    KeychainThread &worker = keychainThread();
    QMutexLocker lock(&worker.mutex);
    // A request that waited for another one may find the keyring gone.
    if (g_unavailable)
        return result;

    auto run = [&result, kind, &key, &value]() {
        QKeychain::Job *job = nullptr;
        switch (kind) {
        case JobKind::Read: job = new QKeychain::ReadPasswordJob(kServiceName); break;
        case JobKind::Write: {
            auto *write = new QKeychain::WritePasswordJob(kServiceName);
            write->setTextData(value);
            job = write;
            break;
        }
        case JobKind::Remove: job = new QKeychain::DeletePasswordJob(kServiceName); break;
        }
        job->setKey(key);
        job->setInsecureFallback(false);
        // A job that outlives the time-out still belongs to the keyring
        // library's callbacks: it deletes itself when it ends.
        job->setAutoDelete(true);

        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        timeout.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&result, &loop](QKeychain::Job *done) {
            result.finished = true;
            result.error = done->error();
            result.errorString = done->errorString();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                result.text = read->textData();
            loop.quit();
        });
        job->start();
        timeout.start(kJobTimeoutMs);
        loop.exec();
    };

    if (QThread::currentThread() == worker.thread())
        run();
    else
        QMetaObject::invokeMethod(worker.context(), run, Qt::BlockingQueuedConnection);

    if (!result.finished || isUnreachable(result.error))
        markUnavailable();
    return result;
}

QString KeychainSecretStore::Read(const QString &key, bool *ok)
{
    const JobResult result = RunJob(JobKind::Read, key, QString());
    const bool found = result.finished && result.error == QKeychain::NoError;
    if (ok)
        *ok = found;
    if (result.finished && !found && result.error != QKeychain::EntryNotFound && !isUnreachable(result.error))
        Log(QStringLiteral("Keyring: reading \"%1\" failed: %2").arg(key, result.errorString), LogWarning);
    return found ? result.text : QString();
}

bool KeychainSecretStore::Write(const QString &key, const QString &value)
{
    const JobResult result = RunJob(JobKind::Write, key, value);
    const bool done = result.finished && result.error == QKeychain::NoError;
    if (result.finished && !done && !isUnreachable(result.error))
        Log(QStringLiteral("Keyring: storing \"%1\" failed: %2").arg(key, result.errorString), LogWarning);
    return done;
}

bool KeychainSecretStore::Remove(const QString &key)
{
    const JobResult result = RunJob(JobKind::Remove, key, QString());
    const bool done =
        result.finished && (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound);
    if (result.finished && !done && !isUnreachable(result.error))
        Log(QStringLiteral("Keyring: removing \"%1\" failed: %2").arg(key, result.errorString), LogWarning);
    return done;
}
