#include "core/base/sharedconfig.h"

#include "core/base/json.h"
#include "core/base/loginsecrets.h"
#include "core/base/regularfile.h"
#include "core/base/settings.h"

// Qt
#include <QFile>
#include <QProcess>

bool SharedConfig::bEnabled = false;

namespace {

const char *const kDefaultPath = "/etc/tavelo.conf";

QString &filePath()
{
    static QString path = QString::fromLatin1(kDefaultPath);
    return path;
}

SharedConfig::Writer &writer()
{
    static SharedConfig::Writer current;
    return current;
}

QString upToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

/// Numbers compare by value whatever their type; everything else exactly.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const auto isNumber = [](const QVariant &v) {
        switch (v.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Bool: return true;
        default: return false;
        }
    };
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    if (isNumber(a) != isNumber(b))
        return false;
    return a.toString() == b.toString();
}

} // namespace

QString SharedConfig::FilePath()
{
    return filePath();
}

void SharedConfig::SetFilePath(const QString &path)
{
    filePath() = path.isEmpty() ? QString::fromLatin1(kDefaultPath) : path;
}

void SharedConfig::SetWriter(Writer newWriter)
{
    writer() = std::move(newWriter);
}

void SharedConfig::PkexecWrite(const QString &path, const QByteArray &text)
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QStringLiteral("pkexec"), {QStringLiteral("/usr/bin/tee"), path});
    if (!tool.waitForStarted(10000))
        return;
    tool.write(text);
    tool.closeWriteChannel();
    tool.waitForFinished(-1);
}

QVariantMap SharedConfig::GetData()
{
    // Only a plain file of a few KiB: a pipe would block start-up and a
    // device never end.
    QFile file;
    QString reason;
    if (!OpenRegularFile(FilePath(), kMaxFileBytes, &file, &reason))
        return {};
    return ParseText(file.read(kMaxFileBytes));
}

QVariantMap SharedConfig::ParseText(const QByteArray &fileBytes)
{
    QString text = upToNul(fileBytes.trimmed()).trimmed();
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (text.isEmpty())
        return {};
    const QString json = upToNul(QByteArray::fromBase64(text.toLatin1()));
    bool ok = false;
    const QVariant value = json_parse(json.toUtf8(), &ok);
    if (!ok || value.userType() != QMetaType::QVariantMap)
        return {};
    return value.toMap();
}

QByteArray SharedConfig::EncodeText(const QVariantMap &data)
{
    return data.isEmpty() ? QByteArray() : json_serialize(data).toBase64();
}

void SharedConfig::SaveData(const QVariantMap &data)
{
    const QByteArray text = EncodeText(data);
    const Writer &current = writer();
    if (current)
        current(FilePath(), text + '\n');
    else
        PkexecWrite(FilePath(), text + '\n');
}

void SharedConfig::LoadSharedConfig()
{
    const QVariantMap data = GetData();
    const QString email = data.value(QStringLiteral("email")).toString();
    const QString password = data.value(QStringLiteral("password")).toString();
    if (email.isEmpty() || password.isEmpty()) {
        bEnabled = false;
        return;
    }
    bEnabled = true;
    const QString polycomIp = data.value(QStringLiteral("polycom_ip")).toString();
    SetSettingsValue(QStringLiteral("login_email"), email);
    // The password goes to the keyring, where every login password is kept;
    // the settings store holds no secret.
    StoreLoginSecret(QString(), QStringLiteral("login_password"), password);
    SetSettingsValue(QStringLiteral("login_server"), data.value(QStringLiteral("server")).toString());
    SetSettingsValue(QStringLiteral("sip_proxy"), data.value(QStringLiteral("sip_proxy")).toString());
    SetSettingsValue(QStringLiteral("softphone_enabled"), data.value(QStringLiteral("softphone"), 0).toInt());
    SetSettingsValue(QStringLiteral("deskphone_enabled"), data.value(QStringLiteral("deskphone"), 1).toInt());
    SetSettingsValue(QStringLiteral("polycom_enabled"), polycomIp.isEmpty() ? 0 : 1);
    SetSettingsValue(QStringLiteral("polycom_ip"), polycomIp);
    SetSettingsValue(QStringLiteral("edition"), data.value(QStringLiteral("edition"), 6).toInt());
    SetSettingsValue(QStringLiteral("RememberLoginPassword"), 1);
}

void SharedConfig::GetSettings(QString &email, QString &password, QString &server, QString &sipProxy, int &edition,
                               bool &softphone, bool &deskphone, QString &polycomIp)
{
    const QVariantMap data = GetData();
    email = data.value(QStringLiteral("email")).toString();
    password = data.value(QStringLiteral("password")).toString();
    server = data.value(QStringLiteral("server")).toString();
    sipProxy = data.value(QStringLiteral("sip_proxy")).toString();
    edition = data.value(QStringLiteral("edition"), 6).toInt();
    softphone = data.value(QStringLiteral("softphone"), 0).toInt() != 0;
    deskphone = data.value(QStringLiteral("deskphone"), 1).toInt() != 0;
    polycomIp = deskphone ? data.value(QStringLiteral("polycom_ip")).toString() : QString();
}

bool SharedConfig::SaveSettings(const QString &email, const QString &password, const QString &server,
                                const QString &sipProxy, const int &edition, const bool &softphone,
                                const bool &deskphone, const QString &polycomIp)
{
    QVariantMap data;
    data.insert(QStringLiteral("email"), email);
    data.insert(QStringLiteral("password"), password);
    data.insert(QStringLiteral("server"), server);
    data.insert(QStringLiteral("sip_proxy"), sipProxy);
    data.insert(QStringLiteral("edition"), edition);
    data.insert(QStringLiteral("softphone"), softphone ? 1 : 0);
    data.insert(QStringLiteral("deskphone"), deskphone ? 1 : 0);
    data.insert(QStringLiteral("polycom_ip"), polycomIp);
    SaveData(data);

    const QVariantMap stored = GetData();
    if (stored.keys() != data.keys())
        return false;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (!sameValue(it.value(), stored.value(it.key())))
            return false;
    }
    return true;
}

bool SharedConfig::Remove()
{
    SaveData({});
    return GetData().isEmpty();
}

bool SharedConfig::IsEnabled()
{
    return bEnabled;
}
