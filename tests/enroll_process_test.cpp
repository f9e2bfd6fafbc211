// `agent enroll` run as the built program against the fake platform as the agent listener over
// HTTPS: the enrolment request, the files each kind writes (bytes and modes, whatever the umask),
// the kept enrolment of --reuse, the host installations under --root, and the failures that
// write nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "enroll_fixture.hpp"
#include "ov/core/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::enrol_token;
using ov::testing::json_answer;
using ov::testing::RecordedRequest;

std::string machine() {
  struct utsname uts{};
  ::uname(&uts);
  return uts.machine;
}

std::string read_text(const fs::path& p) { return ov::lib::read_file(p).value_or("(unreadable)"); }

unsigned mode_of(const fs::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Runs with this umask, restoring the old one after.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

class EnrollProcess : public ov::testing::EnrollFixture {};

const std::string telegraf_answer =
    R"({"token":"agent-credential","instance_id":"i-1","pending_approval":true,
        "env":"TELEGRAF_CONTROLLER_TOKEN=agent-credential\nORVELLE_INSTANCE_ID=i-1\n"})";

TEST_F(EnrollProcess, TelegrafEnvGoesToStandardOutputWithNothingElse) {
  platform_.on("POST", "/agent/v1/telegraf/enroll", json_answer(telegraf_answer));
  ProcessResult r = enroll({"telegraf"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "TELEGRAF_CONTROLLER_TOKEN=agent-credential\nORVELLE_INSTANCE_ID=i-1\n");
  EXPECT_EQ(r.err, "");
  const auto request = the_enrolment("telegraf");
  EXPECT_EQ(request.body, R"({"arch":")" + machine() +
                              R"(","hostname":"h1","os":"linux","tls_cert":null,"tls_key":null})");
  EXPECT_FALSE(request.client_certificate);
  expect_token_nowhere_else();
}

TEST_F(EnrollProcess, TelegrafWithIdentityWritesTheOutFileExactlyWhateverTheUmask) {
  platform_.on("POST", "/agent/v1/telegraf/enroll", json_answer(telegraf_answer));
  for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
    Umask umask(mask);
    ProcessResult r = enroll({"telegraf", "--cert", files_.client_cert.string(), "--key",
                              files_.client_key.string(), "--out", "etc/telegraf.env"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fs::path out = work() / "etc/telegraf.env";
    EXPECT_EQ(r.out, "enrolled h1 as i-1 (pending approval); wrote " + out.string() + "\n");
    EXPECT_EQ(read_text(out), "TELEGRAF_CONTROLLER_TOKEN=agent-credential\nORVELLE_INSTANCE_ID=i-1\n");
    EXPECT_EQ(mode_of(out), 0640u) << mask;
    const auto request = the_enrolment("telegraf");
    EXPECT_TRUE(request.client_certificate);
    const auto body = nlohmann::json::parse(request.body);
    EXPECT_EQ(body["tls_cert"], fs::canonical(files_.client_cert).string());
    EXPECT_EQ(body["tls_key"], fs::canonical(files_.client_key).string());
    // The transport presents the certificate, never the context's API token.
    EXPECT_EQ(request.header_values("authorization").size(), 1u);
  }
  expect_token_nowhere_else();
}

TEST_F(EnrollProcess, TelegrafPlistByExtensionIsOwnerOnly) {
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(R"({"token":"t&1","instance_id":"i-2","watch_interval":"5m"})"));
  Umask umask(0);
  ProcessResult r = enroll({"telegraf", "--out", "agent.PLIST", "--telegraf-bin", "/bin/tg"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string plist = read_text(work() / "agent.PLIST");
  EXPECT_NE(plist.find("    <string>/bin/tg</string>\n"), std::string::npos);
  EXPECT_NE(plist.find("<string>" + platform_.url() + "/agent/v1/telegraf/config</string>"),
            std::string::npos);
  EXPECT_NE(plist.find("    <string>5m</string>\n"), std::string::npos);
  EXPECT_NE(plist.find("<string>t&amp;1</string>"), std::string::npos);
  EXPECT_EQ(mode_of(work() / "agent.PLIST"), 0600u);
}

TEST_F(EnrollProcess, PlatformAgentJsonModePrintsTheWholeAnswer) {
  platform_.on("POST", "/agent/v1/orvelle-agent/enroll",
               json_answer(R"({"token":"cred","instance_id":"i-3"})"));
  ProcessResult r = enroll({"orvelle-agent", "--out", "agent.env"}, true);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"instance_id\": \"i-3\",\n  \"token\": \"cred\"\n}\n");
  EXPECT_EQ(read_text(work() / "agent.env"),
            "ORVELLE_SERVER_URL=" + platform_.url() +
                "\nORVELLE_AGENT_TOKEN=cred\nORVELLE_INSTANCE_ID=i-3\n");
  const auto request = the_enrolment("orvelle-agent");
  EXPECT_EQ(request.body, R"({"arch":")" + machine() +
                              R"(","hostname":"h1","os":"linux","version":"1.0.0-rc.8"})");
}

TEST_F(EnrollProcess, FailedEnrolmentsWriteNothing) {
  const std::string no_telegraf_token =
      "error: no token in the answer to POST /agent/v1/telegraf/enroll\n";
  const std::string no_agent_token =
      "error: no token in the answer to POST /agent/v1/orvelle-agent/enroll\n";
  const struct {
    Answer answer;
    int exit_code;
    std::string kind = "telegraf";
    std::string err = {};  // the whole of standard error, when the case fixes it
  } cases[] = {
      {json_answer(R"({"error":{"message":"token used up"}})", 403), 1},
      {json_answer(R"({"error":{"message":"bad host"}})", 422), 3},
      {Answer{200, {{"content-type", "application/json"}}, "not json"}, 1},
      // An answer without the agent's credential would enrol an agent that cannot log in.
      {json_answer(R"({"instance_id":"i-1","pending_approval":true})"), 1, "telegraf",
       no_telegraf_token},
      {json_answer(R"({"token":"","instance_id":"i-1","env":null})"), 1, "telegraf",
       no_telegraf_token},
      {json_answer(R"({"token":7,"instance_id":"i-1"})"), 1, "telegraf", no_telegraf_token},
      {json_answer(R"({"token":"","instance_id":"i-3"})"), 1, "orvelle-agent", no_agent_token},
      {json_answer(R"({"env":"ORVELLE_AGENT_TOKEN=x\n","instance_id":"i-3"})"), 1, "orvelle-agent",
       no_agent_token},
  };
  for (const auto& c : cases) {
    platform_.on("POST", "/agent/v1/" + c.kind + "/enroll", c.answer);
    // The folders an --out file needs are made before the request, and removed again.
    for (const std::string out : {"t.env", "new/sub/t.env", ""}) {
      std::vector<std::string> args = {c.kind};
      if (!out.empty()) args.insert(args.end(), {"--out", out});
      ProcessResult r = enroll(args);
      EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
      if (c.err.empty()) {
        EXPECT_NE(r.err, "");
      } else {
        EXPECT_EQ(r.err, c.err);
      }
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(work() / "t.env"));
      EXPECT_EQ(fs::directory_iterator(work()), fs::directory_iterator());
    }
  }
}

