// Conference start and caller-ID blocking: two services of the phone that
// speak to the PBX directly. The blocking state follows only what the PBX
// reports; a request alone changes nothing here.

#include "core/phone/phone.h"

#include "core/qnproxy/astconf.h"
#include "core/qnproxy/server.h"

void Phone::startConf(QStringList numbers, QString number, int dev_id)
{
    // The kind of conference.
    const AstConf *room = g_pServer && !number.isEmpty() ? g_pServer->findAstConfByNumber(number) : nullptr;
    const bool newDynamic = number.isEmpty();
    const bool joinDynamic = !newDynamic && room && room->dynamic;
    const bool fixedRoom = !newDynamic && !joinDynamic;

    if (g_pServer)
        numbers.removeAll(g_pServer->GetUsername(false));

    QVariantMap request{{QStringLiteral("action"), QStringLiteral("start_conf")}, {QStringLiteral("numbers"), numbers}};

    bool withDevice = true;
    if (fixedRoom) {
        request.insert(QStringLiteral("number"), number);
        if (dev_id == 0) {
            // The softphone dials into the room itself.
            PlaceCall(number, 0, false, false, false, false);
            withDevice = false;
        }
    } else {
        request.insert(QStringLiteral("dynamic-meetme"), 1);
        if (joinDynamic)
            request.insert(QStringLiteral("join-dynamic-meetme-id"), room->id);
    }

    if (withDevice) {
        if (dev_id < 20)
            request.insert(QStringLiteral("device"), dev_id);
        else
            request.insert(QStringLiteral("from_number"), CallbackNumberOf(dev_id));
    }

    SendPbxRequest(request);
}

void Phone::blockCallerID(bool nextCallOnly)
{
    SendPbxRequest({{QStringLiteral("action"), QStringLiteral("cmd_block_callerid")},
                    {QStringLiteral("block"), nextCallOnly ? 2 : 1}});
}

void Phone::unblockCallerID()
{
    SendPbxRequest({{QStringLiteral("action"), QStringLiteral("cmd_block_callerid")}, {QStringLiteral("block"), 0}});
}

void Phone::updateCallerIDBlockStatus(const QVariantMap &message)
{
    if (message.value(QStringLiteral("type")).toString() != QLatin1String("event")) {
        // The status reply of the configuration load.
        m_blockCallerID.block = message.value(QStringLiteral("block"), 0).toInt() != 0;
        m_blockCallerID.next = message.value(QStringLiteral("next"), 0).toInt() != 0;
    } else if (const QString extension = message.value(QStringLiteral("extension")).toString();
               !extension.isEmpty() && g_pServer && g_pServer->IsOurUser(extension)) {
        const bool on =
            message.value(QStringLiteral("status")).toString().compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
        const QString event = message.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("event_block_callerid"))
            m_blockCallerID.block = on;
        else if (event == QLatin1String("event_block_callerid_next"))
            m_blockCallerID.next = on;
    }
    emit callerIDBlockStatusChanged();
}

int Phone::callerIDBlockStatus() const
{
    if (m_blockCallerID.next)
        return 2;
    return m_blockCallerID.block ? 1 : 0;
}
