#pragma once
// Certificates made at test time: a CA, a server certificate for localhost, 127.0.0.1 and
// `looked_up_server_name`, and a client certificate, all signed by that CA, in PEM form.

#include <filesystem>
#include <string>

namespace ov::testing {

// A name of the server for tests that have the system's resolver look it up (libcurl answers
// "localhost" itself): a name of the reserved .test domain, which no real resolver gives.
inline constexpr const char* looked_up_server_name = "orvelle.test";

struct TestPki {
  std::string ca_cert;  // the CA's certificate
  std::string ca_key;
  std::string server_cert;  // for "localhost", 127.0.0.1 and the looked-up name, signed by the CA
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

// The name of a PEM certificate in a folder of hashed certificates, as OpenSSL's `rehash` gives
// it and its hashed-folder lookup opens it: the subject's hash in eight hex digits, then ".0".
std::string hashed_name(const std::string& cert_pem);

}  // namespace ov::testing
