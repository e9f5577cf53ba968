#pragma once

// Qt
#include <QDialog>

class QDialogButtonBox;
class QTabWidget;
class QTreeWidget;

/// Reviews the people the user has blocked in chat and hidden from the
/// contacts lists; unchecking a row takes the person off that list on OK.
/// Built for each opening and destroyed after it.
class PrivacyDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit PrivacyDialog(QWidget *parent = nullptr);

public slots:
    /// Applies the check boxes: rewrites "privacy/hidden", sends the changed
    /// blocks to the chat server and refreshes the contacts lists.
    void OnAccept();

private:
    void Fill();

    QTabWidget *tabWidget = nullptr;
    QTreeWidget *treeBlocked = nullptr;
    QTreeWidget *treeHidden = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
