/*
 * Shows the dialing rules as a flat, editable list of three columns and keeps each row as one
 * string in a stored string list. The constructor splits the stored strings into rows,
 * OnButtonClicked adds and removes rows in the widget alone, and Save has RuleEntries join them
 * again, so the settings stay untouched until then. Loading and saving share the separator, the
 * marker and the column order, which therefore have to change together.
 */
#include "ui/preferences/dialingrulestab.h"

#include "core/base/settings.h"
#include "ui/preferences/preferencecontrols.h"

// Qt
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Part of the stored format: changing either string would make rules already saved unreadable. A
// plain rule looks like "0044&&&+44", an expression like "REGEXP:^00&&&+".
const QString kSeparator = QStringLiteral("&&&");
const QString kRegExpMarker = QStringLiteral("REGEXP:");

// The row has no parent yet; the caller must add it to a tree, which then owns it. Setting a check
// state, even an unchecked one, is what makes the box appear in column 2.
QTreeWidgetItem *NewRuleRow(const QString &text, const QString &replacement, bool regularExpression)
{
    auto *row = new QTreeWidgetItem;
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    row->setCheckState(2, regularExpression ? Qt::Checked : Qt::Unchecked);
    row->setText(0, text);
    row->setText(1, replacement);
    return row;
}

} // namespace

DialingRulesTab::DialingRulesTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabDialingRules"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = preferences::NewLabel(this, "label_5",
                                        tr("Here you can set dialing rules for outbound calls. There can be multiple "
                                           "rules defined and you can use Regular expressions for the text that "
                                           "will be replaced."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeDialingRules"));
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({tr("Text to replace"), tr("Replacement text"), tr("Regular Expressions")});
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_tree->setDropIndicatorShown(false);
    m_tree->setIndentation(30);
    m_tree->setRootIsDecorated(false);
    layout->addWidget(m_tree);
    auto *buttons = new QHBoxLayout;
    m_add = preferences::NewButton(this, "btnAddDialRule", tr("Add"), ":/images2/plus_new.png");
    m_remove = preferences::NewButton(this, "btnRemoveDialRule", tr("Remove"), ":/images2/cancel-gray_new.png");
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto *caution = preferences::NewLabel(this, "label_45",
                                          tr("IMPORTANT: Use with caution below option as it may lead to outbound "
                                             "call probems in some countries."));
    caution->setWordWrap(true);
    caution->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(caution);
    m_autoFormat = preferences::NewCheckBox(this, "chkAutoFormatPhoneNumbers",
                                            tr("Detect and format USA and UK phone numbers for outbound calls"));
    layout->addWidget(m_autoFormat);

    // Loading.
    m_tree->setColumnWidth(1, 150);
    preferences::LoadFlag(m_autoFormat, "auto_format_phone_numbers_2", 0);
    const QStringList rules = GetSettingsValue(QStringLiteral("dialing_rules_list"), QStringList()).toStringList();
    for (const QString &rule : rules) {
        // Empty parts are kept so that a rule with no replacement survives: "9&&&" splits into "9"
        // and an empty text, which makes two parts. Without this it would give one part and be
        // skipped below.
        const QStringList parts = rule.split(kSeparator, Qt::KeepEmptyParts);
        // An entry of the prefix alone still gives a row (empty text, box ticked).
        if (parts.size() < 2 || parts.at(0).trimmed().isEmpty())
            continue;
        // For "REGEXP:^00&&&+" the row gets the text "^00", the replacement "+" and a ticked box.
        m_tree->addTopLevelItem(NewRuleRow(QString(parts.at(0)).remove(kRegExpMarker).trimmed(),
                                           parts.at(1).trimmed(), parts.at(0).contains(kRegExpMarker)));
    }
    connect(m_add, &QPushButton::clicked, this, &DialingRulesTab::OnButtonClicked);
    connect(m_remove, &QPushButton::clicked, this, &DialingRulesTab::OnButtonClicked);
    m_tree->setColumnWidth(0, 150);
}

DialingRulesTab::~DialingRulesTab() = default;

// Both buttons arrive here and are told apart by sender(), so a direct call, which has no sender,
// does nothing.
void DialingRulesTab::OnButtonClicked()
{
    if (sender() == m_add) {
        // The row must be in the tree before editItem can open an editor on it. If its text stays
        // empty and its box unticked, RuleEntries leaves it out.
        QTreeWidgetItem *row = NewRuleRow(QString(), QString(), false);
        m_tree->addTopLevelItem(row);
        m_tree->editItem(row, 0);
    } else if (sender() == m_remove) {
        // Rows have no children, so the row number of the current index is also its top-level
        // position. takeTopLevelItem gives up ownership, hence the delete.
        const QModelIndex current = m_tree->currentIndex();
        if (current.isValid())
            delete m_tree->takeTopLevelItem(current.row());
    }
}

QStringList DialingRulesTab::RuleEntries(const QTreeWidget *tree)
{
    QStringList entries;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = tree->topLevelItem(i);
        // The marker goes in before the test for emptiness, so an empty row with a ticked box is
        // still stored, as "REGEXP:&&&", while an empty unticked one is dropped.
        QString text = row->text(0).trimmed();
        if (row->checkState(2) == Qt::Checked)
            text.prepend(kRegExpMarker);
        if (!text.isEmpty())
            entries << text + kSeparator + row->text(1).trimmed();
    }
    return entries;
}

void DialingRulesTab::Save()
{
    SetSettingsValue(QStringLiteral("dialing_rules_list"), RuleEntries(m_tree));
    preferences::SaveFlag(m_autoFormat, "auto_format_phone_numbers_2");
}
