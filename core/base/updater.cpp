/*
 * Runs the periodic and user-requested update checks and keeps their result in the settings. A
 * timer step calls checkForUpdates, which posts a JSON request; parseUpdatePortalResponse
 * validates the reply, stores or clears the offer and then emits the signals. The static queries
 * read only the settings, so an offer survives a restart, and the settings must be written before
 * a signal makes listeners ask again. A failed check leaves the stored offer and the time of the
 * last answer as they were.
 */
#include "core/base/updater.h"

#include "core/base/diagnosticlog.h"
#include "core/base/envvars.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/kvt.h"
#include "core/base/msgbox.h"
#include "core/base/networkaccessmanager.h"
#include "core/base/settings.h"

// Qt
#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>

Updater *gUpdater = nullptr;

namespace {

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

quint64 now()
{
    return static_cast<quint64>(QDateTime::currentSecsSinceEpoch());
}

// A key that was never stored reads as 0, which the callers take as "no time set".
quint64 storedTime(const char *key)
{
    return GetSettingsValue(QString::fromLatin1(key), 0).toULongLong();
}

} // namespace

Updater::Updater(QObject *parent)
    : QObject(parent)
{
    gUpdater = this;
    m_timer.setInterval(3600000);
    connect(&m_timer, &QTimer::timeout, this, &Updater::onInternalTimer);
    m_timer.start();

    // After an update the offer of the older version is stale.
    const QString offered = getNewVersion();
    // Equal versions count as stale too: an offer of 3.1 is dropped once 3.1 is running. The
    // reminders go with it, so they cannot silence the next offer.
    if (!offered.isEmpty() && CompareVersions(offered, QString::fromLatin1(tavelo::kVersion)) <= 0)
        resetLocalSettings();

    // The first step waits for the event loop, so slots connected right after construction still
    // receive its signals.
    QTimer::singleShot(0, this, &Updater::onInternalTimer);
}

Updater::~Updater() = default;

