// The SMS scene module's side (libtavelo_smsscene, see ui/sms/smsscene.h).

#include "ui/sms/smsscene.h"

// Qt
#include <QQmlContext>
#include <QQuickWidget>
#include <QUrl>

extern "C" Q_DECL_EXPORT QWidget *tavelo_make_sms_scene(int interfaceVersion, QWidget *parent, QObject *conversations,
                                                        QObject *messages)
{
    // A module from another build may expect different arguments, so it refuses; smsscene::Make()
    // turns the null into a version error.
    if (interfaceVersion != smsscene::kInterfaceVersion)
        return nullptr;
    auto *view = new QQuickWidget(parent);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The models are set before setSource(), because the QML looks these names up as it loads.
    view->rootContext()->setContextProperty(QStringLiteral("ConversationModel"), conversations);
    view->rootContext()->setContextProperty(QStringLiteral("MessagesModel"), messages);
    view->setSource(QUrl(QStringLiteral("qrc:/sms_qml/SMSWindow.qml")));
    return view;
}
