#include "core/sip/softphone.h"

#include "core/globals.h"
#include "core/msgbox.h"

// Qt
#include <QDateTime>

// SDL
#include <SDL.h>

Softphone *gSoftphone = nullptr;
bool Softphone::m_bSDLInitialized = false;
QString Softphone::m_SDLError;
QString Softphone::SIPContactHeader;

Softphone::Softphone(QObject *parent)
    : QObject(parent)
{
    gSoftphone = this;
    SIPContactHeader = QStringLiteral(";x-tavelo-desktop-%1").arg(QDateTime::currentSecsSinceEpoch());
}

Softphone::~Softphone() = default;

void Softphone::Initialize()
{
    // No SIP stack is linked yet, so the softphone stays uninitialised.
}

void Softphone::Uninitialize()
{
}

bool Softphone::IsInitialized() const
{
    return false;
}

void Softphone::AddAccount(const QString &username, const QString &password)
{
    Q_UNUSED(username)
    Q_UNUSED(password)
}

void Softphone::RegisterAccounts()
{
}

int Softphone::GetAccountsCount() const
{
    return 0;
}

void Softphone::GetAccountRegistrationStatus(const QString &username, bool &registered, QString &status) const
{
    Q_UNUSED(username)
    registered = false;
    status = tr("Unavailable");
}

SIPCall *Softphone::Call(const QString &account, const QString &number, bool holdOthers, int atxferSource,
                         bool video)
{
    Q_UNUSED(account)
    Q_UNUSED(holdOthers)
    Q_UNUSED(atxferSource)
    Q_UNUSED(video)
    if (number.isEmpty())
        return nullptr;
    if (!IsInitialized()) {
        MsgBoxError(tr("Softphone could not be initialized. You cannot place calls."), QMessageBox::Ok,
                    QString::fromLatin1(tavelo::kDisplayName));
        return nullptr;
    }
    return nullptr;
}

void Softphone::Answer(int callId, bool video)
{
    Q_UNUSED(callId)
    Q_UNUSED(video)
}

void Softphone::Reject(int callId)
{
    Q_UNUSED(callId)
}

void Softphone::Hangup(int callId, bool unused)
{
    Q_UNUSED(callId)
    Q_UNUSED(unused)
}

void Softphone::Hold(int callId, bool hold, bool fromSennheiser)
{
    Q_UNUSED(callId)
    Q_UNUSED(hold)
    Q_UNUSED(fromSennheiser)
}

void Softphone::Transfer(int callId, const QString &number)
{
    Q_UNUSED(callId)
    Q_UNUSED(number)
}

void Softphone::SendDTMF(int callId, const QString &digits)
{
    Q_UNUSED(callId)
    Q_UNUSED(digits)
}

void Softphone::Mute(bool mute, bool fromSennheiser)
{
    Q_UNUSED(fromSennheiser)
    if (!IsInitialized()) {
        m_bMuted = false;
        return;
    }
    m_bMuted = mute;
}

bool Softphone::TransferStatusEndsCall(int statusCode)
{
    return statusCode >= 200 && statusCode < 300;
}

void Softphone::onCallTransferStatus(int callId, int statusCode)
{
    // A refused or failed transfer keeps the conversation: only the far end's
    // final success hands the call over.
    if (TransferStatusEndsCall(statusCode))
        Hangup(callId, false);
}

void initSDL()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        Softphone::m_bSDLInitialized = true;
    } else {
        Softphone::m_bSDLInitialized = false;
        Softphone::m_SDLError = QString::fromUtf8(SDL_GetError());
    }
    SDL_EnableScreenSaver();
}
