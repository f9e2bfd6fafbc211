#pragma once
// The parsed trust and identity of one HTTP client (OpenSSL objects, owned).

#include <openssl/ssl.h>

#include <memory>
#include <vector>

#include "ov/app/http_transport.hpp"

namespace ov::http {

struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct TlsSettings {
  std::vector<std::unique_ptr<X509, X509Free>> extra_roots;   // trusted beside the system's
  std::vector<std::unique_ptr<X509, X509Free>> client_chain;  // leaf first; empty: no identity
  std::unique_ptr<EVP_PKEY, KeyFree> client_key;

  // Adds the system's roots and the extra roots to the context's store and sets the identity.
  bool apply(SSL_CTX* ctx) const;
};

// The trust of `trust` (its extra roots, as read once) with the client identity read from the
// certificate and key files.
Result<std::shared_ptr<const TlsSettings>> with_identity(const TlsSettings& trust,
                                                         const std::filesystem::path& certificate,
                                                         const std::filesystem::path& key);

}  // namespace ov::http