TEST_F(EnrollProcess, UsageErrorsComeBeforeAnyRequest) {
  ProcessResult r = enroll({"vector", "--format", "env", "--out", "v.toml"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--format and --telegraf-bin apply only to telegraf"), std::string::npos);

  write_text(work() / "agent.env", "ORVELLE_AGENT_TOKEN=x\n");
  r = enroll({"orvelle-agent", "--reuse", "--out", "agent.env"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--reuse supports telegraf, vector, logstash and alloy"),
            std::string::npos);

  auto o = options({"agent", "enroll", "telegraf", "--token", enrol_token});
  o.env.erase("ORVELLECTL_SERVER");
  r = ov::test::run_process(ORVELLECTL_BIN, o);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("no agent URL: give --agent-url or log in"), std::string::npos);
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(EnrollProcess, ReuseKeepsAnAcceptedCredentialAndReplacesARefusedOne) {
  platform_.on("POST", "/agent/v1/telegraf/enroll", json_answer(telegraf_answer));
  const fs::path out = work() / "t.env";

  // Nothing kept: enrol.
  ProcessResult r = enroll({"telegraf", "--reuse", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  the_enrolment("telegraf");

  for (const int status : {403, 404, 500}) {
    write_text(out, "TELEGRAF_CONTROLLER_TOKEN=kept\n");
    platform_.on("GET", "/agent/v1/telegraf/config", json_answer("{}", status));
    r = enroll({"telegraf", "--reuse", "--out", "t.env"}, true);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "h1 is still enrolled; kept " + out.string() + "\n");
    const auto requests = take_requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(request.target, "/agent/v1/telegraf/config");
      EXPECT_EQ(request.header("authorization"), "Bearer kept");
    }
    EXPECT_EQ(read_text(out), "TELEGRAF_CONTROLLER_TOKEN=kept\n");
  }

  // A web page in the listener's place says nothing of the credential: the check fails naming
  // its request, and the kept file stays as it is.
  write_text(out, "TELEGRAF_CONTROLLER_TOKEN=kept\n");
  platform_.on("GET", "/agent/v1/telegraf/config",
               ov::testing::Answer{200, {{"content-type", "text/html"}}, "<html>Sign in</html>"});
  r = enroll({"telegraf", "--reuse", "--out", "t.env"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: GET /agent/v1/telegraf/config: the answer (200, text/html) is a web "
                   "page: \"<html>Sign in</html>\"; " +
                       platform_.url() + " may be a web page rather than the API's address\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_text(out), "TELEGRAF_CONTROLLER_TOKEN=kept\n");
  EXPECT_EQ(take_requests().size(), 1u);

  platform_.on("GET", "/agent/v1/telegraf/config", json_answer("{}", 401));
  r = enroll({"telegraf", "--reuse", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_text(out), "TELEGRAF_CONTROLLER_TOKEN=agent-credential\nORVELLE_INSTANCE_ID=i-1\n");
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/agent/v1/telegraf/enroll");
}

// The check of a kept credential believes only the listener: a web page (a captive portal's
// 511, a proxy's 407, a sign-in proxy's 401, a filter's 403, a console's 200, a failed proxy's
// 500) or a redirect, whatever its status, never reached it, so the check fails naming its
// request, the kept file stays byte for byte, and no enrolment follows. An answer of the
// listener's own (JSON, text or an empty one) keeps its rule: 401 enrols, any other keeps.
TEST_F(EnrollProcess, AKeptCredentialIsJudgedByTheListenersAnswerAloneNeverByAPage) {
  platform_.on("POST", "/agent/v1/telegraf/enroll", json_answer(telegraf_answer));
  const fs::path out = work() / "t.env";
  const std::string kept = "TELEGRAF_CONTROLLER_TOKEN=kept\n# caf\xe9\n";
  const std::string page = "<html><title>Sign in</title>" + std::string(20000, 'x') + "</html>";
  const std::string head = "<html><title>Sign in</title>" + std::string(72, 'x') + "\u2026";
  enum Decision { failed, enrolled, still_enrolled };
  const struct Case {
    Answer answer;
    Decision decision;
    std::string told = {};  // after "the answer "; with the hint, for a failure
  } cases[] = {
      {{511, {{"content-type", "text/html"}}, page}, failed, "(511, text/html) is a web page"},
      {{407, {{"content-type", "text/html; charset=utf-8"}}, page},
       failed,
       "(407, text/html; charset=utf-8) is a web page"},
      {{401, {{"content-type", "text/html"}}, page}, failed, "(401, text/html) is a web page"},
      {{403, {{"content-type", "Text/HTML"}}, page}, failed, "(403, Text/HTML) is a web page"},
      {{404, {{"content-type", "text/html"}}, page}, failed, "(404, text/html) is a web page"},
      {{200, {{"content-type", "text/html"}}, page}, failed, "(200, text/html) is a web page"},
      {{500, {{"content-type", "text/html"}}, page}, failed, "(500, text/html) is a web page"},
      {{302, {{"location", "https://portal.example/login"}, {"content-type", "text/html"}}, page},
       failed,
       "(302, text/html) leads to \"https://portal.example/login\""},
      {{307, {{"location", "/login"}, {"content-type", "text/plain"}}, ""},
       failed,
       "(307, text/plain) leads to \"/login\""},
      {{301, {{"content-type", "text/plain"}}, ""},
       failed,
       "(301, text/plain) is a redirect without a location"},
      // The listener's own answers.
      {json_answer(R"({"title":"Unauthorized"})", 401), enrolled},
      {{401, {{"content-type", "text/plain"}}, "credential revoked"}, enrolled},
      {{401, {{"content-type", "text/html"}}, ""}, enrolled},
      {json_answer("{}", 200), still_enrolled},
      {json_answer(R"({"title":"Forbidden"})", 403), still_enrolled},
      {{407, {{"content-type", "text/plain"}}, "Proxy Authentication Required"}, still_enrolled},
      {{511, {}, "network authentication required"}, still_enrolled},
      {{500, {{"content-type", "text/html"}}, ""}, still_enrolled},
  };
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.answer.status) + " " + c.told;
    write_text(out, kept);
    platform_.on("GET", "/agent/v1/telegraf/config", c.answer);
    const ProcessResult r = enroll({"telegraf", "--reuse", "--out", "t.env"}, true);
    const auto requests = take_requests();
    ASSERT_FALSE(requests.empty()) << where;
    EXPECT_EQ(requests[0].target, "/agent/v1/telegraf/config") << where;
    EXPECT_EQ(requests[0].header("authorization"), "Bearer kept") << where;
    switch (c.decision) {
      case failed: {
        const std::string told =
            c.told.ends_with("web page") ? c.told + ": \"" + head + "\"" : c.told;
        const std::string hint = c.answer.status == 500
                                     ? " or a proxy in front of it failed"
                                     : " may be a web page rather than the API's address";
        EXPECT_EQ(r.exit_code, 1) << where;
        EXPECT_EQ(r.err, "error: GET /agent/v1/telegraf/config: the answer " + told + "; " +
                             platform_.url() + hint + "\n")
            << where;
        EXPECT_EQ(r.out, "") << where;
        EXPECT_EQ(requests.size(), 1u) << where;
        EXPECT_EQ(read_text(out), kept) << where;
        break;
      }
      case still_enrolled:
        EXPECT_EQ(r.exit_code, 0) << where << ": " << r.err;
        EXPECT_EQ(r.out, "h1 is still enrolled; kept " + out.string() + "\n") << where;
        EXPECT_EQ(requests.size(), 1u) << where;
        EXPECT_EQ(read_text(out), kept) << where;
        break;
      case enrolled:
        EXPECT_EQ(r.exit_code, 0) << where << ": " << r.err;
        ASSERT_EQ(requests.size(), 2u) << where;
        EXPECT_EQ(requests[1].target, "/agent/v1/telegraf/enroll") << where;
        EXPECT_EQ(read_text(out),
                  "TELEGRAF_CONTROLLER_TOKEN=agent-credential\nORVELLE_INSTANCE_ID=i-1\n")
            << where;
        break;
    }
  }
}

// --out is the user's path: a link there is followed, its target replaced and the link kept.
TEST_F(EnrollProcess, ALinkAtOutIsFollowedAndKept) {
  platform_.on("POST", "/agent/v1/orvelle-agent/enroll", json_answer(R"({"token":"c"})"));
  write_text(work() / "elsewhere", "old\n");
  fs::create_symlink(work() / "elsewhere", work() / "agent.env");
  ProcessResult r = enroll({"orvelle-agent", "--out", "agent.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(work() / "agent.env"));
  EXPECT_NE(read_text(work() / "elsewhere").find("ORVELLE_AGENT_TOKEN=c\n"), std::string::npos);
  EXPECT_EQ(mode_of(work() / "elsewhere"), 0640u);
}

const std::string vector_answer =
    R"({"bootstrap":"[sources.o]\nAuthorization = \"Bearer vec-cred\"\n","instance_id":"v-1"})";

// A file that `--out` replaces keeps its owner and group, so an agent that reads it as its own
// user (root:vector 0640) still can after "enrolled"; the mode is the one the command writes.
TEST_F(EnrollProcess, AFileReplacedByOutKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another group needs root";
  constexpr gid_t service_group = 5678;
  platform_.on("POST", "/agent/v1/vector/enroll", json_answer(vector_answer));
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(R"({"token":"t-cred","instance_id":"i-1"})"));
  platform_.on("POST", "/agent/v1/orvelle-agent/enroll",
               json_answer(R"({"token":"a-cred","instance_id":"i-2"})"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"vector", "--out", "bootstrap.toml"},
        std::vector<std::string>{"telegraf", "--out", "telegraf.env"},
        std::vector<std::string>{"orvelle-agent", "--out", "agent.env"}}) {
    const fs::path file = work() / args[2];
    fs::remove(file);
    ASSERT_EQ(enroll(args).exit_code, 0) << args[0];
    struct stat fresh {};
    ASSERT_EQ(::stat(file.c_str(), &fresh), 0);

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(::chown(file.c_str(), 0, service_group), 0);
    const ProcessResult r = enroll(args);
    ASSERT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << args[0];
    EXPECT_EQ(st.st_gid, service_group) << args[0];
    EXPECT_EQ(st.st_mode & 07777, fresh.st_mode & 07777) << args[0];
  }
}

TEST_F(EnrollProcess, VectorInstallsFiveFilesAndARerunKeepsOneManagedLine) {
  platform_.on("POST", "/agent/v1/vector/enroll", json_answer(vector_answer));
  write_text(root() / "etc/default/vector", "A=1\r\n  VECTOR_CONFIG=/old\nVECTOR_CONFIG=/x\nB=2");
  ::chmod((root() / "etc/default/vector").c_str(), 0644);
  write_text(root() / "etc/group", "root:x:0:\nvector:x:" + std::to_string(::getgid()) + ":\n");
  Umask umask(077);
  for (int run_number = 0; run_number < 2; ++run_number) {
    ProcessResult r = enroll({"vector", "--root", "root", "--cert", files_.client_cert.string(),
                              "--key", files_.client_key.string(), "--ca-cert", "ca.pem"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fs::path R = root();
    EXPECT_EQ(r.out, "enrolled h1 as v-1; wrote " + (R / "etc/vector/orvelle.toml").string() +
                         ", " + (R / "etc/vector/orvelle/cert.pem").string() + ", " +
                         (R / "etc/vector/orvelle/key.pem").string() + ", " +
                         (R / "etc/default/vector").string() + ", " +
                         (R / "etc/systemd/system/vector.service.d/orvelle.conf").string() +
                         "\nnext: systemctl daemon-reload && systemctl enable --now vector\n");
    EXPECT_EQ(r.err, "");
    const auto request = the_enrolment("vector");
    EXPECT_TRUE(request.client_certificate);
    EXPECT_EQ(nlohmann::json::parse(request.body)["ca_file"], (work() / "ca.pem").string());
  }
  // The user's lines keep their bytes, their line ends too.
  EXPECT_EQ(read_text(root() / "etc/default/vector"),
            "A=1\r\nB=2\nVECTOR_CONFIG=/etc/vector/orvelle.toml\n");
  EXPECT_EQ(mode_of(root() / "etc/default/vector"), 0644u);
  EXPECT_EQ(mode_of(root() / "etc/vector/orvelle.toml"), 0640u);
  EXPECT_EQ(read_text(root() / "etc/vector/orvelle/key.pem"), read_text(files_.client_key));
  EXPECT_EQ(mode_of(root() / "etc/vector/orvelle/key.pem"), 0640u);
  EXPECT_EQ(mode_of(root() / "etc/vector/orvelle"), 0750u);
  EXPECT_EQ(read_text(root() / "etc/systemd/system/vector.service.d/orvelle.conf"),
            "# Written by Orvelle enrollment (docs/agents/vector.md §2).\n[Unit]\n"
            "StartLimitIntervalSec=0\n\n[Service]\nExecStartPre=\nExecReload=\nRestartSec=10s\n"
            "StartLimitInterval=0\n");
  expect_token_nowhere_else();
}

TEST_F(EnrollProcess, VectorWithoutEnvFileWritesItPrivatelyAndAnIdentityInPlaceIsListed) {
  platform_.on("POST", "/agent/v1/vector/enroll", json_answer(vector_answer));
  // The certificate already lies where the installation puts it.
  const fs::path cert = root() / "etc/vector/orvelle/cert.pem";
  write_text(cert, read_text(files_.client_cert));
  ::chmod(cert.c_str(), 0444);
  Umask umask(0);
  ProcessResult r = enroll({"vector", "--root", "root", "--cert", "root/etc/vector/orvelle/cert.pem",
                            "--key", files_.client_key.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(cert.string() + ", "), std::string::npos);
  EXPECT_EQ(mode_of(cert), 0444u);
  EXPECT_EQ(read_text(root() / "etc/default/vector"), "VECTOR_CONFIG=/etc/vector/orvelle.toml\n");
  EXPECT_EQ(mode_of(root() / "etc/default/vector"), 0640u);
}

TEST_F(EnrollProcess, VectorOutWritesTheBootstrapOnly) {
  platform_.on("POST", "/agent/v1/vector/enroll", json_answer(vector_answer));
  ProcessResult r = enroll({"vector", "--out", "boot.toml"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "enrolled h1 as v-1; wrote " + (work() / "boot.toml").string() + "\n");
  EXPECT_EQ(read_text(work() / "boot.toml"), "[sources.o]\nAuthorization = \"Bearer vec-cred\"\n");
  EXPECT_FALSE(fs::exists(root()));

  // The kept bootstrap's credential is checked with its own token.
  platform_.on("GET", "/agent/v1/vector/config", json_answer("{}", 200));
  take_requests();
  r = enroll({"vector", "--reuse", "--out", "boot.toml"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "h1 is still enrolled; kept " + (work() / "boot.toml").string() + "\n");
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer vec-cred");
}

TEST_F(EnrollProcess, VectorAnswerWithoutBootstrapFails) {
  platform_.on("POST", "/agent/v1/vector/enroll", json_answer(R"({"bootstrap":5})"));
  ProcessResult r = enroll({"vector", "--root", "root"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("the enrollment response has no bootstrap"), std::string::npos);
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(EnrollProcess, AlloyInstallsTheBootstrapEnvironmentAndCapabilities) {
  platform_.on("POST", "/agent/v1/alloy/enroll",
               json_answer(R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1",
                               "flags":["--stability.level=public-preview","--x=a$b"]})"));
  write_text(root() / "etc/default/alloy",
             "## Alloy\nCONFIG_FILE=\"/etc/alloy/config.alloy\"\nCUSTOM_ARGS=\"\"\nRESTART_ON_UPGRADE=true\n");
  ProcessResult r = enroll({"alloy", "--root", "root", "--beyla"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\nnext: systemctl daemon-reload && systemctl restart alloy\n"),
            std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(the_enrolment("alloy").body)["beyla"], true);
  EXPECT_EQ(read_text(root() / "etc/alloy/orvelle.alloy"), "remotecfg {}\n");
  EXPECT_EQ(read_text(root() / "etc/default/alloy"),
            "## Alloy\nRESTART_ON_UPGRADE=true\nCONFIG_FILE=\"/etc/alloy/orvelle.alloy\"\n"
            "CUSTOM_ARGS=\"--stability.level=public-preview --x=a\\$b\"\n");
  const std::string drop_in = read_text(root() / "etc/systemd/system/alloy.service.d/orvelle.conf");
  EXPECT_NE(drop_in.find("AmbientCapabilities=CAP_BPF CAP_CHECKPOINT_RESTORE CAP_DAC_READ_SEARCH "
                         "CAP_NET_RAW CAP_PERFMON CAP_SYS_PTRACE\n"),
            std::string::npos);
}

unsigned group_of(const fs::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_gid;
}

TEST_F(EnrollProcess, EveryDirectoryMadeGetsItsModeWhateverTheUmask) {
  platform_.on("POST", "/agent/v1/vector/enroll", json_answer(vector_answer));
  // As root the service's group is another one, so whose each directory is shows too.
  const unsigned service_gid = ::geteuid() == 0 ? 65534u : static_cast<unsigned>(::getgid());
  write_text(root() / "etc/group", "root:x:0:\nvector:x:" + std::to_string(service_gid) + ":\n");
  Umask umask(0);
  ProcessResult r = enroll({"vector", "--root", "root", "--cert", files_.client_cert.string(),
                            "--key", files_.client_key.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // System directories the installation had to make: plain ones of their maker's.
  for (const char* dir : {"etc/default", "etc/systemd", "etc/systemd/system",
                          "etc/systemd/system/vector.service.d"}) {
    EXPECT_EQ(mode_of(root() / dir), 0755u) << dir;
    EXPECT_EQ(group_of(root() / dir), static_cast<unsigned>(::getegid())) << dir;
  }
  // The service's own directories, which hold its credentials: for its group to enter.
  for (const char* dir : {"etc/vector", "etc/vector/orvelle"}) {
    EXPECT_EQ(mode_of(root() / dir), 0750u) << dir;
    EXPECT_EQ(group_of(root() / dir), service_gid) << dir;
  }
  EXPECT_EQ(mode_of(root() / "etc/vector/orvelle/key.pem"), 0640u);
  EXPECT_EQ(group_of(root() / "etc/vector/orvelle/key.pem"), service_gid);
  EXPECT_EQ(mode_of(root() / "etc/systemd/system/vector.service.d/orvelle.conf"), 0644u);

  // Without the service's group the private directories stay owner-only; the others do not
  // change.
  fs::remove_all(root());
  platform_.on("POST", "/agent/v1/alloy/enroll",
               json_answer(R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1"})"));
  r = enroll({"alloy", "--root", "root"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(mode_of(root() / "etc/alloy"), 0700u);
  EXPECT_EQ(mode_of(root() / "etc/default"), 0755u);
  EXPECT_EQ(mode_of(root() / "etc/systemd/system/alloy.service.d"), 0755u);
}

TEST_F(EnrollProcess, AlloyOnARedHatRootWritesTheSysconfigFileItsUnitReads) {
  platform_.on("POST", "/agent/v1/alloy/enroll",
               json_answer(R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1",
                               "flags":["--stability.level=public-preview"]})"));
  // The RPM's file, with /etc/default present for other packages.
  write_text(root() / "etc/sysconfig/alloy",
             "CONFIG_FILE=\"/etc/alloy/config.alloy\"\nCUSTOM_ARGS=\"\"\nRESTART_ON_UPGRADE=true\n");
  ::chmod((root() / "etc/sysconfig/alloy").c_str(), 0644);
  fs::create_directories(root() / "etc/default");
  ProcessResult r = enroll({"alloy", "--root", "root"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fs::path R = root();
  EXPECT_EQ(r.out, "enrolled h1 as a-1; wrote " + (R / "etc/alloy/orvelle.alloy").string() + ", " +
                       (R / "etc/sysconfig/alloy").string() + ", " +
                       (R / "etc/systemd/system/alloy.service.d/orvelle.conf").string() +
                       "\nnext: systemctl daemon-reload && systemctl restart alloy\n");
  EXPECT_EQ(read_text(root() / "etc/sysconfig/alloy"),
            "RESTART_ON_UPGRADE=true\nCONFIG_FILE=\"/etc/alloy/orvelle.alloy\"\n"
            "CUSTOM_ARGS=\"--stability.level=public-preview\"\n");
  EXPECT_EQ(mode_of(root() / "etc/sysconfig/alloy"), 0644u);
  EXPECT_FALSE(fs::exists(root() / "etc/default/alloy"));

  // Both files present: the Debian form wins, as on a Debian host.
  write_text(root() / "etc/default/alloy", "CUSTOM_ARGS=\"\"\n");
  r = enroll({"alloy", "--root", "root"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_text(root() / "etc/default/alloy"),
            "CONFIG_FILE=\"/etc/alloy/orvelle.alloy\"\n"
            "CUSTOM_ARGS=\"--stability.level=public-preview\"\n");
}

TEST_F(EnrollProcess, AlloyFlagWithABlankIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* flags;
    const char* err;
  } cases[] = {
      {R"(["--a=1","--b=two words"])",
       "error: the answer's flags holds a blank (U+0020) at character 8 of item 2: systemd splits "
       "the value into arguments there, so it cannot be one argument of a service's command "
       "line\n"},
      {R"(["--a=1","--b=x\ny"])",
       "error: the answer's flags holds a control character (U+000A) at character 6 of item 2\n"},
  };
  for (const auto& c : cases) {
    platform_.on("POST", "/agent/v1/alloy/enroll",
                 json_answer(std::string(R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1",)"
                                         R"("flags":)") +
                             c.flags + "}"));
    ProcessResult r = enroll({"alloy", "--root", "root"});
    EXPECT_EQ(r.exit_code, 1) << c.flags;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(root())) << c.flags;
  }
}

const std::string logstash_answer =
    R"({"instance_id":"l-1","environment":"# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/agent/v1/logstash/ovl_a/pipeline.conf\n# END orvelle\n",
        "settings_block":"# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"})";

TEST_F(EnrollProcess, LogstashMergesItsSettingsAndPutsTheEnvironmentWhereTheUnitReadsIt) {
  platform_.on("POST", "/agent/v1/logstash/enroll", json_answer(logstash_answer));
  write_text(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
  fs::create_directories(root() / "etc/sysconfig");
  write_text(work() / "ca.pem", "ca bundle\n");
  ProcessResult r = enroll({"logstash", "--root", "root", "--ca-cert", "ca.pem"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fs::path R = root();
  EXPECT_EQ(r.out, "enrolled h1 as l-1; wrote " + (R / "etc/logstash/logstash.yml").string() +
                       ", " + (R / "etc/sysconfig/logstash").string() + ", " +
                       (R / "etc/logstash/orvelle/ca.pem").string() +
                       "\nnext: systemctl restart logstash (its pipelines.yml is no longer used); "
                       "the heartbeat trusts the CA once heartbeat.caFile = "
                       "\"/etc/logstash/orvelle/ca.pem\" is set in settings/logstash.toml\n");
  EXPECT_EQ(read_text(R / "etc/logstash/logstash.yml"),
            "pipeline.workers: 2\n\n# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n");
  EXPECT_EQ(read_text(R / "etc/logstash/orvelle/ca.pem"), "ca bundle\n");
  EXPECT_EQ(nlohmann::json::parse(the_enrolment("logstash").body)["ca_file"],
            "/etc/logstash/orvelle/ca.pem");

  // The kept environment file names its managed pipeline, which is asked for without a token.
  platform_.on("GET", "/agent/v1/logstash/ovl_a/pipeline.conf", Answer{200, {}, "input {}"});
  r = enroll({"logstash", "--reuse", "--out", "root/etc/sysconfig/logstash"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "h1 is still enrolled; kept " + (R / "etc/sysconfig/logstash").string() + "\n");
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), std::nullopt);
}

TEST_F(EnrollProcess, LogstashStopsBeforeWritingWhenItsSettingsCannotBeMerged) {
  platform_.on("POST", "/agent/v1/logstash/enroll", json_answer(logstash_answer));
  ProcessResult r = enroll({"logstash", "--root", "root"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("; is Logstash installed?"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(root()));

  write_text(root() / "etc/logstash/logstash.yml", "path.config: /etc/pipelines\n");
  r = enroll({"logstash", "--root", "root"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find((root() / "etc/logstash/logstash.yml").string() +
                       ": path.config is set in logstash.yml; remove it, Orvelle sets it"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_text(root() / "etc/logstash/logstash.yml"), "path.config: /etc/pipelines\n");
  EXPECT_FALSE(fs::exists(root() / "etc/default"));
}

TEST_F(EnrollProcess, AlloyReuseAsksTheCollectorServiceWithTheKeptToken) {
  write_text(work() / "boot.alloy", "remotecfg {\n  bearer_token = \"kept-alloy\"\n}\n");
  platform_.on("POST", "/agent/v1/alloy/collector.v1.CollectorService/GetConfig",
               Answer{200, {{"content-type", "application/proto"}}, ""});
  ProcessResult r = enroll({"alloy", "--reuse", "--out", "boot.alloy"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer kept-alloy");
  EXPECT_EQ(requests[0].header("content-type"), "application/proto");
  EXPECT_EQ(requests[0].header("connect-protocol-version"), "1");
  EXPECT_EQ(requests[0].body, "");
}

// Every file and directory under `dir`, with the bytes of each file.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    tree[entry.path().string()] = entry.is_regular_file() ? read_text(entry.path()) : "(dir)";
  }
  return tree;
}

// A member of an answer that a file takes as written, and how it is laid out there.
struct WrittenMember {
  std::string key;
  bool document;  // a whole file or block of lines: its line feeds and tabs are its own
};

// Each kind's answer that enrols, the ways it is written, and every member that reaches a file
// or the result line.
struct KindCase {
  std::string kind;
  nlohmann::json answer;
  std::vector<std::vector<std::string>> forms;  // arguments after the kind; {} is standard output
  std::vector<WrittenMember> members;
};

// Every kind with an answer that enrols, and an installation root it can enrol into.
std::vector<KindCase> every_kind() {
  return {
      {"telegraf",
       {{"token", "tok"},
        {"instance_id", "i-1"},
        {"watch_interval", "5m"},
        {"env", "TELEGRAF_CONTROLLER_TOKEN=tok\nORVELLE_INSTANCE_ID=i-1\tx\n"}},
       {{"--out", "t.env"}, {"--out", "t.plist"}, {}},
       {{"token", false}, {"instance_id", false}, {"watch_interval", false}, {"env", true}}},
      {"orvelle-agent",
       {{"token", "tok"}, {"instance_id", "i-1"}},
       {{"--out", "agent.env"}, {}},
       {{"token", false}, {"instance_id", false}}},
      {"vector",
       {{"bootstrap", "[sources.o]\n\tAuthorization = \"Bearer v\"\n"}, {"instance_id", "v-1"}},
       {{"--out", "boot.toml"}, {"--root", "root"}},
       {{"bootstrap", true}, {"instance_id", false}}},
      {"logstash",
       {{"environment", "# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p\n# END orvelle\n"},
        {"settings_block", "# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"},
        {"instance_id", "l-1"}},
       {{"--out", "logstash.env"}, {"--root", "root"}},
       {{"environment", true}, {"settings_block", true}, {"instance_id", false}}},
      {"alloy",
       {{"bootstrap", "remotecfg {\n\turl = \"https://l\"\n}\n"},
        {"flags", nlohmann::json::array({"--stability.level=public-preview"})},
        {"instance_id", "a-1"}},
       {{"--out", "boot.alloy"}, {"--root", "root"}},
       {{"bootstrap", true}, {"flags", false}, {"instance_id", false}}},
  };
}

// The place a refusal names for a character added to the member's text (after "x"): the line of
// a document, the character of a one-line text, the character and item of an array's new text.
std::string place_of_added(const nlohmann::json& original, bool document) {
  if (original.is_array()) return "at character 6 of item " + std::to_string(original.size() + 1);
  const std::string text = original.get<std::string>();
  if (document) return "on line " + std::to_string(1 + std::ranges::count(text, '\n'));
  return "at character " + std::to_string(text.size() + 2);
}

// A managed block whose closing line was deleted or indented by hand, in the environment file or
// in logstash.yml, would take every line of the user's after it: the enrolment stops, naming the
// file and the line of the opening marker, with nothing written and before its request, so that
// the token is not spent.
TEST_F(EnrollProcess, LogstashRefusesABlockWithoutItsClosingLineWithNothingWritten) {
  const std::string unclosed =
      ": the managed block that begins there with \"# BEGIN orvelle\" has no line beginning \"# "
      "END orvelle\" after it, so replacing it would drop every line after it; edit the file "
      "there and run the command again\n";
  const std::string env_users =
      "LS_JAVA_OPTS=-Xmx2g\n# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p\n"
      "HTTPS_PROXY=http://proxy:3128\n";
  const std::string yml_users =
      "pipeline.workers: 2\n\n# BEGIN orvelle\nconfig.reload.automatic: true\n  # END orvelle\n"
      "pipeline.batch.size: 125\n";
  const fs::path env_file = root() / "etc/default/logstash";
  const fs::path yml_file = root() / "etc/logstash/logstash.yml";
  const struct {
    std::string yml, env;
    fs::path refused;
    std::string line;
  } cases[] = {
      {"pipeline.workers: 2\n", env_users, env_file, "line 2"},
      {yml_users, "A=1\n", yml_file, "line 3"},
  };
  platform_.on("POST", "/agent/v1/logstash/enroll", json_answer(logstash_answer));
  for (const auto& c : cases) {
    fs::remove_all(root());
    write_text(yml_file, c.yml);
    write_text(env_file, c.env);
    const auto before = tree_of(home_);
    const ProcessResult r = enroll({"logstash", "--root", "root"});
    EXPECT_EQ(r.exit_code, 1) << c.refused;
    EXPECT_EQ(r.out, "") << c.refused;
    EXPECT_EQ(r.err, "error: " + c.refused.string() + ": " + c.line + unclosed);
    EXPECT_EQ(tree_of(home_), before) << c.refused;
    EXPECT_TRUE(take_requests().empty()) << c.refused;
  }
}

TEST_F(EnrollProcess, AControlCharacterInAnyWrittenAnswerTextWritesNothing) {
  write_text(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
  // Line feeds and tabs end a line or a value; the others are read otherwise than sent or hide
  // what follows (NUL, a CR not before a line feed, ESC, DEL, the C1 NEL).
  const std::pair<std::string, std::string> line_breakers[] = {{"\n", "U+000A"}, {"\t", "U+0009"}};
  const std::pair<std::string, std::string> always_refused[] = {{"\r", "U+000D"},
                                                                {std::string(1, '\0'), "U+0000"},
                                                                {"\x1b", "U+001B"},
                                                                {"\x7f", "U+007F"},
                                                                {"\u0085", "U+0085"}};

  for (const auto& k : every_kind()) {
    const std::string path = "/agent/v1/" + k.kind + "/enroll";
    for (const auto& form : k.forms) {
      std::vector<std::string> args = {k.kind};
      args.insert(args.end(), form.begin(), form.end());
      // The answer is checked before any form is chosen: the other forms walk one character each.
      const bool first_form = &form == &k.forms.front();
      for (const auto& m : k.members) {
        std::vector<std::pair<std::string, std::string>> bad = {std::begin(always_refused),
                                                                std::end(always_refused)};
        if (!m.document) bad.insert(bad.begin(), std::begin(line_breakers), std::end(line_breakers));
        if (!first_form) bad.resize(1);
        for (const auto& [c, label] : bad) {
          nlohmann::json answer = k.answer;
          const std::string injected = "x" + c + "INJECTED=1\n";
          if (answer[m.key].is_array()) {
            answer[m.key].push_back("--y=" + injected);
          } else {
            answer[m.key] = answer[m.key].get<std::string>() + injected;
          }
          platform_.on("POST", path, json_answer(answer.dump()));
          const auto before = tree_of(home_);
          ProcessResult r = enroll(args);
          const std::string where = k.kind + " " + m.key + " " + nlohmann::json(c).dump() +
                                    (form.empty() ? " stdout" : " " + form.back());
          EXPECT_EQ(r.exit_code, 1) << where;
          EXPECT_EQ(r.err, "error: the answer's " + m.key + " holds a control character (" + label +
                               ") " + place_of_added(k.answer[m.key], m.document) + "\n")
              << where;
          EXPECT_EQ(r.out, "") << where;
          EXPECT_EQ(tree_of(home_), before) << where;
        }
      }
      // The same answer without the character enrols, line feeds and tabs of its documents kept.
      platform_.on("POST", path, json_answer(k.answer.dump()));
      ProcessResult r = enroll(args);
      EXPECT_EQ(r.exit_code, 0) << k.kind << " " << r.err;
      EXPECT_NE(r.out, "") << k.kind;
    }
  }
  take_requests();
}

// A text with every line feed made CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(EnrollProcess, ADocumentWithCrLfLineEndsIsWrittenAsSent) {
  write_text(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
  write_text(root() / "etc/default/logstash", "USER_ADDED=1\n");
  write_text(work() / "neighbour.txt", "the user's\n");
  for (const auto& k : every_kind()) {
    // The platform agent's answer holds no document.
    if (k.kind == "orvelle-agent") continue;
    nlohmann::json answer = k.answer;
    for (const auto& m : k.members) {
      if (m.document) answer[m.key] = with_crlf(answer[m.key].get<std::string>());
    }
    platform_.on("POST", "/agent/v1/" + k.kind + "/enroll", json_answer(answer.dump()));
    for (const auto& form : k.forms) {
      std::vector<std::string> args = {k.kind};
      args.insert(args.end(), form.begin(), form.end());
      const std::string where = k.kind + (form.empty() ? " stdout" : " " + form.back());
      for (int run = 0; run < 2; ++run) {
        ProcessResult r = enroll(args);
        ASSERT_EQ(r.exit_code, 0) << where << " " << r.err;
        if (form.empty()) {
          EXPECT_EQ(r.out, answer["env"].get<std::string>()) << where;
        } else if (form.back() == "t.plist") {
          // The property list is built from the values, read with the CR before each LF dropped.
          const std::string plist = read_text(work() / "t.plist");
          EXPECT_EQ(plist.find('\r'), std::string::npos) << where;
          EXPECT_NE(plist.find("<string>tok</string>\n"), std::string::npos) << where;
        } else if (form.back() == "root") {
          if (k.kind == "logstash") {
            EXPECT_EQ(read_text(root() / "etc/default/logstash"),
                      "USER_ADDED=1\n" + answer["environment"].get<std::string>())
                << where;
            EXPECT_EQ(read_text(root() / "etc/logstash/logstash.yml"),
                      "pipeline.workers: 2\n\n" + answer["settings_block"].get<std::string>())
                << where;
          } else {
            const std::string target =
                k.kind == "vector" ? "etc/vector/orvelle.toml" : "etc/alloy/orvelle.alloy";
            EXPECT_EQ(read_text(root() / target), answer["bootstrap"].get<std::string>()) << where;
          }
        } else {
          // The one text --out takes is written exactly as sent.
          const std::string member = k.kind == "telegraf"   ? "env"
                                     : k.kind == "logstash" ? "environment"
                                                            : "bootstrap";
          EXPECT_EQ(read_text(work() / form.back()), answer[member].get<std::string>()) << where;
        }
      }
    }
  }
  EXPECT_EQ(read_text(work() / "neighbour.txt"), "the user's\n");
  take_requests();
}

TEST_F(EnrollProcess, LogstashBlocksAreOneManagedBlockAndTheUsersLinesSurviveReruns) {
  const std::string environment =
      "# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p\n# END orvelle\n";
  const std::string settings = "# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n";
  const auto answer = [](const std::string& env, const std::string& yml) {
    return json_answer(
        nlohmann::json{{"instance_id", "l-1"}, {"environment", env}, {"settings_block", yml}}
            .dump());
  };
  const fs::path env_file = root() / "etc/default/logstash";
  const fs::path yml_file = root() / "etc/logstash/logstash.yml";
  write_text(yml_file, "pipeline.batch.size: 125\n");
  write_text(env_file, "A=0\n");
  platform_.on("POST", "/agent/v1/logstash/enroll", answer(environment, settings));
  ProcessResult r = enroll({"logstash", "--root", "root"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The user adds lines after the managed blocks.
  write_text(env_file, read_text(env_file) + "USER_ADDED=1\n");
  write_text(yml_file, read_text(yml_file) + "pipeline.workers: 4\n");
  const std::string env_after = "A=0\nUSER_ADDED=1\n" + environment;
  const std::string yml_after = "pipeline.batch.size: 125\n\npipeline.workers: 4\n\n" + settings;

  const struct {
    std::string block;
    std::string fault;
  } bad[] = {
      {"# BEGIN orvelle\nX=1\n", "its last line does not begin with \"# END orvelle\""},
      {"# BEGIN orvelle\nX=1\n# END orvelle\nY=2\n# END orvelle\n",
       "its line 3 begins with \"# END orvelle\" inside the block"},
      {"# BEGIN orvelle\n# BEGIN orvelle\nX=1\n# END orvelle\n",
       "its line 2 begins with \"# BEGIN orvelle\" inside the block"},
      {"X=1\n# BEGIN orvelle\n# END orvelle\n",
       "its first line does not begin with \"# BEGIN orvelle\""},
      {"# BEGIN orvelle\n# END orvelle\nX=1\n",
       "its last line does not begin with \"# END orvelle\""},
      {"", "its first line does not begin with \"# BEGIN orvelle\""},
  };
  write_text(work() / "logstash.env", "KEPT=1\n");
  for (const bool in_environment : {true, false}) {
    const std::string member = in_environment ? "environment" : "settings_block";
    for (const auto& b : bad) {
      platform_.on("POST", "/agent/v1/logstash/enroll",
                   in_environment ? answer(b.block, settings) : answer(environment, b.block));
      for (const std::vector<std::string>& form :
           {std::vector<std::string>{"--root", "root"}, {"--out", "logstash.env"}}) {
        std::vector<std::string> args = {"logstash"};
        args.insert(args.end(), form.begin(), form.end());
        const auto before = tree_of(home_);
        r = enroll(args);
        const std::string where = member + " " + nlohmann::json(b.block).dump() + " " + form[0];
        EXPECT_EQ(r.exit_code, 1) << where;
        EXPECT_EQ(r.err,
                  "error: the answer's " + member + " is not one managed block: " + b.fault + "\n")
            << where;
        EXPECT_EQ(tree_of(home_), before) << where;
      }
    }
  }
  // Reruns with blocks that are one managed block each keep the user's lines, however many.
  platform_.on("POST", "/agent/v1/logstash/enroll", answer(environment, settings));
  for (int run = 0; run < 3; ++run) {
    r = enroll({"logstash", "--root", "root"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_text(env_file), env_after) << run;
    EXPECT_EQ(read_text(yml_file), yml_after) << run;
  }
  take_requests();
}

TEST_F(EnrollProcess, AnEnvValueItsReadersTakeOtherwiseWritesNothing) {
  // What systemd's EnvironmentFile= or a shell sourcing the file would make of the line instead.
  const struct {
    std::string value;
    std::string refusal;  // after "holds "
  } bad[] = {
      {"tok\\", "a backslash (U+005C) at character 4"},  // joins the next line to the token
      {"\"tok\"", "a quote (U+0022) at character 1"},
      {"tok'", "a quote (U+0027) at character 4"},
      {"a$(id)", "a dollar sign (U+0024) at character 2"},
      {"a`id`", "a backtick (U+0060) at character 2"},
      {"a;id", "a shell operator (U+003B) at character 2"},
      {"a&b", "a shell operator (U+0026) at character 2"},
      {"a|b", "a shell operator (U+007C) at character 2"},
      {"a>b", "a shell operator (U+003E) at character 2"},
      {"a(b", "a shell operator (U+0028) at character 2"},
      {" tok", "a blank (U+0020) at character 1"},
      {"tok ", "a blank (U+0020) at character 4"},
      {"a b", "a blank (U+0020) at character 2"},
      {"~/x", "a tilde (U+007E) at character 1"},
  };
  const struct {
    std::string kind;
    std::vector<std::string> form;
  } writers[] = {
      {"telegraf", {"--out", "t.env"}},
      {"telegraf", {}},
      {"orvelle-agent", {"--out", "agent.env"}},
      {"orvelle-agent", {}},
  };
  // The user's files around the target, the target itself among them.
  write_text(work() / "t.env", "TELEGRAF_CONTROLLER_TOKEN=old\n");
  write_text(work() / "agent.env", "ORVELLE_AGENT_TOKEN=old\n");
  write_text(work() / "neighbour.env", "KEEP=1\n");
  const auto before = tree_of(home_);
  for (const auto& w : writers) {
    std::vector<std::string> args = {w.kind};
    args.insert(args.end(), w.form.begin(), w.form.end());
    for (const std::string member : {"token", "instance_id"}) {
      for (const auto& b : bad) {
        nlohmann::json answer = {{"token", "tok"}, {"instance_id", "i-1"}};
        answer[member] = b.value;
        platform_.on("POST", "/agent/v1/" + w.kind + "/enroll", json_answer(answer.dump()));
        ProcessResult r = enroll(args);
        const std::string where =
            w.kind + " " + member + " " + b.value + (w.form.empty() ? " stdout" : " --out");
        EXPECT_EQ(r.exit_code, 1) << where;
        const std::string head = "error: the answer's " + member + " holds " + b.refusal + ": ";
        EXPECT_EQ(r.err.substr(0, head.size()), head) << where << r.err;
        EXPECT_TRUE(r.err.ends_with(", so it cannot stand unquoted in an environment file\n"))
            << where << r.err;
        EXPECT_EQ(r.out, "") << where;
        EXPECT_EQ(tree_of(home_), before) << where;
      }
    }
  }
  take_requests();
}

TEST_F(EnrollProcess, EnvValuesAreReadBackAsWrittenAndTheEnvTextIsThePlatforms) {
  // Characters neither reader takes otherwise in a value: written, and presented back as written.
  const std::string token = "ovt_A-1.b:c~d#e*f?g[h]{i,j}%k=l!m+n/o@p,é";
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(nlohmann::json{{"token", token}, {"instance_id", "i-1"}}.dump()));
  ProcessResult r = enroll({"telegraf", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_text(work() / "t.env"),
            "TELEGRAF_CONTROLLER_TOKEN=" + token + "\nORVELLE_INSTANCE_ID=i-1\n");
  take_requests();
  platform_.on("GET", "/agent/v1/telegraf/config", json_answer("{}"));
  r = enroll({"telegraf", "--reuse", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer " + token);

  // A file whose line its readers take otherwise: the credential presented is the one the agent
  // gets, here "tokORVELLE_INSTANCE_ID=i1" to systemd and a shell; refused, the host enrols again.
  write_text(work() / "t.env", "TELEGRAF_CONTROLLER_TOKEN=tok\\\nORVELLE_INSTANCE_ID=i1\n");
  platform_.on("GET", "/agent/v1/telegraf/config", json_answer("{}", 401));
  r = enroll({"telegraf", "--reuse", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  requests = take_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tokORVELLE_INSTANCE_ID=i1");
  EXPECT_EQ(requests[1].target, "/agent/v1/telegraf/enroll");
  EXPECT_EQ(read_text(work() / "t.env"),
            "TELEGRAF_CONTROLLER_TOKEN=" + token + "\nORVELLE_INSTANCE_ID=i-1\n");

  // The answer's whole environment text is the platform's, written as sent; so is a property
  // list's value, which launchd reads exactly.
  const std::string env = "TELEGRAF_CONTROLLER_TOKEN=\"tok\"\nORVELLE_INSTANCE_ID='i 1'\n";
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(nlohmann::json{{"env", env}, {"token", "t\\"}}.dump()));
  r = enroll({"telegraf", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_text(work() / "t.env"), env);
  r = enroll({"telegraf", "--out", "t.plist"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_text(work() / "t.plist").find("<string>t\\</string>"), std::string::npos);

  // The platform agent's file takes the agent URL unquoted too: refused before the request, a
  // usage error as every refusal of the agent URL is.
  write_text(work() / "agent.env", "ORVELLE_AGENT_TOKEN=old\n");
  take_requests();
  r = run({"agent", "enroll", "orvelle-agent", "--out", "agent.env", "--token", enrol_token,
           "--agent-url", platform_.url() + "/a;b", "--hostname", "h1"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: the agent URL holds a shell operator (U+003B) at character " +
                       std::to_string(platform_.url().size() + 3) +
                       ": a shell ends the assignment there and runs what follows, so it cannot "
                       "stand unquoted in an environment file\n");
  EXPECT_EQ(read_text(work() / "agent.env"), "ORVELLE_AGENT_TOKEN=old\n");
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(EnrollProcess, ATelegrafCredentialIsWrittenOnlyWithTheTokenARerunFinds) {
  const struct {
    const char* answer;
    const char* out;
    const char* written;  // what the file holds after; nullptr: refused, nothing written
    // The refusal: "no token" only where the answer holds none.
    const char* err = "no token in the answer to POST /agent/v1/telegraf/enroll";
  } cases[] = {
      {R"({"env":""})", "t.env", nullptr},
      {R"({"env":"FOO=1\n","instance_id":"i-1"})", "t.env", nullptr},
      {R"({"env":"TELEGRAF_CONTROLLER_TOKEN=\n"})", "t.env", nullptr},
      // The environment text is written as sent, so a token beside it is not in the file.
      {R"({"env":"TELEGRAF_CONTROLLER_TOKEN= \nFOO=1\n","token":"t"})", "t.env", nullptr},
      {R"({"token":" ","instance_id":"i-1"})", "t.env", nullptr,
       "the answer's token holds a blank (U+0020) at character 1: a shell ends the value there, "
       "and systemd drops blanks at either end, so it cannot stand unquoted in an environment "
       "file"},
      {R"({"env":"FOO=1\n"})", "t.plist", nullptr},
      {R"({"env":"TELEGRAF_CONTROLLER_TOKEN=\n","token":""})", "t.plist", nullptr},
      {R"({"token":"  "})", "t.plist", nullptr,
       "the answer's token is only blanks, which a request header loses"},
      {R"({"env":"TELEGRAF_CONTROLLER_TOKEN=e1\n"})", "t.env", "TELEGRAF_CONTROLLER_TOKEN=e1\n"},
      {R"({"token":"t1","instance_id":"i-1"})", "t.env", "TELEGRAF_CONTROLLER_TOKEN=t1\n"},
      {R"({"env":"FOO=1\nTELEGRAF_CONTROLLER_TOKEN=e2\n"})", "t.plist", "<string>e2</string>"},
      {R"({"env":"","token":"t&2"})", "t.plist", "<string>t&amp;2</string>"},
  };
  for (const auto& c : cases) {
    platform_.on("POST", "/agent/v1/telegraf/enroll", json_answer(c.answer));
    ProcessResult r = enroll({"telegraf", "--out", c.out});
    const fs::path out = work() / c.out;
    if (c.written) {
      EXPECT_EQ(r.exit_code, 0) << c.answer << r.err;
      EXPECT_NE(read_text(out).find(c.written), std::string::npos) << c.answer;
      fs::remove(out);
    } else {
      EXPECT_EQ(r.exit_code, 1) << c.answer;
      EXPECT_EQ(r.err, "error: " + std::string(c.err) + "\n") << c.answer;
      EXPECT_EQ(r.out, "") << c.answer;
      EXPECT_EQ(fs::directory_iterator(work()), fs::directory_iterator()) << c.answer;
      // Nor is such a text printed in place of a file.
      if (std::string_view(c.out) == "t.env") {
        r = enroll({"telegraf"});
        EXPECT_EQ(r.exit_code, 1) << c.answer;
        EXPECT_EQ(r.out, "") << c.answer;
      }
    }
  }
  take_requests();
}

// A user who forgot sudo: run as a user who may not write into root's tree, each installation,
// and --out into a folder of root's, is refused before the request, naming the first file it
// cannot begin, with nothing changed; the same tree, given to that user, enrols.
TEST_F(EnrollProcess, AUserWhoMayNotWriteTheTreeIsRefusedBeforeTheRequest) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another user, which only root can";
  platform_.on("POST", "/agent/v1/vector/enroll",
               json_answer(R"({"bootstrap":"[sources.o]\n","instance_id":"v-1"})"));
  platform_.on("POST", "/agent/v1/alloy/enroll",
               json_answer(R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1"})"));
  platform_.on("POST", "/agent/v1/logstash/enroll", json_answer(R"({"instance_id":"l-1",
      "environment":"# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/agent/v1/logstash/ovl_a/pipeline.conf\n# END orvelle\n",
      "settings_block":"# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"})"));
  const struct {
    std::vector<std::string> args;
    const char* told;  // the file the refusal names, below the working folder
    const char* advice;
  } cases[] = {
      {{"vector", "--root", "root"}, "root/etc/vector/orvelle.toml", "; clear what keeps it"},
      {{"alloy", "--root", "root"}, "root/etc/alloy/orvelle.alloy", "; clear what keeps it"},
      {{"logstash", "--root", "root"}, "root/etc/logstash/logstash.yml", "; clear what keeps it"},
      {{"vector", "--out", "root/etc/vector.toml"}, "root/etc/vector.toml", "; give --out"},
  };
  write_text(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
  fs::create_directories(root() / "etc/default");
  take_requests();
  const auto as_user = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"agent", "enroll"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(),
               {"--token", enrol_token, "--agent-url", platform_.url(), "--hostname", "h1"});
    auto o = options(all);
    o.as_user = ov::test::nobody;
    return ov::test::run_process(ORVELLECTL_BIN, o);
  };
  for (const auto& c : cases) {
    const auto before = tree_of(work());
    const ProcessResult r = as_user(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.told << ": " << r.err;
    const std::string start =
        "error: writing " + (work() / c.told).string() + ": Permission denied (os error 13)";
    EXPECT_EQ(r.err.substr(0, start.size() + std::strlen(c.advice)), start + c.advice) << r.err;
    EXPECT_EQ(r.out, "") << c.told;
    EXPECT_TRUE(take_requests().empty()) << c.told;
    EXPECT_EQ(tree_of(work()), before) << c.told;
  }
  // Given to that user, the same tree takes every file: the refusals were the system's.
  ASSERT_EQ(::lchown(root().c_str(), ov::test::nobody.uid, ov::test::nobody.gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    ASSERT_EQ(::lchown(entry.path().c_str(), ov::test::nobody.uid, ov::test::nobody.gid), 0);
  }
  for (const auto& c : cases) {
    const ProcessResult r = as_user(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.told << ": " << r.err;
    EXPECT_EQ(take_requests().size(), 1u) << c.told;
  }
}

}  // namespace
