#include "core/base/settingsstore.h"

#include "core/base/globals.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

// POSIX
#include <sys/stat.h>

SettingsStore &SettingsStore::Instance()
{
    // Made once and kept until the program ends: every write is already in
    // the file, so nothing is left to do at the end.
    static SettingsStore *store = new SettingsStore;
    return *store;
}

SettingsStore::SettingsStore()
{
    m_settings = new QSettings(QString::fromLatin1(tavelo::kOrganizationName),
                               QString::fromLatin1(tavelo::kApplicationName));
    m_settings->setFallbacksEnabled(false);
    // Every write is written out at once below. Without a thread the object
    // schedules no write-out of its own, which would run on the thread that
    // made it, outside the store's lock.
    m_settings->moveToThread(nullptr);
    m_fileName = m_settings->fileName();
    m_known = FileStamp();
}

SettingsStore::~SettingsStore()
{
    delete m_watcher;
    delete m_settings;
}

QString SettingsStore::NormalizedKey(const QString &key)
{
    // As QSettings reads a key: "/" at either end and doubled "/" mean nothing.
    bool plain = !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) &&
                 !key.contains(QLatin1String("//"));
    if (plain)
        return key;
    QString normalized;
    normalized.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && (normalized.isEmpty() || normalized.endsWith(QLatin1Char('/'))))
            continue;
        normalized += c;
    }
    if (normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    return normalized;
}

SettingsStore::Stamp SettingsStore::FileStamp() const
{
    Stamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(m_fileName).constData(), &info) != 0)
        return stamp;
    stamp.inode = qint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

void SettingsStore::EnsureWatch()
{
    // Called with the lock held.
    QCoreApplication *app = QCoreApplication::instance();
    if (m_watcher || !app || QThread::currentThread() != app->thread())
        return;
    m_watcher = new QFileSystemWatcher;
    // The folder shows a file written anew and renamed into place (as
    // QSettings writes it), the file itself a change made in place.
    QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watcher, [this] { OnFileChanged(); });
    QObject::connect(m_watcher, &QFileSystemWatcher::fileChanged, m_watcher, [this] { OnFileChanged(); });
    // The watch goes with the application object (a later one makes its own).
    qAddPostRoutine(&SettingsStore::DropWatch);
    WatchPaths();
}

void SettingsStore::DropWatch()
{
    SettingsStore &store = Instance();
    QMutexLocker locker(&store.m_mutex);
    delete store.m_watcher;
    store.m_watcher = nullptr;
}

void SettingsStore::WatchPaths()
{
    // Called with the lock held.
    if (!m_watcher)
        return;
    const QFileInfo file(m_fileName);
    const QString folder = file.absolutePath();
    if (!m_watcher->directories().contains(folder) && QDir(folder).exists())
        m_watcher->addPath(folder);
    if (!m_watcher->files().contains(m_fileName) && file.exists())
        m_watcher->addPath(m_fileName);
}

void SettingsStore::OnFileChanged()
{
    QMutexLocker locker(&m_mutex);
    // A file written anew is a new file: watch it again.
    WatchPaths();
    const Stamp now = FileStamp();
    if (now == m_known)
        return; // this store's own write, or nothing that touched the file
    m_known = now;
    // QSettings reads a file again when its size or time changed.
    m_settings->sync();
    m_remembered.clear();
}

void SettingsStore::WrittenOut()
{
    // Called with the lock held, after a change.
    m_settings->sync();
    m_known = FileStamp();
    WatchPaths();
}

SettingsStore::Remembered SettingsStore::Lookup(const QString &key)
{
    // Called with the lock held.
    auto it = m_remembered.constFind(key);
    if (it != m_remembered.constEnd())
        return it.value();
    Remembered read;
    read.present = m_settings->contains(key);
    if (read.present)
        read.value = m_settings->value(key);
    m_remembered.insert(key, read);
    return read;
}

QVariant SettingsStore::Value(const QString &key, const QVariant &defaultValue)
{
    const QString normalized = NormalizedKey(key);
    QMutexLocker locker(&m_mutex);
    EnsureWatch();
    const Remembered read = Lookup(normalized);
    return read.present ? read.value : defaultValue;
}

void SettingsStore::SetValue(const QString &key, const QVariant &value)
{
    const QString normalized = NormalizedKey(key);
    QMutexLocker locker(&m_mutex);
    EnsureWatch();
    // An unchanged value costs a look-up instead of a rewrite of the file
    // (lock, temporary file, two flushes to disk, rename).
    const Remembered read = Lookup(normalized);
    if (read.present && read.value == value)
        return;
    m_settings->setValue(normalized, value);
    m_remembered.remove(normalized);
    WrittenOut();
}

void SettingsStore::Remove(const QString &key)
{
    const QString normalized = NormalizedKey(key);
    QMutexLocker locker(&m_mutex);
    EnsureWatch();
    m_settings->remove(normalized);
    // The keys below it go too.
    m_remembered.clear();
    WrittenOut();
}

QStringList SettingsStore::ChildGroups(const QString &group)
{
    QMutexLocker locker(&m_mutex);
    m_settings->beginGroup(NormalizedKey(group));
    const QStringList groups = m_settings->childGroups();
    m_settings->endGroup();
    return groups;
}

QStringList SettingsStore::AllKeys(const QString &group)
{
    QMutexLocker locker(&m_mutex);
    m_settings->beginGroup(NormalizedKey(group));
    const QStringList keys = m_settings->allKeys();
    m_settings->endGroup();
    return keys;
}

QString SettingsStore::FileName() const
{
    return m_fileName;
}
