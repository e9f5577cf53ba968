#pragma once

// Qt
#include <QWizardPage>

class QLabel;

/// The profile wizard's first page: a greeting.
class WelcomePage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit WelcomePage(QWidget *parent = nullptr);
    ~WelcomePage() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QLabel *label_3 = nullptr;
    QLabel *lblNotes = nullptr;
};
