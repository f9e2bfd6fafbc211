/*
 * Checks which trust roots read_system_roots picks from a set of candidate places. SetUp lays out
 * certificate files, bundles and folders in a scratch directory, and each case asks whether the
 * roots found verify the test server's certificate. A table of cases drives one loop: each case
 * gives the places, the expected trust and whether the result should report that nothing was
 * found. In that last case the reported list must hold every place, in the order default file,
 * bundles, folders.
 */
#include "http/system_roots.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "test_pki.hpp"

namespace ov::http {
namespace {

namespace fs = std::filesystem;

// Whether a store holding these roots verifies the server certificate of `pki`, as a handshake
// would.
bool trusts_server(const SystemRoots& roots, const testing::TestPki& pki) {
  BIO* bio = BIO_new_mem_buf(pki.server_cert.data(), static_cast<int>(pki.server_cert.size()));
  // The certificate is parsed from its PEM text in memory, and the BIO is no longer needed after
  // that; if parsing fails, server is null and the check below yields false.
  std::unique_ptr<X509, X509Free> server(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // No untrusted intermediates are given (the last init argument is null), so verification
  // succeeds only when the added roots complete the chain themselves.
  roots.add_to(store);
  // The short-circuit order matters: init runs only with a parsed certificate, and verify runs
  // only after a successful init.
  const bool verified = server != nullptr &&
                        X509_STORE_CTX_init(ctx, store, server.get(), nullptr) == 1 &&
                        X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return verified;
}

class SystemRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ca.pem holds the CA that signed the server, and other.pem holds a CA that did not;
    // key-only.pem and empty.pem hold no certificate at all.
    dir_.write("ca.pem", pki_.ca_cert);
    dir_.write("other.pem", pki_.other_ca_cert);
    dir_.write("key-only.pem", pki_.ca_key);
    dir_.write("empty.pem", "");
    // The same CA appears under its hashed name in hashed/ and under a plain name in unhashed/,
    // and only the hashed copy is found by a folder lookup.
    dir_.write("hashed/" + testing::hashed_name(pki_.ca_cert), pki_.ca_cert);
    dir_.write("unhashed/ca.pem", pki_.ca_cert);
    fs::create_directories(dir_.root / "no-certificates");
    // The path other-link.pem differs in text but resolves to other.pem, which is the default file
    // in the fourth case.
    fs::create_symlink(dir_.root / "other.pem", dir_.root / "other-link.pem");
  }
  std::string at(const std::string& rel) const { return (dir_.root / rel).string(); }

  testing::TestPki pki_ = testing::TestPki::generate();
  testing::ScratchDir dir_{"system-roots"};
};

TEST_F(SystemRootsTest, WhatIsFoundAndTrusted) {
  struct Case {
    const char* what;
    RootPlaces places;
    bool trusted;
    bool none_found;  // told as such, with every place looked at
  };
  // The leading RootPlaces flag is set only in the two cases described as the environment's, and
  // the environment's folder string "missing:hashed" names two folders at once.
  const Case cases[] = {
      {"the default file", {false, at("ca.pem"), {}, {}}, true, false},
      {"bundles without a certificate are passed over",
       {false, at("missing.pem"), {at("key-only.pem"), at("empty.pem"), at("ca.pem")}, {}},
       true,
       false},
      {"only the first bundle holding a certificate is read",
       {false, at("missing.pem"), {at("other.pem"), at("ca.pem")}, {}},
       false,
       false},
      {"a bundle that is the default file ends the search",
       {false, at("other.pem"), {at("other-link.pem"), at("ca.pem")}, {}},
       false,
       false},
      {"a folder of hashed certificates",
       {false, at("missing.pem"), {}, {at("no-certificates"), at("hashed")}},
       true,
       false},
      {"folders without hashed certificates",
       {false,
        at("missing.pem"),
        {at("empty.pem")},
        {at("unhashed"), at("no-certificates"), at("missing")}},
       false,
       true},
      {"the environment's folders, a list taken as given",
       {true, at("missing.pem"), {}, {at("missing") + ":" + at("hashed")}},
       true,
       false},
      {"the environment's choice, which finds nothing",
       {true, at("missing.pem"), {}, {at("no-certificates")}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SystemRoots roots = read_system_roots(c.places);
    EXPECT_EQ(trusts_server(roots, pki_), c.trusted);
    // For the sixth case the expected list is missing.pem, empty.pem, unhashed, no-certificates,
    // missing.
    if (c.none_found) {
      std::vector<std::string> places{c.places.default_file};
      places.insert(places.end(), c.places.bundles.begin(), c.places.bundles.end());
      places.insert(places.end(), c.places.folders.begin(), c.places.folders.end());
      EXPECT_EQ(roots.none_found, places);
    } else {
      // The last case trusts nothing, yet none_found stays empty because the environment made the
      // choice.
      EXPECT_EQ(roots.none_found, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace ov::http
