/*
 * Builds one message and derives inbound from the status once, so later status changes leave it
 * alone.
 */
#include "ui/sms/smsmessage.h"

SmsMessage::SmsMessage(const QString &number, const QString &message, uint sent_date, uint delivery_date, int status,
                       int id)
    : number(number)
    , message(message)
    , sent_datetime(sent_date)
    , delivery_datetime(delivery_date)
    , id(id)
    , inbound(status == 0 ? 1 : 0)
    , status(status)
{
}
