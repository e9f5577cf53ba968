#include "core/sip/softphone.h"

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