// Parts compare as numbers, not text: "1.10" is newer than "1.9" because 10 > 9, and "2" equals
// "2.0" after padding. A part that is not an integer, such as "2b", counts as 0.
int Updater::CompareVersions(const QString &a, const QString &b)
{
    QStringList left = a.split(QLatin1Char('.'));
    QStringList right = b.split(QLatin1Char('.'));
    while (left.size() < right.size())
        left.append(QStringLiteral("0"));
    while (right.size() < left.size())
        right.append(QStringLiteral("0"));
    for (int i = 0; i < left.size(); ++i) {
        const int l = left.at(i).toInt();
        const int r = right.at(i).toInt();
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QString Updater::getNewVersion()
{
    return GetSettingsValue(QStringLiteral("app_new_version"), QString()).toString();
}

bool Updater::isForcedUpdateAvailable()
{
    return !getNewVersion().isEmpty() && storedTime("app_new_version_force_date") != 0;
}

int Updater::getDaysLeft()
{
    // daysTo counts date changes, not 24-hour spans: at 23:00 a deadline at 01:00 the next day is
    // still 1 day away. A past deadline gives a negative count, which is raised to 0.
    const QDateTime deadline =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(storedTime("app_new_version_force_date")));
    return std::max<qint64>(0, QDateTime::currentDateTime().daysTo(deadline));
}

bool Updater::isForcedUpdateLimitReached()
{
    // The first test is needed because a missing deadline is stored as 0, the epoch, for which
    // getDaysLeft also returns 0; without it an ordinary offer would look expired.
    return isForcedUpdateAvailable() && getDaysLeft() == 0;
}

bool Updater::shouldDisplayNotification()
{
    if (getNewVersion().isEmpty())
        return false;
    // A deadline overrides both the ignore choice and the reminder, so this test has to come
    // before them.
    if (isForcedUpdateAvailable())
        return true;
    if (GetSettingsValue(QStringLiteral("ignore_new_version"), 0).toInt() == 1)
        return false;
    const quint64 reminder = storedTime("update_reminder");
    if (reminder == 0)
        return true;
    // Only dates are compared, so a reminder set at 15:00 brings the notice back from the start of
    // its day.
    return QDate::currentDate() >= QDateTime::fromSecsSinceEpoch(static_cast<qint64>(reminder)).date();
}

void Updater::setReminder(int weeks, bool ignore)
{
    // Two weeks become the time 14 days from now, in epoch seconds; 0 is kept as 0, which
    // shouldDisplayNotification reads as no postponement.
    const quint64 reminder =
        weeks == 0 ? 0
                   : static_cast<quint64>(QDateTime::currentDateTime().addDays(7LL * weeks).toSecsSinceEpoch());
    SetSettingsValue(QStringLiteral("update_reminder"), reminder);
    SetSettingsValue(QStringLiteral("ignore_new_version"), ignore ? 1 : 0);
}

void Updater::resetReminders()
{
    SetSettingsValue(QStringLiteral("update_reminder"), 0);
    SetSettingsValue(QStringLiteral("ignore_new_version"), 0);
}

// The time of the last answer stays, so clearing an offer does not bring the next automatic check
// forward.
void Updater::resetLocalSettings()
{
    SetSettingsValue(QStringLiteral("app_new_version"), QString());
    SetSettingsValue(QStringLiteral("app_new_version_force_date"), 0);
    resetReminders();
}

void Updater::log(const QString &text)
{
    if (EnvVars::DevMode)
        LogGeneral(text, LogInfo);
}

// Listeners are told at each step even when no request follows, because a reminder date or
// deadline can be reached just by time passing. Once the deadline has come, the check runs as a
// manual one, which skips the daily limit and shows its outcome.
void Updater::onInternalTimer()
{
    emit newVersionNotificationChanged();
    if (isForcedUpdateLimitReached()) {
        MsgBoxInformation(tr("%1 %2 cannot be used anymore. You must update to version %3. Press OK to continue. "
                             "For any further information please contact your Administrator.")
                              .arg(displayName(), QString::fromLatin1(tavelo::kVersion), getNewVersion()),
                          QMessageBox::Ok, displayName());
        checkForUpdates(true);
    } else {
        checkForUpdates(false);
    }
}

void Updater::checkForUpdates(bool manual)
{
    if (manual)
        ++m_checkCount;
    // The daily limit holds back automatic checks only, and such a skip ends without
    // checkFinished. If the clock was set back by 10 seconds after the last answer, the unsigned
    // difference wraps to 4294967286, so the check runs instead of waiting.
    if (!manual && static_cast<quint32>(now() - storedTime("last_portal_sync")) < 86400)
        return;
    // Without a PBX version (no login has ever recorded one) the service
    // cannot tell what fits; nothing is asked.
    if (g_PbxInfo.pbxVersion.isEmpty() || KVT::UpdaterUrl.isEmpty() || !g_pNetworkAccessManager) {
        log(QStringLiteral("Update check skipped: no PBX version or release service known."));
        // The user who asked is told why nothing happens.
        if (manual && KVT::UpdaterUrl.isEmpty())
            MsgBoxInformation(tr("%1 cannot check for updates: no release service is set up for this installation.")
                                  .arg(displayName()),
                              QMessageBox::Ok, displayName());
        else if (manual && g_PbxInfo.pbxVersion.isEmpty())
            MsgBoxInformation(tr("%1 can check for updates once you have logged in: the release service needs to know "
                                 "the version of your PBX.")
                                  .arg(displayName()),
                              QMessageBox::Ok, displayName());
        // The time of the last answer is not touched, so an automatic check tries again at the
        // next hourly step.
        emit checkFinished(manual, false);
        return;
    }

    QVariantMap request;
    request.insert(QStringLiteral("tenant"), g_PbxInfo.tenant);
    request.insert(QStringLiteral("pbx_version"), g_PbxInfo.pbxVersion);
    request.insert(QStringLiteral("installed"), QString::fromLatin1(tavelo::kVersion));
    request.insert(QStringLiteral("brand"), QStringLiteral("4"));
    request.insert(QStringLiteral("email"), GetSettingsValue(QStringLiteral("last_session_email"), QString()).toString());
    request.insert(QStringLiteral("platform"), QStringLiteral("linux"));
    request.insert(QStringLiteral("os_version"), QSysInfo::productVersion());
    request.insert(QStringLiteral("lang"), GetSettingsValue(QStringLiteral("language"), QString()).toString());
    const QByteArray body = json_serialize(request);
    log(QStringLiteral("SEND update request to Portal on %1:\r\n%2").arg(KVT::UpdaterUrl, QString::fromUtf8(body)));

    QNetworkRequest httpRequest{QUrl(KVT::UpdaterUrl)};
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    httpRequest.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tavelo-desktop"));
    QNetworkReply *reply = g_pNetworkAccessManager->post(httpRequest, body);
    // The finished signal carries no arguments, so the reply itself remembers who asked; several
    // requests may be under way without mixing this up.
    reply->setProperty("manual", manual);
    connect(reply, &QNetworkReply::finished, this, &Updater::parseUpdatePortalResponse);
}

void Updater::parseUpdatePortalResponse()
{
    // The reply is found through sender(), so this slot works only when a reply's signal invokes
    // it; a direct call returns here.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Deletion is deferred until control is back in the event loop, so the reply can still be read
    // below and on each early return.
    reply->deleteLater();
    const bool manual = reply->property("manual").toBool();
    const QByteArray body = reply->readAll();

    if (reply->error() != QNetworkReply::NoError) {
        log(QStringLiteral("RECV update from Portal. Error: %1. Body:\r\n%2")
                .arg(reply->errorString(), QString::fromUtf8(body)));
        if (manual) {
            // For the user, a "not found" answer means that there is no update rather than an
            // error, yet checkFinished still reports it as unanswered.
            if (reply->error() == QNetworkReply::ContentNotFoundError)
                MsgBoxInformation(tr("There are no updates for %1.").arg(displayName()), QMessageBox::Ok,
                                  displayName());
            else
                MsgBoxError(reply->errorString(), QMessageBox::Ok, displayName());
        }
        emit checkFinished(manual, false);
        return;
    }

    log(QStringLiteral("RECV update from Portal. Body:\r\n%1").arg(QString::fromUtf8(body)));
    // Only an object with a numeric "code" is an answer; anything else is a
    // failed check, which changes nothing and is retried at the next step.
    bool ok = false;
    const QVariant parsed = json_parse(body, &ok);
    const QVariantMap answer = parsed.toMap();
    const QVariant codeValue = answer.value(QStringLiteral("code"));
    bool numeric = false;
    const int code = codeValue.toInt(&numeric);
    // The string test is needed because toInt would accept "0" as 0, the code for an offer. An
    // absent code is refused for the same reason: it would also convert to 0.
    if (!ok || parsed.userType() != QMetaType::QVariantMap || !codeValue.isValid() ||
        codeValue.userType() == QMetaType::QString || !numeric) {
        if (manual)
            MsgBoxError(tr("The update service sent an answer that cannot be read."), QMessageBox::Ok,
                        displayName());
        emit checkFinished(manual, false);
        return;
    }

    const QString version = answer.value(QStringLiteral("version")).toString();
    const QString link = answer.value(QStringLiteral("link")).toString();
    const QString changeLogUrl = answer.value(QStringLiteral("cl_link")).toString();
    const QString message = answer.value(QStringLiteral("message")).toString();
    QString changeLog = answer.value(QStringLiteral("change_log")).toString();
    if (!changeLog.isEmpty()) {
        // The change log arrives as Base64, and the text ends at the first NUL byte if there is
        // one: bytes "abc", NUL, "xyz" give "abc".
        const QByteArray decoded = QByteArray::fromBase64(changeLog.toLatin1());
        const int nul = decoded.indexOf('\0');
        changeLog = QString::fromLatin1(nul < 0 ? decoded : decoded.left(nul));
    }

    // Any readable answer starts the next day's wait, including one without an offer.
    SetSettingsValue(QStringLiteral("last_portal_sync"), now());
    if (code != 0) {
        resetLocalSettings();
        if (manual)
            MsgBoxInformation(tr("There are no updates available."), QMessageBox::Ok, displayName());
    } else {
        SetSettingsValue(QStringLiteral("app_new_version"), version);
        // An answer without a deadline stores 0, which also removes the deadline of an earlier
        // offer and makes the new one optional.
        SetSettingsValue(QStringLiteral("app_new_version_force_date"),
                         answer.value(QStringLiteral("deadline"), 0).toULongLong());
    }
    emit newVersionNotificationChanged();
    // An automatic check stops at the notice; only a manual one opens the window. The modal
    // argument is worked out from the deadline stored just above.
    if (manual && code == 0)
        emit updateWindowRequested(version, changeLog, changeLogUrl, link, code, message,
                                   isForcedUpdateLimitReached());
    emit checkFinished(manual, true);
}
