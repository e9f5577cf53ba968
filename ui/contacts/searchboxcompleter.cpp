/*
 * Ties a line edit, a toggle button and a popup list together. Typing starts a timer, whose
 * timeout filters the entries and fills and shows the popup. While the popup is open it receives
 * the keys and outside presses, and the event filter decides whether the list, the line edit or
 * the window below gets them. The button's click connection is cut while the list is open, and the
 * Hide event restores it along with the button state and the focus.
 */
#include "ui/contacts/searchboxcompleter.h"

#include "ui/contacts/searchboxwidget.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegExp>
#include <QTreeWidget>
#include <QWindow>

SearchBoxCompleter::SearchBoxCompleter(QWidget *widget, QLineEdit *edit, QPushButton *button)
    : QObject(widget)
    , m_widget(widget)
    , m_edit(edit)
    , m_button(button)
{
    // Created without a parent, so the destructor has to delete it.
    m_popup = new QTreeWidget;
    m_popup->setObjectName(QStringLiteral("completionPopup"));
    m_popup->setWindowFlags(Qt::Popup);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->setFocusProxy(widget);
    m_popup->setMouseTracking(true);
    m_popup->setColumnCount(1);
    m_popup->setUniformRowHeights(true);
    m_popup->setRootIsDecorated(false);
    m_popup->setEditTriggers(QTreeWidget::NoEditTriggers);
    m_popup->setSelectionBehavior(QTreeWidget::SelectRows);
    m_popup->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_popup->header()->hide();
    // The edit's style sheet also holds the rules for the tree, so it must be set before this
    // constructor runs.
    m_popup->setStyleSheet(edit->styleSheet());
    // A press outside the list is passed on by the filter below, and only there.
    m_popup->setAttribute(Qt::WA_NoMouseReplay);
    m_popup->installEventFilter(this);

    m_timer.setSingleShot(true);
    m_timer.setInterval(kSuggestDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &SearchBoxCompleter::autoSuggest);
    // textEdited reports typing but not setText(), so filling the field from code opens no list.
    // Each keystroke restarts the timer, and a quick burst leads to a single lookup.
    connect(m_edit, &QLineEdit::textEdited, &m_timer, QOverload<>::of(&QTimer::start));
    connect(m_popup, &QTreeWidget::itemClicked, this, &SearchBoxCompleter::OnSelected);
    ReconnectButton();
}

SearchBoxCompleter::~SearchBoxCompleter()
{
    // The widget's line edit and button are gone by now: an open popup's hide must not reach them.
    m_popup->removeEventFilter(this);
    delete m_popup;
}

QStringList SearchBoxCompleter::Matches(const QStringList &entries, const QString &text)
{
    // Empty text becomes ".*.*" and matches every entry, which is how the button shows the whole
    // list. "a.c" finds "abc", while a lone "(" makes the pattern invalid and yields no entries.
    const QRegExp pattern(QStringLiteral(".*") + text + QStringLiteral(".*"), Qt::CaseInsensitive,
                          QRegExp::RegExp);
    QStringList found;
    if (!pattern.isValid())
        return found;
    for (const QString &entry : entries) {
        if (pattern.indexIn(entry) >= 0)
            found << entry;
    }
    return found;
}

void SearchBoxCompleter::autoSuggest()
{
    showCompletion(Matches(m_entries, m_edit->text()));
}

// The check keeps at most one connection, so one click never runs OnClick twice even though
// OnSelected and the Hide event both call this. The cast is unchecked: m_widget must be a
// SearchBoxWidget.
void SearchBoxCompleter::ReconnectButton()
{
    if (!m_buttonConnection)
        m_buttonConnection = connect(m_button, &QPushButton::clicked, static_cast<SearchBoxWidget *>(m_widget),
                                     &SearchBoxWidget::OnClick);
}

