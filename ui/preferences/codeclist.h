#pragma once

// Qt
#include <QStringList>
#include <QWidget>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// A list of codecs in order of preference with a check box per row (column
/// 0) and buttons that move the current row one place up or down; shared by
/// the audio and the video codec tabs. The last checked row cannot be
/// unchecked: a call with no codec at all cannot be set up, so the list says
/// so instead of leaving the user's choice unapplied.
class CodecList final : public QWidget
{
    Q_OBJECT

public:
    CodecList(QWidget *parent, const char *treeName, const char *upName, const char *downName);
    ~CodecList() override;

    QTreeWidget *tree() const { return m_tree; }
    /// Adds a row: checked or not, with `name` under the user-data role of
    /// column 0 and `text` in column 1.
    QTreeWidgetItem *AddRow(const QString &name, const QString &text, bool checked);
    /// The names of the checked rows, top to bottom.
    QStringList CheckedNames() const;

public slots:
    /// Up enabled on a current row below the first, Down on a current row above the last.
    void UpdateCodecButtons();
    /// Swaps the current row with the one above (Up) or below (Down).
    void OnCodecButtonClicked();
    void codecTreeItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);

private slots:
    void OnItemChanged(QTreeWidgetItem *item, int column);

private:
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
};
