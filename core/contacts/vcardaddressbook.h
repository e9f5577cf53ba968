#pragma once

// Qt
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

/// The desktop address book: a folder of vCard files (one ".vcf" per contact,
/// collections as sub-folders), its path the setting "address_book_folder".
/// The folder is watched; a change is announced with changed().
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

    explicit VCardAddressBook(QObject *parent = nullptr);

    /// The folder in use: the setting, else "contacts" in the user's data folder.
    static QString Folder();
    /// The people of every vCard file under the folder, in file-name order.
    /// Reads only; safe from any thread.
    static QList<Person> People();
    /// The people of one vCard text (a file may hold several cards).
    static QList<Person> ParseVCards(const QByteArray &text);

    /// Follows the folder of the setting again (after it changed).
    void Watch();

signals:
    /// A vCard file was added, removed or renamed in the folder.
    void changed();

private:
    QFileSystemWatcher m_watcher;
};
