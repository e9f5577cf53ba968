#include "core/qnproxy/proxyline.h"

// Qt
#include <QJsonDocument>
#include <QJsonParseError>

bool ProxyLine::Parse(const QByteArray &bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::IllegalUTF8String)
        document = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return false;
    object = document.object();
    event = json_text(object, QLatin1String("type")) != QLatin1String("response");
    if (event) {
        name = json_text(object, QLatin1String("event"));
        actionId.clear();
    } else {
        name = json_text(object, QLatin1String("action"));
        actionId = json_text(object, QLatin1String("actionid"));
    }
    return true;
}
