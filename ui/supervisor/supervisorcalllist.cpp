/*
 * Builds the frame that the call list pages share and passes its events on to each page's
 * overrides. The constructor makes the list, the bottom panel and the menu, but the panel enters
 * the layout only in FinishPanel, so a page calls AddControl for its actions first and FinishPanel
 * once afterwards. This class configures and stops the timer but does not start it.
 */
#include "ui/supervisor/supervisorcalllist.h"

#include "ui/supervisor/supervisorlistform.h"

// Qt
#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The pure virtual functions cannot be called from here, because the derived page is not
// constructed yet.
SupervisorCallList::SupervisorCallList(const QString &objectName, const QString &labelName, int columns,
                                       bool evenColumns, QWidget *parent)
    : QWidget(parent)
    , m_evenColumns(evenColumns)
{
    setObjectName(objectName);
    // This also installs the page's vertical layout, which FinishPanel needs when it calls
    // layout().
    m_tree = supervisorlist::MakePageList(this, QStringLiteral("tree"), columns);
    const supervisorlist::BottomPanel panel = supervisorlist::MakeBottomPanel(this, labelName);
    m_panel = panel.panel;
    m_row = panel.row;
    m_countLabel = panel.countLabel;
    m_menu = new QMenu(this);

    m_tree->clear();
    m_timer.stop();
    m_timer.setInterval(1000);
    // The connection goes through the virtual function, so each tick runs the page's own OnTimer.
    connect(&m_timer, &QTimer::timeout, this, &SupervisorCallList::OnTimer);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
            &SupervisorCallList::OnCustomContextMenuRequested);
}

SupervisorCallList::~SupervisorCallList() = default;

SupervisorCallList::Control SupervisorCallList::AddControl(const QString &buttonName, const QString &icon,
                                                           std::function<void()> handler)
{
    Control control;
    control.button = supervisorlist::MakeActionButton(m_panel, buttonName);
    // The entry starts without text, like the button, until SetControlText fills both.
    control.action = m_menu->addAction(QIcon(icon), QString());
    connect(control.action, &QAction::triggered, this, handler);
    connect(control.button, &QPushButton::clicked, this, handler);
    // The button is only remembered here; FinishPanel places the buttons in the order they were
    // added.
    m_buttons.append(control.button);
    return control;
}

void SupervisorCallList::FinishPanel()
{
    m_btnClose = supervisorlist::MakeCloseButton(m_panel);
    for (QPushButton *button : qAsConst(m_buttons))
        m_row->addWidget(button);
    m_row->addWidget(m_btnClose);
    layout()->addWidget(m_panel);
}

void SupervisorCallList::SetControlText(const Control &control, const QString &text)
{
    control.button->setText(text);
    control.action->setText(text);
}

void SupervisorCallList::SetControlEnabled(const Control &control, bool enabled)
{
    control.button->setEnabled(enabled);
    control.action->setEnabled(enabled);
}

void SupervisorCallList::clearList()
{
    m_tree->clear();
    m_timer.stop();
    // This must follow the clearing, so that the page counts an empty list.
    updateCallsLabel();
}

bool SupervisorCallList::DisplayNotification()
{
    return supervisorlist::DisplayCallNotification(m_tree);
}

void SupervisorCallList::updateHeaderStyle(const QString &styleSheet)
{
    m_tree->header()->setStyleSheet(styleSheet);
}

void SupervisorCallList::OnCustomContextMenuRequested(const QPoint &pos)
{
    // Rights are applied before exec, which blocks until the menu closes.
    Q_UNUSED(pos)
    ApplyPermissions();
    // exec needs screen coordinates, while the signal's position is relative to the list.
    m_menu->exec(QCursor::pos());
}

void SupervisorCallList::resizeList()
{
    supervisorlist::EvenColumnWidths(m_tree);
}

void SupervisorCallList::resizeEvent(QResizeEvent *event)
{
    // The zero timeout below runs resizeList from the event loop after this event is handled, and
    // is dropped if the page is destroyed first.
    QWidget::resizeEvent(event);
    if (m_evenColumns)
        QTimer::singleShot(0, this, &SupervisorCallList::resizeList);
}

void SupervisorCallList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}
