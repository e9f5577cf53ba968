#pragma once

// Qt
#include <QWizardPage>

class QLabel;
class QLineEdit;

/// The profile wizard's page that names a new login profile ("profileName").
class ProfileNamePage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit ProfileNamePage(QWidget *parent = nullptr);
    ~ProfileNamePage() override;

    void initializePage() override;
    /// Refuses a name already in use, an empty name and one with "/" or "\".
    bool validatePage() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();
    void ShowError(const QString &text);

    QLabel *label_3 = nullptr;
    QLineEdit *txtProfile = nullptr;
    QLabel *lblError = nullptr;
};
