// The system's trusted roots as the built program finds them on the common Linux layouts. Each
// run has a mount namespace of its own in which OpenSSL's build-time folder (/usr/lib/ssl) is
// hidden and /etc holds one distribution's layout alone, with the platform's CA in its bundle.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform_process.hpp"
#include "scratch_files.hpp"
#include "test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::json_answer;

// Where OpenSSL's build (Debian's, linked into the program) keeps the roots.
constexpr const char* openssl_dir = "/usr/lib/ssl";

class SystemRootsProcess : public ov::testing::PlatformProcessTest {
 protected:
  void SetUp() override {
    PlatformProcessTest::SetUp();
    fs::create_directories(empty());
    platform_.on("GET", "/api/v1/hosts", json_answer(R"({"items":[{"name":"web-1"}]})"));
  }

  fs::path empty() const { return home_ / "empty"; }

  // The options of a run that sees `etc` as /etc and nothing in OpenSSL's folder.
  ProcessOptions seeing(const fs::path& etc, std::vector<std::string> args) const {
    ProcessOptions o = options(std::move(args));
    o.bound_files = {{etc.string(), "/etc"}};
    if (fs::exists(openssl_dir)) o.bound_files.emplace_back(empty().string(), openssl_dir);
    return o;
  }

  // Why the system's roots cannot be hidden from the program here; empty where they can.
  std::string cannot_hide_roots() const {
    if (::geteuid() != 0) return "hiding the system's roots takes a mount namespace: root only";
    ProcessOptions probe = seeing(empty(), {});
    probe.env.clear();
    const ProcessResult r = ov::test::run_process("/bin/true", probe);
    if (r.exit_code == 125) return "no mount namespace can be made here";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return "";
  }
};

TEST_F(SystemRootsProcess, TheSystemRootsAreFoundWhereTheDistributionKeepsThem) {
  if (const std::string why = cannot_hide_roots(); !why.empty()) GTEST_SKIP() << why;
  const std::string bundle = platform_.pki().other_ca_cert + platform_.pki().ca_cert;
  const fs::path other_ca = files_.other_ca_cert;
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below /etc, each holding the bundle with the platform's CA
    std::map<std::string, std::string> env;
    bool trusted;
    bool none_found;  // the failure says that no roots were found, and where they were looked for
  };
  const Case cases[] = {
      {"Fedora and RHEL", {"pki/tls/certs/ca-bundle.crt"}, {}, true, false},
      {"RHEL's extracted bundle",
       {"pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
       {},
       true,
       false},
      {"openSUSE", {"ssl/ca-bundle.pem"}, {}, true, false},
      {"/etc/ssl/cert.pem alone", {"ssl/cert.pem"}, {}, true, false},
      {"Debian's path alone", {"ssl/certs/ca-certificates.crt"}, {}, true, false},
      {"a folder of hashed certificates",
       {"ssl/certs/" + ov::testing::hashed_name(platform_.pki().ca_cert)},
       {},
       true,
       false},
      {"no bundle anywhere", {}, {}, false, true},
      {"SSL_CERT_FILE naming roots without the platform's CA",
       {"ssl/certs/ca-certificates.crt",
        "ssl/certs/" + ov::testing::hashed_name(platform_.pki().ca_cert)},
       {{"SSL_CERT_FILE", other_ca.string()}},
       false,
       false},
      {"SSL_CERT_DIR naming a folder without the platform's CA",
       {"ssl/certs/ca-certificates.crt"},
       {{"SSL_CERT_DIR", empty().string()}},
       false,
       false},
      {"SSL_CERT_FILE naming the platform's CA",
       {},
       {{"SSL_CERT_FILE", files_.ca_cert.string()}},
       true,
       false},
  };
  const std::string looked_in =
      "/usr/lib/ssl/cert.pem, /etc/ssl/certs/ca-certificates.crt, "
      "/etc/pki/tls/certs/ca-bundle.crt, /etc/ssl/ca-bundle.pem, /etc/pki/tls/cacert.pem, "
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem, /etc/ssl/cert.pem, /usr/lib/ssl/certs, "
      "/etc/ssl/certs, /etc/pki/tls/certs";
  const std::string none_found = ": no bundle of the system's trusted roots was found (looked in " +
                                 looked_in + "); SSL_CERT_FILE can name one\n";
  int n = 0;
  for (const Case& c : cases) {
    const fs::path etc = home_ / ("etc-" + std::to_string(n++));
    // An empty folder where Debian's would be, as a system without the roots' package has it.
    fs::create_directories(etc / "ssl/certs");
    for (const std::string& file : c.files) ov::testing::write_scratch_file(etc / file, bundle);
    // With a CA bundle of the program's own (another CA), which adds to the system's roots, and
    // without one.
    for (const bool own_bundle : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (own_bundle ? ", with a CA bundle" : ""));
      ProcessOptions o = seeing(etc, {"hosts"});
      o.env.insert(c.env.begin(), c.env.end());
      o.env.erase("ORVELLECTL_CA_CERT");
      if (own_bundle) o.env["ORVELLECTL_CA_CERT"] = other_ca.string();
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      if (c.trusted) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out,
                  "NAME   KIND  OWNER  LAST SEEN  LABELS\nweb-1  -     -      -          -\n");
        continue;
      }
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.starts_with("error: GET " + platform_.url() + "/api/v1/hosts?limit=1000: "))
          << r.err;
      EXPECT_NE(r.err.find("SSL certificate"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.ends_with(none_found), c.none_found) << r.err;
    }
  }

  // `login` tells it too, above its hint of a private CA.
  fs::create_directories(home_ / "etc-no-roots");
  ProcessOptions o = seeing(home_ / "etc-no-roots", {"login", "--server", platform_.url()});
  o.env["ORVELLECTL_CA_CERT"] = other_ca.string();
  o.input = std::string(token) + "\n";
  const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
  EXPECT_EQ(r.exit_code, 1);
  const std::string hint =
      "If the server uses a private CA, pass it with --ca-cert FILE (or ORVELLECTL_CA_CERT).\n";
  EXPECT_TRUE(r.err.starts_with("error: cannot reach " + platform_.url() + " over TLS: GET " +
                                platform_.url() + "/api/v1/me: "))
      << r.err;
  EXPECT_TRUE(r.err.ends_with(none_found.substr(0, none_found.size() - 1) + "\n" + hint)) << r.err;
}

}  // namespace
