#pragma once

#include "core/phone/callnotifier.h"
#include "core/phone/callprompts.h"

// Qt
#include <QStringList>

namespace testkit {

/// The main window's side of the call model for tests: records every
/// notification as "tray|title|message|extension|msecs|icon",
/// "popup|title|message|extension", "show", "alert" or "lastcall|number|name".
class RecordingCallNotifier final : public CallNotifier
{
public:
    bool SupportsMessages() const override { return supportsMessages; }
    void ShowTrayIconMessage(const QString &title, const QString &message, const QString &extension, int msecs,
                             Icon icon) override
    {
        notices << QStringLiteral("tray|%1|%2|%3|%4|%5").arg(title, message, extension).arg(msecs).arg(int(icon));
    }
    void ShowPopupNotification(const QString &title, const QString &message, const QString &extension) override
    {
        notices << QStringLiteral("popup|%1|%2|%3").arg(title, message, extension);
    }
    void ShowApplication() override { notices << QStringLiteral("show"); }
    void AlertApplication() override { notices << QStringLiteral("alert"); }
    void SetLastCallInfo(const QString &number, const QString &name) override
    {
        notices << QStringLiteral("lastcall|%1|%2").arg(number, name);
    }

    bool supportsMessages = true;
    QStringList notices;
};

/// The windows' side of dialling for tests: a scripted confirmation dialog
/// and phone-window caller ID; every dialog shown is recorded in `asked`.
class FakeCallPrompts final : public CallPrompts
{
public:
    Confirmation ConfirmNumber(const QString &number) override
    {
        asked << number;
        Confirmation answer = confirmation;
        if (answer.number.isNull())
            answer.number = number;
        return answer;
    }
    QString getCallerID() const override { return callerID; }

    /// The dialog's answer; a null number leaves the number as shown (an empty one empties it).
    Confirmation confirmation;
    QString callerID;
    QStringList asked;
};

} // namespace testkit
