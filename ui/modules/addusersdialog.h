#pragma once

// Qt
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The modal choice of people to add to a chat: a searchable check list of
/// the directory users who are online in chat, without the excluded
/// extensions and the own user, and a line naming those picked so far.
class AddUsersDialog final : public QDialog
{
    Q_OBJECT

public:
    AddUsersDialog(const QStringList &excluded, QWidget *parent = nullptr);
    ~AddUsersDialog() override;

    /// The checked extensions, in the order they were checked.
    QStringList getSelectedUsers() const { return m_selection; }
    /// Refreshes the selection line.
    void updateNames();

public slots:
    /// Rebuilds the list for the search text; the selection stays.
    void Search(QString text);
    void itemChanged(QTreeWidgetItem *item, int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    QStringList m_excluded;
    QStringList m_selection;
    QLineEdit *txtSearch = nullptr;
    QLabel *label = nullptr;
    QTreeWidget *tree = nullptr;
    QLabel *lblSelectedUsers = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnOK = nullptr;
};
