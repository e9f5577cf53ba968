#pragma once

// Qt
#include <QWizardPage>

class QGridLayout;
class QLabel;

/// The profile wizard's last page: what Finish will store.
class SummaryPage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit SummaryPage(QWidget *parent = nullptr);
    ~SummaryPage() override;

    /// Fills the rows from the wizard's fields, each time the page is entered.
    void initializePage() override;

    /// The shown rows as "label value" pairs, in order.
    QList<QPair<QString, QString>> Rows() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    enum Row { RowProfile, RowEmail, RowPassword, RowServer, RowPhones, RowSipProxy, RowEdition, RowCount };

    void RetranslateUi();
    void SetRow(Row row, const QString &value, bool shown);

    QGridLayout *m_grid = nullptr;
    QLabel *m_labels[RowCount] = {};
    QLabel *m_values[RowCount] = {};
};
