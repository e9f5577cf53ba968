#pragma once

// Modal message boxes titled with the display name, and the judging and
// reporting of PBX proxy replies.

// Qt
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWidget;

QMessageBox::StandardButton MsgBoxInformation(const QString &text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              const QString &title = QString(), QWidget *parent = nullptr,
                                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton MsgBoxError(const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        const QString &title = QString(), QWidget *parent = nullptr,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton MsgBoxWarning(const QString &text,
                                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                          const QString &title = QString(), QWidget *parent = nullptr,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
/// Question box without parent, titled with the display name.
QMessageBox::StandardButton MsgBoxQuestion(const QString &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

/// A modal box with the action buttons (in order) and the standard Cancel;
/// the title is used as given (empty: no title). Returns the index of the
/// action button pressed, or -1 for Cancel and Escape.
int MsgBoxChoice(const QString &text, const QStringList &actionButtons, const QString &title = QString());

/// True when the reply's "success" converts to the integer 1.
bool ValidateQNProxyResponse(const QVariantMap &reply);
/// The text of the warning DisplayQNProxyError shows for a failed reply.
QString QNProxyErrorText(const QString &text, const QVariantMap &reply);
/// Warning box describing a failed reply.
void DisplayQNProxyError(const QString &text, const QVariantMap &reply);

/// Whether the main window shows the contacts page (false while it does not exist).
bool IsLoggedIn();
/// The main window reports its page here whenever it changes.
void SetLoggedIn(bool loggedIn);
