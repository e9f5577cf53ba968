#pragma once

// Qt
#include <QHash>
#include <QWidget>

class Queue;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The supervisor's "Queues" page: one row per watched queue, one column per
/// shown statistic, each cell in its threshold colour while the value crosses
/// the threshold. Every rebuild and every row refresh is passed on to the
/// wallboard.
class QueuesView final : public QWidget
{
    Q_OBJECT

public:
    explicit QueuesView(QWidget *parent = nullptr);
    ~QueuesView() override;

    void updateQueues();
    void updateQueue(Queue *queue);
    void setFieldValue(QTreeWidgetItem *row, const QString &key, int value, const QString &text);
    void ClearQueues();
    void UpdateLabels();
    void updateHeaderStyle(const QString &styleSheet);

    /// The statistic keys in the order in which rows and boxes are refreshed.
    static const QStringList &RefreshOrder();
    /// A queue's value of the statistic (0 for an unknown key).
    static int FieldValue(const Queue *queue, const QString &key);

    /// Connects the page to the call-centre manager (start-up calls it once it exists).
    void ConnectSignals();

    QTreeWidget *tree() const { return m_tree; }
    QLabel *countLabel() const { return m_lblQueues; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

public slots:
    void resizeList();

private:
    QTreeWidget *m_tree = nullptr;
    QLabel *m_lblQueues = nullptr;
    QPushButton *m_btnClose = nullptr;
    QHash<QString, int> m_columns;
    QHash<QString, QTreeWidgetItem *> m_rows;
    bool m_resort = true;
};

extern QueuesView *g_pQueuesView;
