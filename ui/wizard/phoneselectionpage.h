#pragma once

// Qt
#include <QWizardPage>

class QLabel;
class PhoneModeWidget;

/// The profile wizard's page that hosts the phone-mode editor, with the
/// default-device links shown.
class PhoneSelectionPage final : public QWizardPage
{
    Q_OBJECT

public:
    explicit PhoneSelectionPage(QWidget *parent = nullptr);
    ~PhoneSelectionPage() override;

    PhoneModeWidget *getPhonesWidget() const { return widgetPhones; }

    /// Loads the editor with a new profile's defaults.
    void initializePage() override;
    /// The editor's own checks; its message stays on the page.
    bool validatePage() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    PhoneModeWidget *widgetPhones = nullptr;
    QLabel *lblError = nullptr;
};
