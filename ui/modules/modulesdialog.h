#pragma once

// Qt
#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

/// "Organize module icons": the user chooses by drag and drop which module
/// icons the main window's module bar shows (at most six) and in which order;
/// the rest stay in the bar's menu. Phone always stays first. OK stores the
/// first six as "pref_modules" and rebuilds the bar; nothing changes before.
class ModulesDialog final : public QDialog
{
    Q_OBJECT

public:
    /// How many icons the bar shows.
    static constexpr int kPreferred = 6;
    /// The role of an item's module id.
    static constexpr int kIdRole = Qt::UserRole;

    explicit ModulesDialog(QWidget *parent = nullptr);
    ~ModulesDialog() override;

    /// Rebuilds the preferred list from the first six of the working order.
    void updatePrefModulesList();
    /// Rebuilds the other list: the working order without the preferred modules.
    void updateAllModulesList();

    /// The working order of module ids.
    QList<int> WorkingOrder() const { return m_order; }
    QListWidget *preferredList() const { return listModules; }
    QListWidget *otherList() const { return listAll; }

public slots:
    /// Fixes the working order after a drop changed a preferred item.
    void onModulesListChanged(QListWidgetItem *item);
    /// Back to the default order (nothing is stored).
    void onDefault();
    /// Stores the preferred modules and rebuilds the module bar.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void RetranslateUi();
    static QListWidgetItem *NewItem(int id);

    QList<int> m_order;

    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QListWidget *listModules = nullptr;
    QLabel *label_3 = nullptr;
    QListWidget *listAll = nullptr;
    QPushButton *BtnDefault = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnOK = nullptr;
};
