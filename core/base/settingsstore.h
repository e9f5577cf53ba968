#pragma once

// Qt
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

class QFileSystemWatcher;
class QSettings;

/// The settings file (QSettings "Drevo Systems", "Tavelo", without fallbacks),
/// kept open for the whole program. Every value read is remembered, so that
/// a read costs a hash look-up instead of opening the store; a write goes to
/// the file at once (unless the key already holds an equal value) and to
/// what is remembered. A change to the file made elsewhere (another copy of
/// the program, an editor) is seen when the event loop next runs: the file
/// and its folder are watched, and a file that changed is read again.
///
/// Keys are full paths ("group/key"). Every thread may call it; the file's
/// watch lives on the application's thread.
class SettingsStore final
{
public:
    /// The store of the program, made at the first call.
    static SettingsStore &Instance();

    /// The value of the key, or the default when the key is absent.
    QVariant Value(const QString &key, const QVariant &defaultValue);
    /// Stores the value unless the key already holds an equal one.
    void SetValue(const QString &key, const QVariant &value);
    /// Removes the key and every key below it (an empty key: everything).
    void Remove(const QString &key);
    /// The groups directly below a group (empty: the root).
    QStringList ChildGroups(const QString &group);
    /// Every key below a group, relative to it.
    QStringList AllKeys(const QString &group);
    /// The file's path.
    QString FileName() const;

    /// A key as the file knows it: no leading, trailing or doubled "/".
    static QString NormalizedKey(const QString &key);

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

private:
    SettingsStore();
    ~SettingsStore();

    struct Stamp {
        qint64 inode = -1;
        qint64 size = -1;
        qint64 modifiedNs = -1;
        bool operator==(const Stamp &other) const
        {
            return inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
        }
    };
    Stamp FileStamp() const;
    /// Starts watching the file on the application's thread (once it runs there).
    void EnsureWatch();
    /// Ends the watch as the application object goes.
    static void DropWatch();
    void WatchPaths();
    void OnFileChanged();
    void WrittenOut();

    struct Remembered {
        bool present = false;
        QVariant value;
    };
    Remembered Lookup(const QString &key);

    mutable QMutex m_mutex;
    QSettings *m_settings = nullptr;
    QString m_fileName;
    QHash<QString, Remembered> m_remembered;
    QFileSystemWatcher *m_watcher = nullptr;
    /// The file as this store last wrote or read it.
    Stamp m_known;
};
