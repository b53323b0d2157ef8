// Certificates made at test time with OpenSSL: a test certificate authority,
// server certificates it signs, and self-signed ones, with the TLS server
// contexts that present them. P-256 keys keep generation fast.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <openssl/err.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "loopback_socket.h"

namespace loopback {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

// TLS through OpenSSL for the loopback servers.
class OpenSslSession : public TlsSession {
 public:
  explicit OpenSslSession(SSL* ssl) : FSsl(ssl) {}
  ~OpenSslSession() override {
    SSL_shutdown(FSsl);
    SSL_free(FSsl);
    ERR_clear_error();
  }
  int Read(char* buffer, int n) override { return SSL_read(FSsl, buffer, n); }
  int Write(const char* data, int n) override { return SSL_write(FSsl, data, n); }
  bool HasPending() override { return SSL_pending(FSsl) > 0; }

 private:
  SSL* FSsl;
};

class OpenSslAcceptor : public TlsAcceptor {
 public:
  explicit OpenSslAcceptor(SslCtxPtr ctx) : FCtx(std::move(ctx)) {}
  std::unique_ptr<TlsSession> Accept(int fd) override {
    SSL* ssl = SSL_new(FCtx.get());
    if (!ssl) return nullptr;
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ERR_clear_error();
      return nullptr;
    }
    return std::make_unique<OpenSslSession>(ssl);
  }

 private:
  SslCtxPtr FCtx;
};

struct Identity {
  KeyPtr key;
  CertPtr cert;
  CertPtr issuer;  // null when self-signed

  std::string CertPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert.get());
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
  }

  // The TLS side of a server that presents this certificate.
  std::unique_ptr<OpenSslAcceptor> Acceptor() const { return std::make_unique<OpenSslAcceptor>(ServerContext()); }

  // A server context that presents this certificate (and its issuer).
  SslCtxPtr ServerContext() const {
    SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx || SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1)
      throw std::runtime_error("server context");
    if (issuer) {
      X509_up_ref(issuer.get());
      SSL_CTX_add_extra_chain_cert(ctx.get(), issuer.get());
    }
    return ctx;
  }
};

inline KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("key generation");
  return key;
}

inline void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for cn with the given subjectAltName ("IP:127.0.0.1"),
// signed by signer (or self-signed when signer is null).
inline Identity MakeIdentity(const char* cn, const char* san, const Identity* signer, bool isCa) {
  static int serial = 1000;
  Identity id;
  id.key = NewKey();
  id.cert.reset(X509_new());
  X509* x = id.cert.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
  X509_set_pubkey(x, id.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Volantis tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* issuerCert = signer ? signer->cert.get() : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuerCert));
  AddExt(x, issuerCert, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExt(x, issuerCert, NID_key_usage, isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  AddExt(x, issuerCert, NID_subject_key_identifier, "hash");
  if (signer) AddExt(x, issuerCert, NID_authority_key_identifier, "keyid:always");
  if (!isCa) AddExt(x, issuerCert, NID_ext_key_usage, "serverAuth");
  if (san) AddExt(x, issuerCert, NID_subject_alt_name, san);
  if (X509_sign(x, signer ? signer->key.get() : id.key.get(), EVP_sha256()) == 0)
    throw std::runtime_error("signing");
  if (signer) {
    X509_up_ref(signer->cert.get());
    id.issuer.reset(signer->cert.get());
  }
  return id;
}

}  // namespace loopback
