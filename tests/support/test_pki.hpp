#pragma once
// Certificates made at test time: a CA, a server certificate for localhost and 127.0.0.1 and
// a client certificate, all signed by that CA, in PEM form.

#include <filesystem>
#include <string>

namespace ov::testing {

struct TestPki {
  std::string ca_cert;  // the CA's certificate
  std::string ca_key;
  std::string server_cert;  // for "localhost" and 127.0.0.1, signed by the CA
  std::string server_key;
  std::string client_cert;  // for "orvelle-agent-test", signed by the CA
  std::string client_key;
  std::string other_ca_cert;  // a CA that signed nothing here: trusting it trusts no server

  // Makes a fresh set (EC P-256 keys; a few milliseconds).
  static TestPki generate();
};

// The files of a TestPki written into a directory, by name.
struct PkiFiles {
  std::filesystem::path ca_cert, server_cert, server_key, client_cert, client_key, other_ca_cert;
};

PkiFiles write_pki(const TestPki& pki, const std::filesystem::path& dir);

}  // namespace ov::testing
