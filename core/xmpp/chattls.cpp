#include "core/xmpp/chattls.h"

// OpenSSL
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// POSIX
#include <sys/stat.h>

// std
#include <ctime>

namespace {

constexpr int kChunk = 16384;

/// Seconds since 1970 (UTC) of a certificate time; 0 when unreadable.
int UnixTime(const ASN1_TIME *time)
{
    struct tm parts = {};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return 0;
    return int(timegm(&parts));
}

std::string NameText(X509_NAME *name)
{
    if (!name)
        return std::string();
    char buffer[512] = {};
    const int length = X509_NAME_get_text_by_NID(name, NID_commonName, buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

/// gloox's certificate status bits for an OpenSSL verification result.
int StatusOf(long result)
{
    switch (result) {
    case X509_V_OK:
        return gloox::CertOk;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return gloox::CertInvalid | gloox::CertExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return gloox::CertInvalid | gloox::CertNotActive;
    case X509_V_ERR_HOSTNAME_MISMATCH:
        return gloox::CertInvalid | gloox::CertWrongPeer;
    case X509_V_ERR_CERT_REVOKED:
        return gloox::CertInvalid | gloox::CertRevoked;
    case X509_V_ERR_INVALID_CA:
        return gloox::CertInvalid | gloox::CertSignerNotCa;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return gloox::CertInvalid | gloox::CertSignerUnknown;
    default:
        return gloox::CertInvalid;
    }
}

std::string ErrorQueueText()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256] = {};
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text;
}

} // namespace

ChatTls::ChatTls(gloox::TLSHandler *handler, const std::string &server)
    : gloox::TLSBase(handler, server)
{
}

ChatTls::~ChatTls()
{
    cleanup();
}

bool ChatTls::init(const std::string &, const std::string &, const gloox::StringList &cacerts)
{
    if (!cacerts.empty())
        m_cacerts = cacerts;
    m_valid = true;
    return true;
}

void ChatTls::setCACerts(const gloox::StringList &cacerts)
{
    m_cacerts = cacerts;
}

void ChatTls::setClientCert(const std::string &clientKey, const std::string &clientCerts)
{
    // The chat server knows the account by its password; no client certificate is offered.
    m_clientKey = clientKey;
    m_clientCerts = clientCerts;
}

bool ChatTls::Start()
{
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context)
        return false;
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    // A folder of hashed authorities is looked up per issuer; a file is read whole.
    for (const std::string &location : m_cacerts) {
        struct stat info = {};
        const bool folder = ::stat(location.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        SSL_CTX_load_verify_locations(m_context, folder ? nullptr : location.c_str(), folder ? location.c_str() : nullptr);
    }
    // The chain must verify and name the server, or the handshake fails.
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
    m_ssl = SSL_new(m_context);
    m_incoming = BIO_new(BIO_s_mem());
    m_outgoing = BIO_new(BIO_s_mem());
    if (!m_ssl || !m_incoming || !m_outgoing) {
        BIO_free(m_incoming);
        BIO_free(m_outgoing);
        m_incoming = m_outgoing = nullptr;
        return false;
    }
    SSL_set_bio(m_ssl, m_incoming, m_outgoing);
    SSL_set_connect_state(m_ssl);
    SSL_set_tlsext_host_name(m_ssl, m_server.c_str());
    SSL_set1_host(m_ssl, m_server.c_str());
    return true;
}

void ChatTls::cleanup()
{
    // Also called by gloox from within the report of a failed handshake:
    // afterwards the object holds nothing of the old session.
    if (m_ssl)
        SSL_free(m_ssl); // with both memory BIOs
    m_ssl = nullptr;
    m_incoming = m_outgoing = nullptr;
    if (m_context)
        SSL_CTX_free(m_context);
    m_context = nullptr;
    m_secure = false;
    ERR_clear_error();
}

void ChatTls::Flush()
{
    char buffer[kChunk];
    while (m_outgoing && m_handler) {
        const int read = BIO_read(m_outgoing, buffer, sizeof buffer);
        if (read <= 0)
            break;
        m_handler->handleEncryptedData(this, std::string(buffer, size_t(read)));
    }
}