void SearchBoxCompleter::showCompletion(const QStringList &entries)
{
    // Nothing to offer: the button is released and the popup is left as it is.
    if (entries.isEmpty()) {
        m_button->setChecked(false);
        return;
    }
    m_popup->setUpdatesEnabled(false);
    m_popup->clear();
    for (const QString &entry : entries) {
        auto *item = new QTreeWidgetItem(m_popup);
        item->setText(0, entry);
    }
    // The first row is made current so that Enter chooses it without any arrow key.
    m_popup->setCurrentItem(m_popup->topLevelItem(0));
    m_popup->resizeColumnToContents(0);
    m_popup->adjustSize();
    m_popup->setUpdatesEnabled(true);
    const int rowHeight = m_popup->sizeHintForRow(0);
    // The height covers up to seven rows plus 3 px: ten entries of 20 px give 20 * 7 + 3 = 143,
    // and the remaining rows are reached by scrolling. The row height can be asked for only once
    // rows exist.
    m_popup->resize(kPopupWidth, rowHeight * qMin(entries.size(), kVisibleRows) + 3);
    m_popup->move(m_edit->mapToGlobal(QPoint(0, m_edit->height())));
    m_popup->setFocus();
    // With the list open, a click on the button must not reach OnClick. Resetting the handle is
    // what lets ReconnectButton connect again later.
    QObject::disconnect(m_buttonConnection);
    m_buttonConnection = {};
    m_button->setChecked(true);
    m_popup->show();
}

// Stopping the timer keeps a pending lookup from reopening the list after the choice.
void SearchBoxCompleter::OnSelected()
{
    m_timer.stop();
    m_popup->hide();
    ReconnectButton();
    m_button->setChecked(false);
    m_edit->setFocus();
    const QTreeWidgetItem *item = m_popup->currentItem();
    if (!item)
        return;
    const QString text = item->text(0);
    // The field holds the chosen text before either signal goes out, so slots can already read it.
    // Without a current row the list just closes and no signal is sent.
    m_edit->setText(text);
    emit m_edit->returnPressed();
    emit selected(text);
}

void SearchBoxCompleter::PassOnPress(const QMouseEvent &press)
{
    const QPoint global = press.globalPos();
    // Hidden first, or widgetAt() could find the popup itself. The Hide event also moves the focus
    // to the edit before the press is delivered.
    m_popup->hide();
    // The window under the pointer takes it as its own press (its modal
    // state decides, and the release that follows goes to the same widget).
    QWidget *target = QApplication::widgetAt(global);
    QWindow *window = target ? target->window()->windowHandle() : nullptr;
    // No widget of this application lies under the pointer, or its window has no native handle:
    // the press only closes the list.
    if (!window)
        return;
    const QPointF local = window->mapFromGlobal(global);
    QMouseEvent replay(QEvent::MouseButtonPress, local, local, press.screenPos(), press.button(), press.buttons(),
                       press.modifiers(), press.source());
    QCoreApplication::sendEvent(window, &replay);
}

bool SearchBoxCompleter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_popup)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        // An open popup also receives presses made elsewhere, with positions outside its
        // rectangle. At a width of 400, x = 399 is inside and x = 400 is not.
        if (m_popup->rect().contains(press->pos()))
            return false;
        // Outside the list: the list closes and the press goes on to what it
        // was made on (a button's first click is not spent on closing the
        // list; X11 keeps such a press with the popup, other desktops pass it
        // on).
        PassOnPress(*press);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_popup->hide();
        return true;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The tree handles these itself and moves the current row, which OnSelected reads
            // later.
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnSelected();
            m_popup->hide();
            return true;
        case Qt::Key_Escape:
            m_popup->hide();
            return true;
        default:
            m_edit->setFocus();
            // Other keys are handed to the edit so that typing continues in the field. A text
            // change restarts the timer, and the list returns with new matches after 100 ms.
            m_edit->event(event);
            m_popup->hide();
            return false;
        }
    }
    // Choice, Escape and outside press all end up here, so the button and the focus are restored
    // in one place.
    case QEvent::Hide:
        m_button->setChecked(false);
        ReconnectButton();
        m_edit->setFocus();
        return false;
    default:
        return false;
    }
}
