#include "core/base/msgbox.h"

#include "core/base/globals.h"

// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>

namespace {
QString titleOr(const QString &title)
{
    return title.isEmpty() ? QString::fromLatin1(tavelo::kDisplayName) : title;
}

/// A box without a parent opens over the window the user works in (the
/// active one), not in the middle of the screen; it stays a window of its
/// own, so that window may go away while the box is open. With a parent Qt
/// centres it on that.
void PlaceOverActiveWindow(QMessageBox &box)
{
    if (box.parentWidget())
        return;
    const QWidget *active = QApplication::activeWindow();
    if (!active || !active->isVisible())
        return;
    box.adjustSize();
    const QRect frame = active->frameGeometry();
    QRect placed(QPoint(), box.size());
    placed.moveCenter(frame.center());
    // Within the screen of that window.
    if (const QScreen *screen = active->screen()) {
        const QRect area = screen->availableGeometry();
        placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width())));
        placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height())));
    }
    box.move(placed.topLeft());
}

/// The box as QMessageBox's own static functions make it, placed as above.
QMessageBox::StandardButton Show(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    PlaceOverActiveWindow(box);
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
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    QList<QAbstractButton *> buttons;
    for (const QString &label : actionButtons)
        buttons.append(static_cast<QAbstractButton *>(box.addButton(label, QMessageBox::ActionRole)));
    box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    PlaceOverActiveWindow(box);
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

bool ValidateQNProxyResponse(const QVariantMap &reply)
{
    bool ok = false;
    const int success = reply.value(QStringLiteral("success")).toInt(&ok);
    return ok && success == 1;
}

QString QNProxyErrorText(const QString &text, const QVariantMap &reply)
{
    QString detail;
    if (reply.value(QStringLiteral("error_code")).toInt() == 117)
        detail = QCoreApplication::translate("QNProxy", "Service provider does not support the requested feature.");
    else if (reply.contains(QStringLiteral("message")))
        detail = reply.value(QStringLiteral("message")).toString();
    if (detail.isEmpty())
        return text;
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
