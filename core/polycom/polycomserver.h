#pragma once

#include "core/polycom/polycom.h"
#include "core/polycom/polycomcall.h"

// Qt
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

/// The Polycom desk-phone integration: a thread of its own that talks to the
/// phone over HTTP and reports the phone's calls and its connection state.
/// It moves itself to its own thread, so its slots run there and its signals
/// reach the GUI thread queued. The phone protocol is not spoken yet: the
/// integration stays "not connected" and reports no calls.
class PolycomServer : public QThread
{
    Q_OBJECT

public:
    /// Connection states.
    enum ConnectionState : int { Connected = 0, NotConnected = 1, Connecting = 2 };

    explicit PolycomServer(QObject *parent = nullptr);
    ~PolycomServer() override;

    /// The connection state (0 connected, 1 not connected, 2 connecting).
    virtual int GetConnectionState() const;
    bool IsConnected() const { return GetConnectionState() == Connected; }
    /// Copies of the phone's current calls, taken under the integration's lock.
    virtual QList<PolycomCall> GetPolycomCalls() const;

public slots:
    /// Starts connecting to the phone.
    virtual void Connect(const QString &ip, const QString &username, const QString &password);
    /// Dials the number on the phone.
    virtual void Call(const QString &number);
    /// Presses the phone's keys for the action on the call.
    virtual void ExecutePolycomAction(Polycom::PolycomAction action, const QString &callUid,
                                      const QString &transferTo, bool supervisedTransfer);
    /// Sends the digits as key presses.
    virtual void SendDTMF(const QString &digits);

signals:
    void connectionStarted();
    void authenticationSucceded(QString model);
    void connectionFailed(QString reason);
    void callsChanged();

protected:
    /// Guards the call list that GetPolycomCalls copies.
    mutable QMutex m_lock;
};
