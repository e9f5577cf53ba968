#pragma once

// Qt
#include <QString>

/// What the SIP channel and "sip.log" show of a line of the SIP stack: the
/// SRTP master keys a session description carries ("a=crypto:1
/// AES_CM_128_HMAC_SHA1_80 inline:<key and salt>|2^31") never reach a log;
/// each is "*****" there, its lifetime and key number kept. A line without a
/// key is returned as it is.
QString MaskSrtpKeys(const QString &line);
