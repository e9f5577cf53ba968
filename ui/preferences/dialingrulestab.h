#pragma once

// Qt
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QTreeWidget;

/// The Phone page's Dialing rules tab: text replacements the dialler applies
/// to outbound numbers (each a text, matched as it is written, or a
/// regular expression when its box is ticked, and its replacement), and the
/// switch that formats US and UK numbers instead. Written at OK
/// ("dialing_rules_list", "auto_format_phone_numbers_2").
class DialingRulesTab final : public QWidget
{
    Q_OBJECT

public:
    explicit DialingRulesTab(QWidget *parent = nullptr);
    ~DialingRulesTab() override;

    /// Writes the rules from the rows, then the formatting switch.
    void Save();

    /// The stored form of the rows (text, replacement, regular expression):
    /// both parts trimmed, "REGEXP:" in front of an expression, rows whose
    /// text is then empty left out.
    static QStringList RuleEntries(const QTreeWidget *tree);

    QTreeWidget *tree() const { return m_tree; }

public slots:
    /// Add (a new row, edited at once) or Remove (the current row), by the sender.
    void OnButtonClicked();

private:
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QCheckBox *m_autoFormat = nullptr;
};
