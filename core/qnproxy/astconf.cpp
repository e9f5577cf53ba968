/*
 * Keeps a conference's participants in a map that owns them, keyed by participant id. The bridge
 * slots add, remove or mute one and then signal the change; giving the conference another id drops
 * them all.
 */
#include "core/qnproxy/astconf.h"

QString AstConf::Participant::getStatusText() const
{
    switch (status) {
    case Joined:
        return AstConf::tr("Joined");
    case Muted:
        return AstConf::tr("Muted");
    case Calling:
        return AstConf::tr("Calling");
    case Ringing:
        return AstConf::tr("Ringing");
    case Connected:
        return AstConf::tr("Connected");
    case Failed:
        // The specific failure text wins over the general word when there is one.
        return failureText.isEmpty() ? AstConf::tr("Failed") : failureText;
    default:
        return AstConf::tr("Unknown");
    }
}

AstConf::AstConf(const QString &name, const QString &number, bool dynamic)
    : QObject(nullptr)
    , name(dynamic ? QObject::tr("Conference Call") : name)
    , number(number)
    , dynamic(dynamic)
{
}

AstConf::~AstConf()
{
    qDeleteAll(participants);
}

void AstConf::clearParticipants()
{
    // The map is emptied before the records are freed, so it does not hold dangling pointers.
    const QList<Participant *> records = participants.values();
    participants.clear();
    qDeleteAll(records);
}

void AstConf::setID(const QString &newId)
{
    // Signals only if there was someone to drop; during the signal, id still has its old value.
    if (!participants.isEmpty()) {
        clearParticipants();
        emit participantsUpdated();
    }
    id = newId;
}

void AstConf::bridgeEnter(const QString &uid, const QString &num, const QString &callerName)
{
    auto *participant = new Participant;
    participant->uid = uid;
    participant->number = num;
    participant->status = Participant::Joined;
    // A caller name containing "unknown" in any letter case, such as "Unknown caller", leaves the
    // name empty.
    if (!callerName.isEmpty() && !callerName.contains(QLatin1String("unknown"), Qt::CaseInsensitive))
        participant->name = callerName;

    // A participant already stored under this id is replaced; its record goes.
    Participant *previous = participants.value(uid, nullptr);
    participants.insert(uid, participant);
    delete previous;
    emit participantsUpdated();
}

void AstConf::bridgeLeave(const QString &uid)
{
    auto it = participants.find(uid);
    if (it == participants.end())
        return;
    // The pointer is taken out first because erase invalidates the iterator.
    Participant *participant = it.value();
    participants.erase(it);
    delete participant;
    emit participantsUpdated();
}

void AstConf::bridgeMute(const QString &uid, bool bMute)
{
    Participant *participant = participants.value(uid, nullptr);
    if (!participant)
        return;
    // Unmuting gives Joined, whatever the status was before.
    participant->status = bMute ? Participant::Muted : Participant::Joined;
    emit participantsUpdated();
}
