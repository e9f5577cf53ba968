#pragma once

// Qt
#include <QObject>
#include <QString>

/// The SIP user agent of the softphone.
class Softphone final : public QObject
{
    Q_OBJECT

public:
    explicit Softphone(QObject *parent = nullptr);
    ~Softphone() override;

    /// Whether SDL's video subsystem started (initSDL).
    static bool m_bSDLInitialized;
    /// SDL's error text when it did not.
    static QString m_SDLError;
    /// The softphone's contact parameter ";x-tavelo-desktop-<Unix time>", set at construction.
    static QString SIPContactHeader;
};

extern Softphone *gSoftphone;

/// Starts SDL's video subsystem for the video windows; start-up goes on either way.
void initSDL();
