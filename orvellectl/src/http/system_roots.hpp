#pragma once
// The operating system's trusted roots: where they are looked for, read once per process.
//
// Where SSL_CERT_FILE or SSL_CERT_DIR is set, they decide, as for every OpenSSL program: the file
// they name (or OpenSSL's default file) and the folders they name (or OpenSSL's default folder),
// and nothing else. Otherwise the roots are those of OpenSSL's default paths, which its build
// fixed (Debian's layout, for the OpenSSL linked in), and those where the common distributions
// keep them: the first bundle file of their list that holds a certificate, and each of their
// certificate folders that holds any.

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/tls_settings.hpp"

namespace ov::http {

// Where the roots are looked for.
struct RootPlaces {
  bool from_environment = false;     // SSL_CERT_FILE or SSL_CERT_DIR decides
  std::string default_file;          // read whenever it holds certificates
  std::vector<std::string> bundles;  // the first of them that holds a certificate is read
  // Folders of certificates under their hashed names (X509_LOOKUP_hash_dir). As the environment
  // names them (a list separated by ':') they are taken as given; otherwise each is taken where
  // it holds a file of such a name.
  std::vector<std::string> folders;
};

// The places of this process's environment.
RootPlaces root_places();

struct SystemRoots {
  std::vector<std::unique_ptr<X509, X509Free>> certificates;  // of the bundle files read
  std::vector<std::string> folders;                           // looked up during verification
  // Where neither variable is set and neither a certificate nor a folder was found: every place
  // looked at, in order.
  std::optional<std::vector<std::string>> none_found;

  // Trusts them in `store`, beside what it holds.
  void add_to(X509_STORE* store) const;
};

// The roots at these places, as they are now.
SystemRoots read_system_roots(const RootPlaces& places);

// The roots of this process: those of root_places(), read on first use.
const SystemRoots& system_roots();

}  // namespace ov::http
