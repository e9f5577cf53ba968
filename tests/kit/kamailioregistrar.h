#pragma once

// Qt
#include <QString>

// std
#include <memory>

class QProcess;

namespace testkit {

/// Runs kamailio (tools/kamailio/run-kamailio.sh) as the SIP registrar and
/// proxy of a PBX company for one test program: loopback only, free ports for
/// UDP/TCP and for TLS (the PBX simulator's test certificates), digest
/// authentication with the company's SIP secrets (the PBX simulator's
/// built-in company unless a company file is given), record-routing.
class KamailioRegistrar final
{
public:
    KamailioRegistrar();
    ~KamailioRegistrar(); // stops kamailio and its workers

    KamailioRegistrar(const KamailioRegistrar &) = delete;
    KamailioRegistrar &operator=(const KamailioRegistrar &) = delete;

    /// Before Start: kamailio as the PBX's SIP server, reporting the calls it
    /// carries to the PBX simulator's report port (PbxSimulator::sipEventsPort)
    /// and taking its requests on the JSON-RPC UDP port.
    void SetPbx(int eventsPort, int rpcPort)
    {
        m_pbxEventsPort = eventsPort;
        m_rpcPort = rpcPort;
    }
    /// Starts kamailio and waits until it accepts connections; false on failure.
    bool Start(const QString &companyFile = QString());
    void Stop();
    /// Stops kamailio and starts it again on the same ports with the same
    /// company (its location records are lost, as in a real restart).
    bool Restart();
    bool IsRunning() const;

    /// The UDP (and TCP) port, and the TLS port, on 127.0.0.1.
    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }
    /// "127.0.0.1:<port>", the form the PBX hands over as the SIP proxy.
    QString proxy() const;
    /// The CA that signed kamailio's TLS certificate (name "localhost").
    QString caFile() const;
    /// kamailio's output so far (its request log lines "REQ <method> ...").
    QString Output() const;
    /// How many requests of the method kamailio has seen so far.
    int RequestCount(const QString &method) const;
    /// The status codes of the answers kamailio passed on to requests of
    /// the method (the answers of the far ends it relayed them to), in order.
    QList<int> ReplyStatuses(const QString &method) const;
    /// How many UDP sockets are bound to kamailio's UDP port (on loopback or
    /// every address): 1 while kamailio's is alone; another one that shares
    /// it takes the datagrams sent there.
    int UdpPortHolders() const;

    /// A loopback port on which nothing listens for UDP or TCP (free now),
    /// outside the range the system hands out to sockets bound to port 0.
    static int FreePort();

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_tlsPort = 0;
    int m_pbxEventsPort = 0;
    int m_rpcPort = 0;
    QString m_companyFile;
    /// Set while Restart() starts kamailio on its old ports.
    bool m_samePorts = false;
    mutable QString m_output;
};

} // namespace testkit
