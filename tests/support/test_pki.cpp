/*
 * Builds a throwaway PKI with OpenSSL: four fresh EC P-256 keys, a self-signed CA that signs a
 * server and a client certificate, and a second self-signed CA that signs nothing. generate turns
 * each key and certificate into PEM text, and write_pki stores those strings as files in one
 * directory. Keys and certificates sit in unique_ptrs with OpenSSL's own free functions, so they
 * are released on every path, including the runtime_error that check throws when a step fails.
 * hashed_name reads a PEM certificate back to give it the file name a hashed certificate folder
 * expects.
 */
#include "test_pki.hpp"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace ov::testing {
namespace {

// Deleters so that Key and Cert release their objects through OpenSSL's free calls rather than
// delete.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The context is given both issuer and subject because "hash" for a subject key identifier reads
// the subject's public key, while "keyid:always" for an authority key identifier reads the
// issuer's subject key identifier.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `cn`, signed by `issuer` (self-signed when null).
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial,
               bool ca, const char* san, const char* eku) {
  Cert cert(X509_new());
  // Version 2 is X.509 v3 in the zero-based encoding, the version that carries extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until seven days ahead, so a clock slightly behind still accepts the
  // certificate at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  // The public key has to be in place before add_ext, since the subject key identifier is hashed
  // from it.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("orvellectl tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  // A self-signed certificate is its own signer: its issuer name equals its subject name and it is
  // signed with its own key.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Only issued certificates name their CA's key; this needs the CA to carry a subject key
  // identifier, which every certificate here gets.
  if (issuer) add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert.get(), signer, NID_ext_key_usage, eku);
    // Only the server passes names; the client goes with its CN alone.
    if (san) add_ext(cert.get(), signer, NID_subject_alt_name, san);
  }
  // X509_sign returns the signature's length, so zero or less is a failure.
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
  return cert;
}

// BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the string
// before the BIO is freed.
std::string cert_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string key_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // With no cipher the key is written unencrypted, so a test can load it without a passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The stream's state after writing covers both a file that could not be opened and a write that
  // failed.
  check(static_cast<bool>(out), "writing a file");
}

}  // namespace

TestPki TestPki::generate() {
  const Key ca_key = new_key();
  const Cert ca =
      make_cert(ca_key.get(), "orvellectl test CA", nullptr, nullptr, 1, true, nullptr, nullptr);
  const Key server_key = new_key();
  // The built string is a temporary that lives to the end of this full expression, so its c_str
  // pointer stays valid through make_cert.
  const Cert server = make_cert(
      server_key.get(), "localhost", ca.get(), ca_key.get(), 2, false,
      ("DNS:localhost,DNS:" + std::string(looked_up_server_name) + ",IP:127.0.0.1").c_str(),
      "serverAuth");
  const Key client_key = new_key();
  const Cert client = make_cert(client_key.get(), "orvelle-agent-test", ca.get(), ca_key.get(), 3,
                                false, nullptr, "clientAuth");
  const Key other_key = new_key();
  const Cert other =
      make_cert(other_key.get(), "unrelated test CA", nullptr, nullptr, 4, true, nullptr, nullptr);

  TestPki pki;
  pki.ca_cert = cert_pem(ca.get());
  pki.ca_key = key_pem(ca_key.get());
  pki.server_cert = cert_pem(server.get());
  pki.server_key = key_pem(server_key.get());
  pki.client_cert = cert_pem(client.get());
  pki.client_key = key_pem(client_key.get());
  pki.other_ca_cert = cert_pem(other.get());
  return pki;
}

PkiFiles write_pki(const TestPki& pki, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // The braced paths follow PkiFiles' field order; an existing file of the same name is truncated
  // and rewritten.
  PkiFiles files{dir / "ca.pem",     dir / "server.pem", dir / "server.key",
                 dir / "client.pem", dir / "client.key", dir / "other-ca.pem"};
  write_file(files.ca_cert, pki.ca_cert);
  write_file(files.server_cert, pki.server_cert);
  write_file(files.server_key, pki.server_key);
  write_file(files.client_cert, pki.client_cert);
  write_file(files.client_key, pki.client_key);
  write_file(files.other_ca_cert, pki.other_ca_cert);
  return files;
}

std::string hashed_name(const std::string& cert_pem) {
  BIO* bio = BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()));
  const Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  check(cert != nullptr, "reading a PEM certificate");
  char name[16];
  // Sixteen bytes hold eight hex digits, ".0" and the terminator; a hash of 0xabc gives
  // "00000abc.0".
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert.get()));
  return name;
}

}  // namespace ov::testing
