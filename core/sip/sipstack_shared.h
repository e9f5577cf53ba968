#pragma once

// What the files of SipStack share: text conversions, the call states as the
// softphone counts them, codec ids and the registrar checked by IP. Only the
// stack's own files include this (it brings liblinphone's headers).

// Qt
#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QString>

// liblinphone
#include <linphone/core.h>

class LinphoneSipStack;

namespace SipStackDetail {

/// The stack turning on this thread now (its transport's records are its own).
extern thread_local LinphoneSipStack *t_turningStack;

/// The stack's pace while it has a call, and without one.
constexpr int kIterateIntervalMs = 20;
/// How long an account added (or refreshed) may take to send its REGISTER at the short pace.
constexpr int kRegisterStartMs = 30000;

inline QString Text(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

inline QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

/// The invite state 0-6 of a call in the stack's state.
int InviteState(LinphoneCallState state);

/// "NAME/rate/channels" of a payload type.
QString CodecId(const LinphonePayloadType *type);

/// The registrar's address when the softphone reaches it by IP (see the certificate check).
extern QMutex g_registrarIpMutex;
extern QHostAddress g_registrarIp;

} // namespace SipStackDetail
