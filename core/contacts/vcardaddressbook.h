#pragma once

// Qt
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

/// The desktop address book: a folder of vCard files (one ".vcf" per contact,
/// collections as sub-folders), its path the setting "address_book_folder".
/// The folder, its sub-folders and their vCard files are watched; a change
/// (a file added, removed, renamed or written in place, a folder made, also
/// the address-book folder itself after start-up) is announced with changed().
class VCardAddressBook final : public QObject
{
    Q_OBJECT

public:
    /// One person of the address book; numbers are (label, number) with the
    /// label one of "Work", "Home", "Mobile", "Main", "Fax Home", "Fax Work",
    /// "Pager", "Other".
    struct Person final {
        QString firstName;
        QString lastName;
        QList<QPair<QString, QString>> numbers;
        QStringList emails;
    };

    /// What a reading of the address book keeps at most: the files are the
    /// user's and any program's, so a file of any size or form must not
    /// exhaust the memory. What passes a limit is skipped and logged.
    struct Limits final {
        /// Larger files are skipped (an export of a whole address book stays far below).
        qint64 fileBytes = 64 * 1024 * 1024;
        /// People of one file, and of the whole book.
        int peoplePerFile = 50000;
        int people = 100000;
        /// Numbers and e-mail addresses of one file, and of the whole book.
        int entriesPerFile = 200000;
        int entries = 400000;
        /// A property (its folded lines joined) longer than this is skipped
        /// (a name, a number or an address is far shorter).
        int propertyBytes = 512;
    };
    /// The limits in use; tests lower them.
    static Limits CurrentLimits();
    static void SetLimits(const Limits &limits);

    explicit VCardAddressBook(QObject *parent = nullptr);

    /// The folder in use: the setting, else "contacts" in the user's data folder.
    static QString Folder();
    /// The people of every vCard file under the folder, in file-name order.
    /// Reads only regular files; safe from any thread.
    static QList<Person> People();
    /// The people of one vCard text (a file may hold several cards), within
    /// the limits of one file.
    static QList<Person> ParseVCards(const QByteArray &text);

    /// Follows the folder of the setting again (after it changed).
    void Watch();

    /// Most folders and vCard files watched; beyond that an edit in place of
    /// a file is not seen (an added, removed or renamed file still is).
    static constexpr int kMaxWatchedFolders = 1000;
    static constexpr int kMaxWatchedFiles = 20000;
    /// Changes that come in a burst (a program writing many files) are
    /// announced once, this long after the last one (milliseconds).
    static constexpr int kSettleMs = 250;

signals:
    /// The address book changed.
    void changed();

private:
    void OnFolderChanged(const QString &path);

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    /// The folder does not exist (yet): its nearest existing parent is watched for it.
    bool m_waitingForFolder = false;
    /// More folders or files than are watched (logged when it starts).
    bool m_capped = false;
};
