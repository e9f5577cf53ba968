/*
 * Builds each modal box as a PlacedMessageBox on the stack, runs it and turns the pressed button
 * into a plain return value. The information, error, warning and question boxes share Show and
 * differ in icon, title and parent, while MsgBoxChoice assembles its own box for freely labelled
 * buttons. ValidateQNProxyResponse judges a proxy reply, and DisplayQNProxyError puts the text
 * made by QNProxyErrorText into a warning box. The login flag at the end is independent of the
 * boxes.
 */
#include "core/base/msgbox.h"

#include "core/base/globals.h"
#include "core/base/placedmessagebox.h"

// Qt
#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>

namespace {
QString titleOr(const QString &title)
{
    return title.isEmpty() ? QString::fromLatin1(tavelo::kDisplayName) : title;
}

/// The box as QMessageBox's own static functions make it; without a parent
/// it opens over the active window.
QMessageBox::StandardButton Show(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    PlacedMessageBox box(icon, title, text, buttons, parent);
    // NoButton means the caller has no preference; QMessageBox then picks the default button
    // itself.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // A result of -1 names no button, so it is reported as Cancel, even when the box was built
    // without a Cancel button.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}
} // namespace

QMessageBox::StandardButton MsgBoxInformation(const QString &text, QMessageBox::StandardButtons buttons,
                                              const QString &title, QWidget *parent,
                                              QMessageBox::StandardButton defaultButton)
{
    return Show(QMessageBox::Information, parent, titleOr(title), text, buttons, defaultButton);
}

QMessageBox::StandardButton MsgBoxError(const QString &text, QMessageBox::StandardButtons buttons,
                                        const QString &title, QWidget *parent,
                                        QMessageBox::StandardButton defaultButton)
{
    return Show(QMessageBox::Critical, parent, titleOr(title), text, buttons, defaultButton);
}

QMessageBox::StandardButton MsgBoxWarning(const QString &text, QMessageBox::StandardButtons buttons,
                                          const QString &title, QWidget *parent,
                                          QMessageBox::StandardButton defaultButton)
{
    return Show(QMessageBox::Warning, parent, titleOr(title), text, buttons, defaultButton);
}

QMessageBox::StandardButton MsgBoxQuestion(const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    return Show(QMessageBox::Question, nullptr, QString::fromLatin1(tavelo::kDisplayName), text, buttons,
                defaultButton);
}

int MsgBoxChoice(const QString &text, const QStringList &actionButtons, const QString &title)
{
    PlacedMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    QList<QAbstractButton *> buttons;
    for (const QString &label : actionButtons)
        buttons.append(static_cast<QAbstractButton *>(box.addButton(label, QMessageBox::ActionRole)));
    box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // Cancel was never appended to the list, so indexOf gives -1 for it; with the labels A and B,
    // pressing B gives 1.
    return int(buttons.indexOf(box.clickedButton()));
}

bool ValidateQNProxyResponse(const QVariantMap &reply)
{
    bool ok = false;
    // A missing or non-numeric "success" leaves ok false and counts as failure; the text "1" and a
    // boolean true pass like the number 1.
    const int success = reply.value(QStringLiteral("success")).toInt(&ok);
    return ok && success == 1;
}

QString QNProxyErrorText(const QString &text, const QVariantMap &reply)
{
    QString detail;
    // Code 117 takes precedence over the reply's own message. A missing "error_code" converts to 0
    // and so falls through to the message.
    if (reply.value(QStringLiteral("error_code")).toInt() == 117)
        detail = QCoreApplication::translate("QNProxy", "Service provider does not support the requested feature.");
    else if (reply.contains(QStringLiteral("message")))
        detail = reply.value(QStringLiteral("message")).toString();
    if (detail.isEmpty())
        return text;
    // Both values go into one arg() call, so a "%2" that happens to stand in the text is not
    // replaced by the detail.
    return QStringLiteral("%1 %2").arg(text, detail);
}

void DisplayQNProxyError(const QString &text, const QVariantMap &reply)
{
    MsgBoxWarning(QNProxyErrorText(text, reply), QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName));
}

namespace {
bool g_loggedIn = false;
} // namespace

bool IsLoggedIn()
{
    return g_loggedIn;
}

void SetLoggedIn(bool loggedIn)
{
    g_loggedIn = loggedIn;
}
