#pragma once

// Qt
#include <QString>
#include <QWizard>

class AccountDetailsPage;
class EditionPage;
class PhoneSelectionPage;

/// The modal wizard that collects a PBX account and stores it: at the first
/// start, and for a new login profile from the login page or the
/// preferences. Its pages: welcome (0), profile name (2, new profiles only),
/// account with its test login (3), role (4, when a role is to be chosen and
/// the PBX grants more than one), phones (5) and summary (6). Finish stores
/// the account (the password in the keyring), the role when none was chosen
/// before, the phone mode, and sends changed mobile numbers to the PBX over
/// the test login's session.
class ProfileWizard final : public QWizard
{
    Q_OBJECT

public:
    enum PageId { PageWelcome = 0, PageProfileName = 2, PageAccount = 3, PageEdition = 4, PagePhones = 5,
                  PageSummary = 6 };

    /// newProfile: into a new login profile ("profiles/<name>"), else into
    /// the single-account keys; firstRun: started by start-up.
    ProfileWizard(bool newProfile, QWidget *parent, bool firstRun);
    ~ProfileWizard() override;

    int nextId() const override;
    /// The "profileName" field as typed.
    QString GetProfileName() const;

    bool IsFirstRun() const { return m_firstRun; }
    bool IsNewProfile() const { return m_newProfile; }
    AccountDetailsPage *accountPage() const { return m_accountPage; }
    EditionPage *editionPage() const { return m_editionPage; }
    PhoneSelectionPage *phonePage() const { return m_phonePage; }

public slots:
    /// Stores what the wizard collected; runs when the wizard is accepted.
    void SaveConfiguration();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_newProfile;
    bool m_firstRun;
    AccountDetailsPage *m_accountPage = nullptr;
    EditionPage *m_editionPage = nullptr;
    PhoneSelectionPage *m_phonePage = nullptr;
};
