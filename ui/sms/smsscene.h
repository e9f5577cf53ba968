#pragma once

// The SMS window's QML scene is a module of its own, libtavelo_smsscene,
// loaded when the window first opens: Qt Quick and the QML engine (four
// libraries and some ten thousand symbol relocations) are not loaded with
// the program at every start.

class QObject;
class QString;
class QWidget;

namespace smsscene {

/// The module's entry point: the scene (a QQuickWidget showing
/// "qrc:/sms_qml/SMSWindow.qml" over the two models), a child of parent;
/// null for another interface version.
using EntryPoint = QWidget *(*)(int interfaceVersion, QWidget *parent, QObject *conversations, QObject *messages);
constexpr const char *kEntryPoint = "tavelo_make_sms_scene";
constexpr int kInterfaceVersion = 1;

/// Loads the module (the first time) and makes the scene; null, with the
/// reason in errorText, when the module cannot be loaded.
QWidget *Make(QWidget *parent, QObject *conversations, QObject *messages, QString *errorText);

} // namespace smsscene
