/*
 * Combines a line edit and a list button, which starts hidden, with a completer that does the
 * matching and shows the popup. SetData hands the completer its entries, and the map form also
 * keeps the values for GetData. The completer, not this class, connects the button to OnClick, and
 * its selected signal is passed on unchanged.
 */
#include "ui/contacts/searchboxwidget.h"

#include "ui/contacts/searchbox.h"
#include "ui/contacts/searchboxcompleter.h"

// Qt
#include <QHBoxLayout>
#include <QPushButton>

SearchBoxWidget::SearchBoxWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(3);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new SearchBox(this);
    m_text->setObjectName(QStringLiteral("sbText"));
    m_text->setPlaceholderText(tr("Search"));
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tree rules are meant for the completer's popup, which copies this sheet when it is built
    // below.
    m_text->setStyleSheet(QStringLiteral("QLineEdit { padding-left: 5px; font-size: 13px; }\n"
                                         "QTreeWidget::item:selected { background: #1588C9; color: #FFFFFF; }\n"
                                         "QTreeWidget { border: none; }"));
    m_show = new QPushButton(this);
    m_show->setObjectName(QStringLiteral("btnShow"));
    m_show->setFlat(true);
    m_show->setCheckable(true);
    m_show->setFixedSize(20, 20);
    m_show->setIcon(QIcon(QStringLiteral(":/images/list.png")));
    m_show->setIconSize(QSize(16, 16));
    m_show->setToolTip(tr("Show list"));
    m_show->setChecked(false);
    m_show->hide();
    layout->addWidget(m_text);
    layout->addWidget(m_show);

    m_completer = new SearchBoxCompleter(this, m_text, m_show);
    connect(m_completer, &SearchBoxCompleter::selected, this, &SearchBoxWidget::selected);
}

SearchBoxWidget::~SearchBoxWidget() = default;

void SearchBoxWidget::SetData(const QStringList &list)
{
    m_completer->SetEntries(list);
}

void SearchBoxWidget::SetData(const QMap<QString, QVariant> &map)
{
    m_map = map;
    // QMap returns its keys sorted, so the completions appear in key order.
    m_completer->SetEntries(map.keys());
}

QVariant SearchBoxWidget::GetData() const
{
    // The lookup is case-sensitive, unlike the completion: "ann" offers "Ann" but has no value
    // until the field reads "Ann".
    return m_map.value(m_text->text());
}

QString SearchBoxWidget::GetText() const
{
    return m_text->text();
}

void SearchBoxWidget::SetText(const QString &text)
{
    // Does not count as typing, so no list opens.
    m_text->setText(text);
}

void SearchBoxWidget::Clear()
{
    m_text->clear();
}

void SearchBoxWidget::SetFocus()
{
    m_text->setFocus();
}

void SearchBoxWidget::SetUI(const QString &placeholder, const QString &tooltip)
{
    // An empty argument keeps the current text.
    if (!placeholder.isEmpty())
        m_text->setPlaceholderText(placeholder);
    if (!tooltip.isEmpty())
        m_show->setToolTip(tooltip);
}

void SearchBoxWidget::OnClick()
{
    // A checkable button toggles before it reports the click, so checked means that this click
    // asks for the list.
    if (m_show->isChecked())
        m_completer->autoSuggest();
}