void ChatTls::FillCertInfo()
{
    m_certInfo = gloox::CertInfo();
    m_certInfo.status = gloox::CertInvalid;
    m_certInfo.chain = false;
    m_certInfo.date_from = m_certInfo.date_to = 0;
    if (!m_ssl)
        return;
    if (X509 *peer = SSL_get1_peer_certificate(m_ssl)) {
        const long result = SSL_get_verify_result(m_ssl);
        m_certInfo.status = StatusOf(result);
        m_certInfo.chain = result == X509_V_OK;
        m_certInfo.issuer = NameText(X509_get_issuer_name(peer));
        m_certInfo.server = NameText(X509_get_subject_name(peer));
        m_certInfo.date_from = UnixTime(X509_get0_notBefore(peer));
        m_certInfo.date_to = UnixTime(X509_get0_notAfter(peer));
        X509_free(peer);
    }
    m_certInfo.protocol = SSL_get_version(m_ssl);
    if (const char *cipher = SSL_get_cipher_name(m_ssl))
        m_certInfo.cipher = cipher;
    m_certInfo.compression = "NULL";
}

void ChatTls::Fail(const std::string &reason)
{
    Flush(); // the alert, when OpenSSL made one
    FillCertInfo();
    const long verify = m_ssl ? SSL_get_verify_result(m_ssl) : X509_V_OK;
    std::string text = reason;
    if (verify != X509_V_OK)
        text += std::string(" (certificate: ") + X509_verify_cert_error_string(verify) + ")";
    if (m_failureLog)
        m_failureLog(text);
    gloox::CertInfo info = m_certInfo;
    cleanup();
    // gloox disconnects from within; nothing of this session is used after it.
    if (m_handler)
        m_handler->handleHandshakeResult(this, false, info);
}

bool ChatTls::handshake()
{
    if (!m_handler)
        return false;
    if (!m_ssl && !Start()) {
        Fail("TLS could not be set up: " + ErrorQueueText());
        return false;
    }
    const int result = SSL_do_handshake(m_ssl);
    if (result != 1) {
        const int error = SSL_get_error(m_ssl, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            Flush();
            return true;
        }
        Fail("TLS handshake failed: " + ErrorQueueText());
        return false;
    }
    Flush();
    m_secure = true;
    FillCertInfo();
    gloox::CertInfo info = m_certInfo;
    m_handler->handleHandshakeResult(this, true, info);
    // Data that came with the end of the handshake, if the session still runs.
    if (m_ssl && m_secure)
        DeliverDecrypted();
    return true;
}

bool ChatTls::DeliverDecrypted()
{
    char buffer[kChunk];
    while (m_ssl && m_secure) {
        const int read = SSL_read(m_ssl, buffer, sizeof buffer);
        if (read > 0) {
            if (m_handler)
                m_handler->handleDecryptedData(this, std::string(buffer, size_t(read)));
            continue;
        }
        const int error = SSL_get_error(m_ssl, read);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            Flush(); // post-handshake messages may want an answer
            return true;
        }
        if (error == SSL_ERROR_ZERO_RETURN) {
            // The server closed TLS; the end of the stream follows on the socket.
            return false;
        }
        Fail("TLS failed: " + ErrorQueueText());
        return false;
    }
    return false;
}

int ChatTls::decrypt(const std::string &data)
{
    // gloox begins every session with handshake(); bytes outside one (after
    // a failure, which gloox answers by disconnecting) are dropped.
    if (!m_ssl)
        return int(data.size());
    if (BIO_write(m_incoming, data.data(), int(data.size())) != int(data.size())) {
        Fail("TLS input not taken");
        return int(data.size());
    }
    if (!m_secure)
        handshake();
    else
        DeliverDecrypted();
    return int(data.size());
}

bool ChatTls::encrypt(const std::string &data)
{
    if (!m_ssl || !m_secure)
        return false;
    size_t sent = 0;
    while (sent < data.size()) {
        const int written = SSL_write(m_ssl, data.data() + sent, int(data.size() - sent));
        if (written <= 0) {
            Fail("TLS failed while sending: " + ErrorQueueText());
            return false;
        }
        sent += size_t(written);
    }
    Flush();
    return true;
}
