/*
 * Completes a conversation record from its number: g_pSMS supplies the avatar path and a fallback
 * for an empty name.
 */
#include "ui/sms/conversation.h"

#include "core/sms/sms.h"
#include "ui/sms/smsmodulewidget.h"

Conversation::Conversation(const QString &number, const QString &name, const QString &message, int inbound,
                           int read, int exist, uint datetime)
    : number(number)
    , message(message)
    , datetime(datetime)
    , inbound(inbound)
    , read(read)
    , exist(exist)
{
    QString foundName;
    QString avatarPath;
    // Without g_pSMS both strings stay empty, leaving the given name and the default avatar.
    if (g_pSMS)
        g_pSMS->findContactByNumber(number, foundName, avatarPath);
    this->name = name.isEmpty() ? foundName : name;
    if (!avatarPath.isEmpty())
        avatar = QStringLiteral("file:///") + avatarPath;
    else
        avatar = SmsModuleWidget::getDefaultAvatarPath(exist != 0);
}
