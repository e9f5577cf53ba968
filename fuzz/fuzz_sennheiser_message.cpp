// The Sennheiser integration's handling of the headset service's messages:
// any bytes as one text message on the service's socket (not connected, so
// what the handling sends goes nowhere). Nothing a message holds may crash
// the integration or leave it in a state it does not name.

#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "fuzz/fuzzsession.h"

// Qt
#include <QMetaObject>

// std
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsession::ApplicationFolder();
    static const bool switchedOn = [] {
        SetSettingsValue(QStringLiteral("SennheiserSupport"), 1);
        return true;
    }();
    Q_UNUSED(switchedOn)
    auto headset = std::make_unique<SennheiserIntegration>();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    if (!QMetaObject::invokeMethod(headset.get(), "onTextMessageReceived", Qt::DirectConnection,
                                   Q_ARG(QString, text)))
        std::abort();
    // A second message after the first, as on a live connection.
    QMetaObject::invokeMethod(headset.get(), "onTextMessageReceived", Qt::DirectConnection, Q_ARG(QString, text));
    fuzzsession::Settle();
    return 0;
}
