#pragma once

// Qt
#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

/// The machine-wide shared configuration ("/etc/tavelo.conf"): one line of
/// Base64 of a JSON object with the login, role and phone mode that every user
/// of the computer gets. Static operations only.
class SharedConfig final
{
public:
    /// The file is read only when it is a regular file of at most this size.
    static constexpr qint64 kMaxFileBytes = 8 * 1024;

    /// Writes the text to the file with administrator rights and returns when done.
    using Writer = std::function<void(const QString &path, const QByteArray &text)>;

    /// The file's map; empty when there is no shared configuration, or when
    /// the file is not a regular file or is larger than kMaxFileBytes.
    static QVariantMap GetData();
    /// The map of a file's bytes: Base64 of a JSON object, read up to a zero
    /// byte with line breaks and surrounding blanks ignored; empty when they
    /// hold none.
    static QVariantMap ParseText(const QByteArray &fileBytes);
    /// The file's line for a map (without its line end; empty for an empty map).
    static QByteArray EncodeText(const QVariantMap &data);
    /// Writes the map (an empty configuration for an empty map); the outcome
    /// is known only by reading the file back.
    static void SaveData(const QVariantMap &data);
    /// Sets IsEnabled from the file and, when enabled, copies its values into the settings.
    static void LoadSharedConfig();
    /// The file's eight values, with their defaults for missing keys.
    static void GetSettings(QString &email, QString &password, QString &server, QString &sipProxy, int &edition,
                            bool &softphone, bool &deskphone, QString &polycomIp);
    /// Writes all eight values; true when the file then holds exactly them.
    static bool SaveSettings(const QString &email, const QString &password, const QString &server,
                             const QString &sipProxy, const int &edition, const bool &softphone,
                             const bool &deskphone, const QString &polycomIp);
    /// Writes an empty configuration; true when the file then reads as empty.
    static bool Remove();
    /// Whether a machine-wide account is in force (after the last LoadSharedConfig).
    static bool IsEnabled();

    /// The file read and written ("/etc/tavelo.conf" unless tests set another).
    static QString FilePath();
    static void SetFilePath(const QString &path);
    /// Replaces the writer (tests); an empty one restores the pkexec writer.
    static void SetWriter(Writer writer);
    /// The default writer: "pkexec /usr/bin/tee <path>" with the text on its
    /// input (no shell); the desktop's policy agent asks for authorisation.
    static void PkexecWrite(const QString &path, const QByteArray &text);

    static bool bEnabled;
};
