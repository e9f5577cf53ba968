#pragma once

// Qt
#include <QList>
#include <QWizardPage>

class QComboBox;
class QLabel;

/// The profile wizard's page that offers the roles the PBX granted the
/// account in the test login ("edition": the combo's current entry).
class EditionPage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit EditionPage(QWidget *parent = nullptr);
    ~EditionPage() override;

    /// Refills the role list from the granted roles, in the fixed order.
    void UpdateEditions(const QList<int> &granted);
    /// The role value of the current entry (0 when there is none).
    int GetEdition() const;
    int GetEditionsCount() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QLabel *label = nullptr;
    QComboBox *cboEdition = nullptr;
    QList<int> m_granted;
};
