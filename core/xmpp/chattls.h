#pragma once

// gloox
#include <gloox/tlsbase.h>

// std
#include <functional>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

/// The chat connection's TLS, on OpenSSL behind gloox's TLS interface: the
/// handshake is driven from the bytes gloox hands over, the server's
/// certificate chain must verify against the trusted authorities and name the
/// chat domain (a failed check fails the handshake), and a failed handshake is
/// reported once, after which nothing of the failed session is touched again
/// (gloox cleans up from within that report).
class ChatTls final : public gloox::TLSBase
{
public:
    /// server: the name the certificate must carry (the chat domain).
    ChatTls(gloox::TLSHandler *handler, const std::string &server);
    ~ChatTls() override;

    /// Where the reason of a failed handshake goes (the chat thread's log).
    void SetFailureLog(std::function<void(const std::string &)> log) { m_failureLog = std::move(log); }

    bool init(const std::string &clientKey = gloox::EmptyString, const std::string &clientCerts = gloox::EmptyString,
              const gloox::StringList &cacerts = gloox::StringList()) override;
    bool encrypt(const std::string &data) override;
    int decrypt(const std::string &data) override;
    void cleanup() override;
    bool handshake() override;
    void setCACerts(const gloox::StringList &cacerts) override;
    void setClientCert(const std::string &clientKey, const std::string &clientCerts) override;

private:
    bool Start();
    /// Hands what OpenSSL wrote to the network to gloox.
    void Flush();
    /// Passes decrypted data on; false when the session ended meanwhile.
    bool DeliverDecrypted();
    void FillCertInfo();
    /// Reports the failure; the session may be gone when this returns.
    void Fail(const std::string &reason);

    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    /// The peer's bytes in and ours out; the session owns both.
    BIO *m_incoming = nullptr;
    BIO *m_outgoing = nullptr;
    std::function<void(const std::string &)> m_failureLog;
};
