#pragma once

// Qt
#include <QWidget>

class QLabel;
class QTreeWidget;

/// The supervisor messages list with its count. Built with the console but
/// never shown; nothing adds rows to it.
class MessagesView final : public QWidget
{
    Q_OBJECT

public:
    explicit MessagesView(QWidget *parent = nullptr);
    ~MessagesView() override;

    void UpdateMessagesLabel();
    void ClearList();

    QTreeWidget *tree() const { return m_tree; }
    QLabel *countLabel() const { return m_lblMessages; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

public slots:
    void resizeList();

private:
    void RetranslateUi();

    QLabel *m_lblMessages = nullptr;
    QTreeWidget *m_tree = nullptr;
};

extern MessagesView *g_pMessagesView;
