// Finding the system's trusted roots and reading them with OpenSSL's own loaders.
#include "http/system_roots.hpp"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ov::http {
namespace {

namespace fs = std::filesystem;

// Where the common Linux distributions keep their bundle, in the order Go's crypto/x509 tries
// them: Debian and its derivatives, Gentoo and Arch; Fedora and RHEL 6; openSUSE; OpenELEC;
// RHEL 7 and later; Alpine.
constexpr const char* distribution_bundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};
constexpr const char* distribution_folders[] = {"/etc/ssl/certs", "/etc/pki/tls/certs"};

// A variable as OpenSSL reads it: not at all in a set-user-id program.
const char* openssl_variable(const char* name) { return ::secure_getenv(name); }

struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// The certificates OpenSSL reads from a PEM file; none where it cannot read one.
std::vector<std::unique_ptr<X509, X509Free>> read_bundle(const std::string& path) {
  std::vector<std::unique_ptr<X509, X509Free>> certs;
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (store && X509_STORE_load_file(store.get(), path.c_str()) == 1) {
    if (STACK_OF(X509)* all = X509_STORE_get1_all_certs(store.get())) {
      for (int i = 0; i < sk_X509_num(all); ++i) certs.emplace_back(sk_X509_value(all, i));
      sk_X509_free(all);  // its references are now the vector's
    }
  }
  ERR_clear_error();  // a missing or unreadable file is no failure of anything else
  return certs;
}

// The name X509_LOOKUP_hash_dir opens for a certificate: eight hex digits of the subject's hash,
// a dot and a number.
bool is_hashed_name(std::string_view name) {
  const auto all_of = [](std::string_view part, std::string_view chars) {
    return !part.empty() && part.find_first_not_of(chars) == std::string_view::npos;
  };
  return name.size() > 9 && name[8] == '.' && all_of(name.substr(0, 8), "0123456789abcdef") &&
         all_of(name.substr(9), "0123456789");
}

bool holds_hashed_file(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_hashed_name(it->path().filename().string())) return true;
  }
  return false;
}

// The file or folder itself, whatever links lead to it; empty where there is none.
std::string real_path(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

RootPlaces root_places() {
  const char* file = openssl_variable(X509_get_default_cert_file_env());
  const char* dir = openssl_variable(X509_get_default_cert_dir_env());
  RootPlaces places;
  places.from_environment = file != nullptr || dir != nullptr;
  places.default_file = file != nullptr ? file : X509_get_default_cert_file();
  places.folders.emplace_back(dir != nullptr ? dir : X509_get_default_cert_dir());
  if (places.from_environment) return places;
  places.bundles.assign(std::begin(distribution_bundles), std::end(distribution_bundles));
  places.folders.insert(places.folders.end(), std::begin(distribution_folders),
                        std::end(distribution_folders));
  return places;
}

SystemRoots read_system_roots(const RootPlaces& places) {
  SystemRoots roots;
  roots.certificates = read_bundle(places.default_file);
  if (places.from_environment) {
    roots.folders = places.folders;
    return roots;
  }
  // A bundle that is the default file by another name (as Debian links them) has been read
  // already, and it is the distribution's: the search ends there.
  std::vector<std::string> read;
  if (!roots.certificates.empty()) read.push_back(real_path(places.default_file));
  for (const std::string& bundle : places.bundles) {
    const std::string real = real_path(bundle);
    if (real.empty()) continue;
    if (contains(read, real)) break;
    auto certs = read_bundle(bundle);
    if (certs.empty()) continue;
    for (auto& cert : certs) roots.certificates.push_back(std::move(cert));
    break;
  }
  std::vector<std::string> taken;
  for (const std::string& folder : places.folders) {
    const std::string real = real_path(folder);
    if (real.empty() || contains(taken, real) || !holds_hashed_file(real)) continue;
    taken.push_back(real);
    roots.folders.push_back(folder);
  }
  if (roots.certificates.empty() && roots.folders.empty()) {
    std::vector<std::string> looked_at{places.default_file};
    looked_at.insert(looked_at.end(), places.bundles.begin(), places.bundles.end());
    looked_at.insert(looked_at.end(), places.folders.begin(), places.folders.end());
    roots.none_found = std::move(looked_at);
  }
  return roots;
}

void SystemRoots::add_to(X509_STORE* store) const {
  for (const auto& cert : certificates) X509_STORE_add_cert(store, cert.get());
  if (folders.empty()) return;
  if (X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir())) {
    for (const std::string& folder : folders) {
      X509_LOOKUP_add_dir(lookup, folder.c_str(), X509_FILETYPE_PEM);
    }
  }
}

const SystemRoots& system_roots() {
  static const SystemRoots roots = read_system_roots(root_places());
  return roots;
}

}  // namespace ov::http
