#include "ui/supervisor/messagesview.h"

// Qt
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

MessagesView *g_pMessagesView = nullptr;

MessagesView::MessagesView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MessagesView"));
    auto *layout = new QVBoxLayout(this);
    m_lblMessages = new QLabel(QStringLiteral("Total messages:"), this);
    m_lblMessages->setObjectName(QStringLiteral("lblMessages"));
    layout->addWidget(m_lblMessages);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setAlternatingRowColors(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setRootIsDecorated(false);
    m_tree->setColumnCount(4);
    layout->addWidget(m_tree);
    RetranslateUi();
    g_pMessagesView = this;
    m_tree->setColumnWidth(0, 250);
    m_tree->setColumnWidth(1, 350);
    m_tree->setColumnWidth(2, 150);
    UpdateMessagesLabel();
    resizeList();
}

MessagesView::~MessagesView()
{
    if (g_pMessagesView == this)
        g_pMessagesView = nullptr;
}

void MessagesView::RetranslateUi()
{
    m_tree->setHeaderLabels({QStringLiteral("From"), tr("To"), tr("Date/Time"), tr("Message")});
}

void MessagesView::UpdateMessagesLabel()
{
    m_lblMessages->setText(tr("<b>Messages: %1</b>").arg(m_tree->topLevelItemCount()));
}

void MessagesView::ClearList()
{
    m_tree->clear();
    UpdateMessagesLabel();
}

void MessagesView::resizeList()
{
    const int columns = m_tree->columnCount();
    m_tree->setColumnWidth(0, 150);
    if (columns <= 1)
        return;
    const int width = (m_tree->width() - 4 - m_tree->columnWidth(0)) / (columns - 1);
    for (int column = 1; column < columns; ++column)
        m_tree->setColumnWidth(column, width);
}

void MessagesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &MessagesView::resizeList);
}

void MessagesView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}
