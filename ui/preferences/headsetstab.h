#pragma once

// Qt
#include <QTabWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

/// The headset integrations (`tabIntegrations`, on the Audio devices tab):
/// one tab each for Plantronics, Jabra and Sennheiser with an enable box and
/// what the integration reports about the headset. Ticking or unticking a
/// box stores its key and starts or stops the integration at once,
/// whatever the dialog's outcome; only the Sennheiser port waits for OK.
class HeadsetsTab final : public QTabWidget
{
    Q_OBJECT

public:
    explicit HeadsetsTab(QWidget *parent = nullptr);
    ~HeadsetsTab() override;

    /// Writes "sennheiser_ws_port"; a changed port restarts the Sennheiser connection.
    void SaveSennheiserPort();

    /// Where the Sennheiser note's link leads: the maker's software for headsets on computers.
    static const char kSennheiserSoftwarePage[];

public slots:
    void OnPlantronicsToggled(bool checked);
    void OnPlantronicsHSAvailable();
    void OnJabraToggled(bool checked);
    void OnJabraHSAvailable();
    void OnSennheiserToggled(bool checked);
    void OnSennheiserStateChanged(const QString &state);
    void OnSennheiserHeadsetConnected(const QString &name, const QString &type);
    /// Stops and starts the Sennheiser connection (on the stored port).
    void OnSennheiserReconnect();

private:
    QCheckBox *m_plantronics = nullptr;
    QGroupBox *m_plantronicsGroup = nullptr;
    QLabel *m_plantronicsName = nullptr;
    QLabel *m_plantronicsProduct = nullptr;
    QLabel *m_plantronicsManufacturer = nullptr;
    QCheckBox *m_jabra = nullptr;
    QGroupBox *m_jabraGroup = nullptr;
    QLabel *m_jabraName = nullptr;
    QLabel *m_jabraVersion = nullptr;
    QLabel *m_jabraCapabilities = nullptr;
    QCheckBox *m_sennheiser = nullptr;
    QGroupBox *m_sennheiserGroup = nullptr;
    QLabel *m_sennheiserName = nullptr;
    QLabel *m_sennheiserType = nullptr;
    QLabel *m_sennheiserState = nullptr;
    QLineEdit *m_sennheiserPort = nullptr;
};
