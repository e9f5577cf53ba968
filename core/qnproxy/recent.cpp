/*
 * Turns the raw data of one call into the texts of a list entry. The constructor fills caption,
 * date and duration at once, and the update methods refresh them later. A name is sought through
 * the session first, then in the call itself, and only then in the contact store.
 */
#include "core/qnproxy/recent.h"

#include "core/contacts/contactmanager.h"
#include "core/qnproxy/server.h"

// Qt
#include <QDateTime>

// std
#include <utility>

Recent::Recent(QString from, QString to, Recent::Type type, unsigned int time, bool missed, int duration,
               QString name)
    : from(std::move(from))
    , to(std::move(to))
    , name(std::move(name))
    , type(type)
    , time(time)
{
    // Works on type, time and both numbers, so it has to follow the initialisers.
    UpdateCaptionAndDescription();
    updateDuration(duration);
    this->missed = missed;
}

QString Recent::ContactCaption(const QString &remote)
{
    const Contact *contact = g_pContactManager ? g_pContactManager->FindContactByPhoneNumber(remote) : nullptr;
    if (contact)
        return contact->name + QStringLiteral(" (") + remote + QLatin1Char(')');
    return remote;
}

void Recent::UpdateCaptionAndDescription()
{
    if (type != Incoming && type != Missed && type != Outgoing)
        return;

    const QString remote = RemoteNumber();
    int kind = 3;
    QString display = g_pServer ? g_pServer->FindDestinationName(remote, &kind) : QString();
    if (display.isEmpty())
        display = name;
    // A name that merely repeats the number would read "101 (101)", so it counts as none and the
    // contact store is asked.
    if (display == remote)
        display.clear();

    if (!display.isEmpty()) {
        caption = display + QStringLiteral(" (") + remote + QLatin1Char(')');
        if (kind == 1 || kind == 2 || (kind == 3 && display.contains(tr("Conference"))))
            isConference = true;
    } else {
        // A feature code is looked up now but never re-resolved later.
        contactLookup = !remote.startsWith(QLatin1Char('*'));
        caption = ContactCaption(remote);
    }

    description = QDateTime::fromSecsSinceEpoch(qint64(time)).toString(QStringLiteral("dddd dd. MMMM, hh:mm"));
}

void Recent::updateDuration(int seconds)
{
    duration = seconds;
    // The number of seconds is still stored; only the text stays empty.
    if (type == Missed) {
        durationText.clear();
        return;
    }
    if (seconds == 0) {
        durationText = QStringLiteral("0 sec");
        return;
    }

    // Parts that are zero are left out: 3725 gives "1 h 2 min 5 sec", 3600 gives "1 h".
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = (seconds % 3600) % 60;
    QString textValue;
    if (hours != 0)
        textValue += QStringLiteral("%1 h ").arg(hours);
    if (minutes != 0)
        textValue += QStringLiteral("%1 min ").arg(minutes);
    if (secs != 0)
        textValue += QStringLiteral("%1 sec ").arg(secs);
    if (textValue.endsWith(QLatin1Char(' ')))
        textValue.chop(1);
    durationText = textValue;
}

void Recent::UpdateCaptionWithContactInformation()
{
    if (!contactLookup)
        return;
    caption = ContactCaption(RemoteNumber());
}
