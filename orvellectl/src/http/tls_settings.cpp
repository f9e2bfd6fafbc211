// Reading the CA bundle and the client identity, and handing them to OpenSSL.
#include "http/tls_settings.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

#include "http/system_roots.hpp"
#include "ov/core/file_io.hpp"

namespace ov::http {
namespace {

// The file's content; a failure names the file.
Result<std::string> read_file(const std::filesystem::path& path) {
  auto text = lib::read_file(path);
  if (!text) return fail(std::move(text.error()).context("reading " + path.string()));
  return text;
}

// The text of OpenSSL's oldest queued error, or `fallback`; the queue is emptied.
std::string openssl_error(const char* fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : fallback;
}

// A key file protected by a passphrase must fail, never ask for the passphrase on the terminal.
int no_passphrase(char*, int, int, void*) { return -1; }

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

Bio memory_bio(const std::string& text) {
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Every "CERTIFICATE" block of a PEM text; other blocks are skipped. Fails on a malformed block.
Result<std::vector<std::unique_ptr<X509, X509Free>>> pem_certificates(const std::string& text) {
  std::vector<std::unique_ptr<X509, X509Free>> certs;
  Bio bio = memory_bio(text);
  ERR_clear_error();
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
      const unsigned long code = ERR_peek_last_error();
      if (ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE) {
        ERR_clear_error();
        break;
      }
      return fail(Error::facility(openssl_error("malformed PEM block")));
    }
    const bool is_cert = std::strcmp(name, "CERTIFICATE") == 0;
    const unsigned char* p = data;
    X509* cert = is_cert ? d2i_X509(nullptr, &p, length) : nullptr;
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (is_cert) {
      if (cert == nullptr) return fail(Error::facility(openssl_error("invalid certificate")));
      certs.emplace_back(cert);
    }
  }
  return certs;
}

Result<void> read_identity(TlsSettings& tls, const std::filesystem::path& cert_path,
                           const std::filesystem::path& key_path) {
  auto cert_text = read_file(cert_path);
  if (!cert_text) return fail(std::move(cert_text.error()));
  auto key_text = read_file(key_path);
  if (!key_text) return fail(std::move(key_text.error()));
  const std::string pem = *cert_text + "\n" + *key_text;
  const char* context = "the client certificate and key";

  auto chain = pem_certificates(pem);
  if (!chain) return fail(std::move(chain.error()).context(context));
  if (chain->empty()) return fail(Error::facility("no certificate found").context(context));

  Bio bio = memory_bio(pem);
  ERR_clear_error();
  EVP_PKEY* key = nullptr;
  // The key is the first private-key block; PEM_read_bio_PrivateKey skips other blocks.
  key = PEM_read_bio_PrivateKey(bio.get(), nullptr, no_passphrase, nullptr);
  if (key == nullptr) {
    return fail(Error::facility(openssl_error("no private key found")).context(context));
  }
  tls.client_key.reset(key);
  if (X509_check_private_key(chain->front().get(), key) != 1) {
    ERR_clear_error();
    return fail(
        Error::facility("the private key does not belong to the certificate").context(context));
  }
  tls.client_chain = std::move(*chain);
  return {};
}

}  // namespace

Result<std::shared_ptr<const TlsSettings>> with_identity(const TlsSettings& trust,
                                                         const std::filesystem::path& certificate,
                                                         const std::filesystem::path& key) {
  auto tls = std::make_shared<TlsSettings>();
  for (const auto& root : trust.extra_roots) {
    X509_up_ref(root.get());
    tls->extra_roots.emplace_back(root.get());
  }
  TRY(read_identity(*tls, certificate, key));
  return std::shared_ptr<const TlsSettings>(std::move(tls));
}

bool TlsSettings::apply(SSL_CTX* ctx) const {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  // Our libcurl is built without a CA path of its own: the system's roots come from here.
  system_roots().add_to(store);
  for (const auto& root : extra_roots) X509_STORE_add_cert(store, root.get());
  ERR_clear_error();  // a root the system store already holds is no failure
  if (client_chain.empty()) return true;
  if (SSL_CTX_use_certificate(ctx, client_chain.front().get()) != 1) return false;
  for (std::size_t i = 1; i < client_chain.size(); ++i) {
    if (SSL_CTX_add1_chain_cert(ctx, client_chain[i].get()) != 1) return false;
  }
  return SSL_CTX_use_PrivateKey(ctx, client_key.get()) == 1;
}

Result<std::shared_ptr<const TlsSettings>> tls_client_builder(
    const std::optional<std::filesystem::path>& ca_cert,
    const std::optional<std::filesystem::path>& certificate,
    const std::optional<std::filesystem::path>& key) {
  auto tls = std::make_shared<TlsSettings>();
  if (ca_cert) {
    auto text = read_file(*ca_cert);
    if (!text) return fail(std::move(text.error()));
    const std::string context = ca_cert->string() + " holds no PEM certificate";
    auto roots = pem_certificates(*text);
    if (!roots) return fail(std::move(roots.error()).context(context));
    if (roots->empty()) return fail_plain(context);
    tls->extra_roots = std::move(*roots);
  }
  if (certificate && key) {
    if (auto read = read_identity(*tls, *certificate, *key); !read) {
      return fail(std::move(read.error()));
    }
  } else if (certificate || key) {
    return fail_plain("a client certificate needs both the certificate and the key");
  }
  return std::shared_ptr<const TlsSettings>(std::move(tls));
}

}  // namespace ov::http
