#pragma once

// Qt
#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;

/// Finds a call-centre agent or static member by a part of the name or the
/// number and opens the agent's card.
class SearchAgentsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SearchAgentsDialog(QWidget *parent = nullptr);
    ~SearchAgentsDialog() override;

    void accept() override;

    QLineEdit *searchField() const { return txtSearch; }
    QListWidget *list() const { return listWidget; }
    QPushButton *okButton() const { return btnOK; }

public slots:
    void search(const QString &query);
    void onReturnPressed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QLineEdit *txtSearch = nullptr;
    QListWidget *listWidget = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnOK = nullptr;
};
