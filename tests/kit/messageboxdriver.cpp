/*
 * Presses buttons in modal boxes from a 20 ms timer, which keeps ticking inside the nested event
 * loop of a box's exec() while the code that opened the box is blocked. The press methods only set
 * the button text, the queue and the once flag and start the timer; poll does the work on a later
 * tick. A process-wide list of drivers lets CanAnswer ask the armed ones, and a shared table of
 * claims keeps poll away from dialogs that a pending OnNextModal waits for.
 */
#include "tests/kit/messageboxdriver.h"

// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace testkit {

namespace {
QString plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

QAbstractButton *findButton(QWidget *dialog, const QString &text)
{
    // The search is recursive, so buttons nested in a button box are found too.
    const auto buttons = dialog->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (b->isVisible() && plain(b->text()).compare(plain(text), Qt::CaseInsensitive) == 0)
            return b;
    }
    return nullptr;
}

/// The drivers alive in the process.
QList<MessageBoxDriver *> &drivers()
{
    static QList<MessageBoxDriver *> list;
    return list;
}

QWidget *visibleDialog()
{
    // The active modal widget wins; the scan after it finds a message box that is shown without
    // being modal.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (w->isVisible() && qobject_cast<QMessageBox *>(w))
            return w;
    }
    return nullptr;
}
} // namespace

MessageBoxDriver::MessageBoxDriver(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxDriver::poll);
    drivers().append(this);
}

MessageBoxDriver::~MessageBoxDriver()
{
    // The list holds plain pointers, which CanAnswer dereferences, so a driver must leave it
    // before it dies.
    drivers().removeAll(this);
}

bool MessageBoxDriver::CanAnswer(QWidget *dialog)
{
    for (const MessageBoxDriver *driver : qAsConst(drivers())) {
        if (driver->m_timer.isActive() && findButton(dialog, driver->m_button))
            return true;
    }
    return false;
}

void MessageBoxDriver::pressAlways(const QString &buttonText)
{
    m_button = buttonText;
    m_queue.clear();
    m_once = false;
    m_timer.start();
}

void MessageBoxDriver::pressOnce(const QString &buttonText)
{
    m_button = buttonText;
    m_queue.clear();
    m_once = true;
    m_timer.start();
}

void MessageBoxDriver::pressInOrder(const QStringList &buttonTexts)
{
    m_queue = buttonTexts;
    if (m_queue.isEmpty())
        return;
    m_button = m_queue.takeFirst();
    m_once = true;
    m_timer.start();
}

void MessageBoxDriver::disarm()
{
    m_queue.clear();
    m_timer.stop();
}

void MessageBoxDriver::clear()
{
    m_texts.clear();
    m_titles.clear();
}

bool MessageBoxDriver::pressButton(const QString &buttonText)
{
    QWidget *dialog = visibleDialog();
    if (!dialog)
        return false;
    if (QAbstractButton *b = findButton(dialog, buttonText)) {
        b->click();
        return true;
    }
    return false;
}

QHash<const QObject *, std::function<bool(QWidget *)>> &PendingModalClaims()
{
    static QHash<const QObject *, std::function<bool(QWidget *)>> claims;
    return claims;
}

bool ClaimedByNextModal(QWidget *dialog)
{
    for (const auto &claim : qAsConst(PendingModalClaims())) {
        if (claim(dialog))
            return true;
    }
    return false;
}

void MessageBoxDriver::poll()
{
    QWidget *dialog = visibleDialog();
    if (!dialog || !dialog->isVisible() || ClaimedByNextModal(dialog))
        return;
    // A dialog without the button uses up nothing: the once flag and the queue stay as they are
    // for a later box.
    QAbstractButton *button = findButton(dialog, m_button);
    if (!button)
        return;
    // Other dialogs add an empty text, so texts and titles keep matching indexes.
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        m_texts << box->text();
    else
        m_texts << QString();
    m_titles << dialog->windowTitle();
    // All state is settled before the click, because the click runs the button's slots, which may
    // read the texts or arm the driver again. With "Yes", "No" in order, the first box leaves "No"
    // armed and the second stops the timer.
    if (m_once) {
        if (m_queue.isEmpty())
            m_timer.stop();
        else
            m_button = m_queue.takeFirst();
    }
    button->click();
}

} // namespace testkit
