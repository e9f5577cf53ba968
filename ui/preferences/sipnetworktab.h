#pragma once

// Qt
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

/// The Phone page's Advanced tab: the softphone's registration interval,
/// local SIP port, keep-alives and QoS marking (global keys), and its
/// encryption (keys of the login profile, changeable only while logged in).
/// Written at OK; the softphone takes them at its next start.
class SipNetworkTab final : public QWidget
{
    Q_OBJECT

public:
    explicit SipNetworkTab(QWidget *parent = nullptr);
    ~SipNetworkTab() override;

    /// Writes "sip_local_port" and "sip_register_interval" as typed.
    void SaveSipPorts();
    /// Writes "sip_keep_alive", "sip_qos" and, while logged in, the encryption keys.
    void SaveSipNetwork();

public slots:
    /// The own choice of encryption only counts without the PBX's.
    void onServerSIPEncryptionServerChecked(bool checked);

private:
    QCheckBox *m_serverEncryption = nullptr;
    QCheckBox *m_encryption = nullptr;
    QLineEdit *m_registerInterval = nullptr;
    QLineEdit *m_localPort = nullptr;
    QCheckBox *m_keepAlives = nullptr;
    QCheckBox *m_qos = nullptr;
};
