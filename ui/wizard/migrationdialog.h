#pragma once

#include "core/qnproxy/qnclient.h"

// Qt
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

/// "Migration Assistant": turns a login profile of the previous version (a
/// PBX server, an extension and its password) into this version's e-mail
/// login. Over a short connection without login it asks the PBX for the
/// e-mail address and password of the old extension, and stores them with
/// the old profile's server, SIP proxy and phone choice as the single-account
/// login (the password in the keyring). Start-up runs it when the
/// single-account login has no e-mail yet and an old profile exists.
class MigrationDialog final : public QDialog
{
    Q_OBJECT

public:
    enum MIGRATION_STATUS { StatusReady = 0, StatusRunning = 1, StatusDone = 2, StatusFailed = 3 };

    explicit MigrationDialog(QWidget *parent = nullptr);
    ~MigrationDialog() override;

    /// True when at least one old profile is listed.
    bool isMigrationPossible() const;
    MIGRATION_STATUS Status() const { return m_status; }

public slots:
    void onStart();
    void connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                QString text, int code);
    void connectionFailed(QString text, int code);
    void dataReceived(QString line);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();
    void FillProfiles();
    void UpdateStatus(MIGRATION_STATUS status, const QString &text);
    void CloseConnection();
    void StoreMigratedAccount(const QVariantMap &answer);

    QLabel *label_2 = nullptr;
    QLabel *label = nullptr;
    QLabel *label_4 = nullptr;
    QComboBox *cboProfile = nullptr;
    QLabel *lblStatusImage = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnStart = nullptr;

    MIGRATION_STATUS m_status = StatusReady;
    QNClient *m_client = nullptr;
    /// The old profile the running migration is for.
    QString m_profile;
};
