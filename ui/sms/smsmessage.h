#pragma once

// Qt
#include <QString>

/// One message of the SMS window's message pane.
class SmsMessage final
{
public:
    SmsMessage(const QString &number, const QString &message, uint sent_date, uint delivery_date, int status, int id);

    /// Unix seconds the date line is judged by: delivery for a received message, sending otherwise.
    uint ReferenceTime() const { return inbound ? delivery_datetime : sent_datetime; }

    QString number;
    QString message;
    uint sent_datetime = 0;
    uint delivery_datetime = 0;
    int id = -1;
    /// 1 when received (status 0).
    int inbound = 0;
    /// 0 received, 1 sent, 2 failed, 3 delivered.
    int status = 0;
    bool date_visible = false;
};
