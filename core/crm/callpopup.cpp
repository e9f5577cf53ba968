/*
 * Decides for one call event whether a pop-up is due and carries it out as a web address or a
 * program start. doCallPopup reads the settings afresh at each event and runs through its checks
 * first; only then does ExpandTemplate put the call's values into the text. An event stopped by a
 * check leaves no mark, so it can be delivered again later. The call-centre manager and the server
 * object may be null, and their values are then empty.
 */
#include "core/crm/callpopup.h"

#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/base/desktophelpers.h"
#include "core/base/desktoplauncher.h"
#include "core/base/diagnosticlog.h"
#include "core/phone/call.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"

// Qt
#include <QStringList>
#include <QUrl>

namespace {

// Indexed by CallEvent, so the order must follow the enum's values; the words are also part of the
// settings keys.
const char *const kEventNames[] = {"started", "answered", "finished"};

// The event and the name make up the key: "finished" and "url" read "cp_finished_url".
QVariant Setting(const char *event, const char *name, const QVariant &defaultValue = QVariant())
{
    return GetSettingsValue(QStringLiteral("cp_%1_%2").arg(QLatin1String(event), QLatin1String(name)), defaultValue);
}

} // namespace

CallPopup::CallPopup(Call *call)
    : m_call(call)
{
}

QString CallPopup::ExpandTemplate(const QString &text, bool forUrl) const
{
    QString queueNumber;
    const QString queueName = m_call->agentInfo.queue;
    // The number stays empty for a call without a queue or with an unknown one; its placeholder is
    // then replaced by nothing, not left in the text.
    if (!queueName.isEmpty() && g_CallCenterManager) {
        if (const Queue *queue = g_CallCenterManager->FindQueue(queueName))
            queueNumber = queue->number;
    }
    // The closing "%" belongs to each placeholder, so "%callerid%" cannot match the start of
    // "%callerid_name%" and the order of the rows does not matter.
    const struct {
        const char *placeholder;
        QString value;
        Qt::CaseSensitivity match;
    } values[] = {
        {"%callerid%", m_call->initialNumber, Qt::CaseInsensitive},
        {"%callerid_name%", m_call->initialName, Qt::CaseInsensitive},
        {"%direction%", m_call->incoming ? QStringLiteral("inbound") : QStringLiteral("outbound"), Qt::CaseInsensitive},
        {"%ext%", g_pServer ? g_pServer->GetUsername(true) : QString(), Qt::CaseInsensitive},
        {"%duration%", QString::number(m_call->getTalkTime()), Qt::CaseInsensitive},
        {"%callid%", m_call->getCDRUid(), Qt::CaseInsensitive},
        {"%did%", m_call->didCalled, Qt::CaseInsensitive},
        {"%queue_number%", queueNumber, Qt::CaseSensitive},
        {"%queue_name%", queueName, Qt::CaseSensitive},
    };
    // One pass over the template: a value is never searched for placeholders
    // itself, so a caller's name cannot pull in other values.
    QString result;
    result.reserve(text.size());
    int position = 0;
    while (position < text.size()) {
        bool replaced = false;
        if (text.at(position) == QLatin1Char('%')) {
            for (const auto &entry : values) {
                const QLatin1String placeholder(entry.placeholder);
                // Near the end of the text qMin shortens the compared piece, which then cannot
                // equal a longer placeholder.
                if (QStringRef(&text, position, qMin(int(placeholder.size()), text.size() - position))
                        .compare(placeholder, entry.match) != 0)
                    continue;
                // In a URL a value is data only: it cannot add a parameter, a fragment or a path.
                result += forUrl ? QString::fromLatin1(QUrl::toPercentEncoding(entry.value)) : entry.value;
                // Jumps behind the placeholder in the template: in "a%did%b" the position goes
                // from 1 to 6, the "b".
                position += placeholder.size();
                replaced = true;
                break;
            }
        }
        // A "%" that starts no known placeholder is copied like other text, so "%20" in a template
        // stays as it is.
        if (!replaced)
            result += text.at(position++);
    }
    return result;
}

void CallPopup::doCallPopup(CallEvent event)
{
    if (!m_call->shouldPopup())
        return;
    // Finished has no such flag: each call with it runs the action again.
    if ((event == Started && m_started) || (event == Answered && m_answered))
        return;
    // Also keeps the index into kEventNames within its three entries.
    if (event != Started && event != Answered && event != Finished)
        return;

    const char *name = kEventNames[event];
    const bool appMode = GetSettingsValue(QStringLiteral("cp_use_app_exe_path"), false).toBool();
    // The settings of the mode not in use stay empty, so only one kind of action can follow.
    const QString url = appMode ? QString() : Setting(name, "url").toString();
    const bool silent = !appMode && Setting(name, "silent", false).toBool();
    const QString program = appMode ? Setting(name, "app_exe").toString() : QString();
    const QString parameters = appMode ? Setting(name, "app_exe_cmd_params").toString() : QString();
    bool inbound = false;
    bool outbound = false;
    // The keys for incoming calls end in "_inbound" for started but in "_enable" for the other two
    // events, so they are written out.
    switch (event) {
    case Started:
        inbound = GetSettingsValue(QStringLiteral("cp_started_inbound"), false).toBool();
        outbound = GetSettingsValue(QStringLiteral("cp_started_outbound"), false).toBool();
        break;
    case Answered:
        inbound = GetSettingsValue(QStringLiteral("cp_answered_enable"), false).toBool();
        outbound = GetSettingsValue(QStringLiteral("cp_answered_outbound"), false).toBool();
        break;
    case Finished:
        inbound = GetSettingsValue(QStringLiteral("cp_finished_enable"), false).toBool();
        outbound = GetSettingsValue(QStringLiteral("cp_finished_outbound"), false).toBool();
        break;
    }

    const QString text = appMode ? parameters : url;
    // These values come with the PBX leg: a later update runs the event again.
    if (event != Finished && !m_call->astCall) {
        // Returning before the flags are set keeps the event open for that later run. Finished
        // does not wait and uses what is known.
        for (const char *placeholder : {"%callid%", "%queue_number%", "%queue_name%"}) {
            if (text.contains(QLatin1String(placeholder), Qt::CaseInsensitive))
                return;
        }
    }
    if (!(m_call->incoming ? inbound : outbound))
        return;
    if (appMode ? program.isEmpty() : url.isEmpty())
        return;

    const QString expanded = ExpandTemplate(text, !appMode);
    // Marked before the action and whatever its outcome: a program that fails to start is not
    // tried again for this event.
    if (event == Started)
        m_started = true;
    else if (event == Answered)
        m_answered = true;

    if (!appMode) {
        QString target = expanded;
        if (!target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            target.prepend(QStringLiteral("http://"));
        LogGeneral(QStringLiteral("CallPopup: ") + target, LogInfo);
        if (silent) {
            if (g_pServer)
                g_pServer->SendHTTPRequest(target);
        } else {
            OpenLinkInDefaultApplication(target, true);
        }
        return;
    }

    LogGeneral(QStringLiteral("CallPopup: ") + program + QLatin1Char(' ') + expanded, LogInfo);
    // The program gets the whole parameter text as one argument; no shell reads it.
    const QStringList arguments = expanded.isEmpty() ? QStringList() : QStringList{expanded};
    if (!DesktopLauncher::instance()->StartDetached(program, arguments))
        LogGeneral(QStringLiteral("Failed to start application."), LogInfo);
}
