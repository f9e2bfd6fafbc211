// The files `agent enroll` writes, read by the agents' own readers where the machine has them
// (systemd's EnvironmentFile= and its splitting of `$NAME` in a unit's command line, bash and
// dash sourcing the file), and read back by a rerun with --reuse as those readers read them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "enroll_fixture.hpp"
#include "env_readers.hpp"
#include "ov/core/env_file.hpp"
#include "scratch_files.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::json_answer;
using ov::testing::read_scratch_file;
using ov::testing::scratch_tree;
using ov::testing::write_scratch_file;

class EnrollReaders : public ov::testing::EnrollFixture {
 protected:
  // Every reader on the machine gives the variable this value from the file (or systemd alone).
  static void expect_read(const fs::path& file, const std::string& name, const std::string& value,
                          const std::string& where, bool systemd_only = false) {
    for (const auto& [reader, got] : ov::test::readings(file, name)) {
      if (systemd_only && reader != "systemd") continue;
      EXPECT_EQ(got, value) << reader << " reading " << name << ": " << where;
    }
  }
};

// A managed block whose last line has no line end, in either member, with LF or CR LF lines: the
// files end their lines, so a line the user appends after the block is one of its own, for
// systemd too, and a rerun keeps it.
TEST_F(EnrollReaders, ALogstashBlockWithoutItsLastLineEndKeepsTheLinesAddedAfterIt) {
  const std::string url = "https://l/p/ovl_a/pipeline.conf";
  const fs::path env_file = root() / "etc/default/logstash";
  const fs::path yml_file = root() / "etc/logstash/logstash.yml";
  for (const std::string eol : {"\n", "\r\n"}) {
    for (const bool open_environment : {true, false}) {
      const std::string environment = "# BEGIN orvelle" + eol + "ORVELLE_CONFIG_URL=" + url + eol +
                                      "# END orvelle" + (open_environment ? "" : eol);
      const std::string settings = "# BEGIN orvelle" + eol + "config.reload.automatic: true" + eol +
                                   "# END orvelle" + (open_environment ? eol : "");
      const std::string where = std::string(open_environment ? "environment" : "settings_block") +
                                (eol == "\n" ? " LF" : " CR LF");
      platform_.on(
          "POST", "/agent/v1/logstash/enroll",
          json_answer(nlohmann::json{
              {"instance_id", "l-1"}, {"environment", environment}, {"settings_block", settings}}
                          .dump()));
      fs::remove_all(root());
      write_scratch_file(yml_file, "pipeline.batch.size: 125\n");
      write_scratch_file(env_file, "A=0\n");

      ProcessResult r = enroll({"logstash", "--root", "root"});
      ASSERT_EQ(r.exit_code, 0) << where << r.err;
      EXPECT_EQ(read_scratch_file(env_file), "A=0\n" + environment + (open_environment ? eol : ""))
          << where;
      EXPECT_TRUE(read_scratch_file(yml_file).ends_with("# END orvelle" + eol)) << where;
      // The user appends a line to each, as `echo LINE >> FILE` does.
      write_scratch_file(env_file, read_scratch_file(env_file) + "USER_ADDED=1\n");
      write_scratch_file(yml_file, read_scratch_file(yml_file) + "pipeline.workers: 4\n");
      expect_read(env_file, "USER_ADDED", "1", where);

      for (int run = 0; run < 2; ++run) {
        r = enroll({"logstash", "--root", "root"});
        ASSERT_EQ(r.exit_code, 0) << where << r.err;
        EXPECT_NE(read_scratch_file(env_file).find("\nUSER_ADDED=1\n"), std::string::npos)
            << where << run;
        EXPECT_NE(read_scratch_file(yml_file).find("\npipeline.workers: 4\n"), std::string::npos)
            << where << run;
        expect_read(env_file, "USER_ADDED", "1", where);
        // The platform's block is written as sent: with CR LF lines a shell keeps each CR.
        expect_read(env_file, "ORVELLE_CONFIG_URL", url, where, eol != "\n");
      }

      // The block alone, as --out writes it, ends its last line too.
      r = enroll({"logstash", "--out", "logstash.env"});
      ASSERT_EQ(r.exit_code, 0) << where << r.err;
      EXPECT_EQ(read_scratch_file(work() / "logstash.env"),
                environment + (open_environment ? eol : ""))
          << where;
      take_requests();
    }
  }
  // Skipped, saying why, where the machine has no systemd to compare with.
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// The unit runs `alloy run $CUSTOM_ARGS …`: systemd reads the file, then splits the value into
// arguments again; a shell sourcing the file reads the value. A flag both give back exactly, as
// one argument, is written (escaped between the double quotes where it must be); any other is
// refused, saying why, with nothing written.
TEST_F(EnrollReaders, AlloyFlagsReachAlloyExactlyOrAreRefused) {
  const auto answer = [](const nlohmann::json& flags) {
    return json_answer(nlohmann::json{
        {"bootstrap", "remotecfg {}\n"},
        {"instance_id", "a-1"},
        {"flags", flags}}.dump());
  };
  const fs::path env_file = root() / "etc/default/alloy";
  const std::vector<std::string> accepted = {"--stability.level=public-preview",
                                             "--d=a$b",
                                             "--d=${HOME}",
                                             "--e=`id`",
                                             "--f=a;b&c|d<e>f(g)",
                                             "--h=~/x",
                                             "--i=#x",
                                             "--j=*?[x]{y,z}%h!",
                                             "--k=é\uFEFF"};
  write_scratch_file(env_file, "CUSTOM_ARGS=\"\"\n");
  platform_.on("POST", "/agent/v1/alloy/enroll", answer(accepted));
  ProcessResult r = enroll({"alloy", "--root", "root"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string joined;
  std::string words = "[/usr/bin/alloy][run]";
  for (const std::string& flag : accepted) {
    joined += (joined.empty() ? "" : " ") + flag;
    words += "[" + flag + "]";
  }
  EXPECT_EQ(read_scratch_file(env_file),
            "CONFIG_FILE=\"/etc/alloy/orvelle.alloy\"\n"
            "CUSTOM_ARGS=\"--stability.level=public-preview --d=a\\$b --d=\\${HOME} --e=\\`id\\` "
            "--f=a;b&c|d<e>f(g) --h=~/x --i=#x --j=*?[x]{y,z}%h! --k=é\uFEFF\"\n");
  expect_read(env_file, "CUSTOM_ARGS", joined, "accepted flags");
  if (const auto line = ov::test::systemd_command_line(
          env_file, {"/usr/bin/alloy", "run", "$CUSTOM_ARGS", "--storage.path=/var/lib/alloy/data",
                     "$CONFIG_FILE"})) {
    EXPECT_EQ(*line, words + "[--storage.path=/var/lib/alloy/data][/etc/alloy/orvelle.alloy]");
  }
  take_requests();

  const std::string ending = ", so it cannot be one argument of a service's command line\n";
  const struct {
    std::string flag;
    std::string refusal;
  } refused[] = {
      {"--a=\"q\"",
       "a quote (U+0022) at character 5 of item 2: systemd removes it where it splits the value "
       "into arguments"},
      {"--a='q'",
       "a quote (U+0027) at character 5 of item 2: systemd removes it where it splits the value "
       "into arguments"},
      {"--c=x\\.y",
       "a backslash (U+005C) at character 6 of item 2: systemd takes it as an escape where it "
       "splits the value into arguments"},
      {"--c=x\\",
       "a backslash (U+005C) at character 6 of item 2: systemd takes it as an escape where it "
       "splits the value into arguments"},
      {"--b=two words",
       "a blank (U+0020) at character 8 of item 2: systemd splits the value into arguments there"},
      {"",
       "an empty text as item 2: systemd drops an empty word where it splits the value into "
       "arguments"},
  };
  const auto before = scratch_tree(home_);
  for (const auto& c : refused) {
    platform_.on("POST", "/agent/v1/alloy/enroll", answer({"--a=1", c.flag, "--z=2"}));
    r = enroll({"alloy", "--root", "root"});
    EXPECT_EQ(r.exit_code, 1) << c.flag;
    EXPECT_EQ(r.err, "error: the answer's flags holds " + c.refusal + ending) << c.flag;
    EXPECT_EQ(r.out, "") << c.flag;
    EXPECT_EQ(scratch_tree(home_), before) << c.flag;
  }
  take_requests();
  // Skipped, saying why, where the machine has no systemd to compare with.
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// A rerun with --reuse presents the credential the agent's own reader takes from the kept file:
// systemd's value of an environment file, launchd's of a property list, and the pipeline of the
// configuration URL that systemd gives Logstash.
TEST_F(EnrollReaders, ReusePresentsTheCredentialTheAgentsReaderGives) {
  const std::string env = "TELEGRAF_CONTROLLER_TOKEN=\"tok-1\"\nORVELLE_INSTANCE_ID=i-1\n";
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(nlohmann::json{{"env", env}, {"instance_id", "i-1"}}.dump()));
  ProcessResult r = enroll({"telegraf", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_scratch_file(work() / "t.env"), env);
  expect_read(work() / "t.env", "TELEGRAF_CONTROLLER_TOKEN", "tok-1", "quoted token");
  take_requests();
  platform_.on("GET", "/agent/v1/telegraf/config", json_answer("{}"));
  for (int run = 0; run < 3; ++run) {
    r = enroll({"telegraf", "--reuse", "--out", "t.env"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "h1 is still enrolled; kept " + (work() / "t.env").string() + "\n");
    const auto requests = take_requests();
    ASSERT_EQ(requests.size(), 1u) << run;
    EXPECT_EQ(requests[0].target, "/agent/v1/telegraf/config");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-1");
  }

  // launchd reads the string exactly; the listener's HTTP reader drops the blank that ends the
  // header, as it would from the agent's.
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(R"({"token":" tok ","instance_id":"i-2"})"));
  r = enroll({"telegraf", "--out", "t.plist"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_scratch_file(work() / "t.plist").find("<string> tok </string>"),
            std::string::npos);
  take_requests();
  r = enroll({"telegraf", "--reuse", "--out", "t.plist"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer  tok");

  const std::string block =
      "# BEGIN orvelle\nORVELLE_CONFIG_URL=\"https://l/p/ovl_web/pipeline.conf\"\n# END orvelle\n";
  platform_.on("POST", "/agent/v1/logstash/enroll",
               json_answer(nlohmann::json{{"instance_id", "l-1"},
                                          {"environment", block},
                                          {"settings_block", "# BEGIN orvelle\n# END orvelle\n"}}
                               .dump()));
  r = enroll({"logstash", "--out", "logstash.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  take_requests();
  platform_.on("GET", "/agent/v1/logstash/ovl_web/pipeline.conf", json_answer("{}"));
  r = enroll({"logstash", "--reuse", "--out", "logstash.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "h1 is still enrolled; kept " + (work() / "logstash.env").string() + "\n");
  requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/agent/v1/logstash/ovl_web/pipeline.conf");
  // Skipped, saying why, where the machine has no systemd to compare with.
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// One string of a process's environment, "NAME=value" and its NUL, holds at most 128 KiB: the
// agent could not start with a longer one (or systemd would drop it), so every writer of an
// environment variable refuses it, naming the limit, before anything is written.
TEST_F(EnrollReaders, AValueTooLongForTheAgentsEnvironmentIsRefusedWithNothingWritten) {
  const std::string big(200'000, 'x');
  const std::string limit =
      " bytes long with its closing NUL, over the kernel's limit of 131072 bytes (128 KiB) for "
      "one environment string\n";
  const struct {
    std::string kind;
    nlohmann::json answer;
    std::vector<std::string> form;
    std::string refusal;
  } cases[] = {
      {"telegraf",
       {{"token", big}, {"instance_id", "i-1"}},
       {"--out", "t.env"},
       "the answer's token would make TELEGRAF_CONTROLLER_TOKEN=… 200027"},
      {"telegraf",
       {{"token", "t"}, {"instance_id", big}},
       {},
       "the answer's instance_id would make ORVELLE_INSTANCE_ID=… 200021"},
      {"telegraf",
       {{"env", "TELEGRAF_CONTROLLER_TOKEN=t\nBIG=\"" + big + "\"\n"}},
       {"--out", "t.env"},
       "the answer's env would make BIG=… 200005"},
      {"orvelle-agent",
       {{"token", big}, {"instance_id", "i-1"}},
       {"--out", "a.env"},
       "the answer's token would make ORVELLE_AGENT_TOKEN=… 200021"},
      {"logstash",
       {{"environment", "# BEGIN orvelle\nRUBYOPT=" + big + "\n# END orvelle\n"},
        {"settings_block", "# BEGIN orvelle\n# END orvelle\n"}},
       {"--root", "root"},
       "the answer's environment would make RUBYOPT=… 200009"},
      {"logstash",
       {{"environment", "# BEGIN orvelle\nRUBYOPT=" + big + "\n# END orvelle\n"},
        {"settings_block", "# BEGIN orvelle\n# END orvelle\n"}},
       {"--out", "l.env"},
       "the answer's environment would make RUBYOPT=… 200009"},
      {"alloy",
       {{"bootstrap", "remotecfg {}\n"},
        {"flags", {"--a=" + std::string(70'000, 'a'), "--b=" + std::string(70'000, 'b')}}},
       {"--root", "root"},
       "the answer's flags would make CUSTOM_ARGS=… 140022"},
  };
  write_scratch_file(work() / "t.env", "TELEGRAF_CONTROLLER_TOKEN=old\n");
  write_scratch_file(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
  const auto before = scratch_tree(home_);
  for (const auto& c : cases) {
    platform_.on("POST", "/agent/v1/" + c.kind + "/enroll", json_answer(c.answer.dump()));
    std::vector<std::string> args = {c.kind};
    args.insert(args.end(), c.form.begin(), c.form.end());
    const ProcessResult r = enroll(args);
    EXPECT_EQ(r.exit_code, 1) << c.refusal;
    EXPECT_EQ(r.err, "error: " + c.refusal + limit);
    EXPECT_EQ(r.out, "") << c.refusal;
    EXPECT_EQ(scratch_tree(home_), before) << c.refusal;
  }
  take_requests();

  // The longest value that fits is written.
  const std::string longest(131072 - std::string("TELEGRAF_CONTROLLER_TOKEN=").size() - 1, 't');
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(nlohmann::json{{"token", longest}, {"instance_id", "i-1"}}.dump()));
  const ProcessResult r = enroll({"telegraf", "--out", "t.env"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  expect_read(work() / "t.env", "TELEGRAF_CONTROLLER_TOKEN", longest, "the longest token");
  take_requests();
  // Skipped, saying why, where the machine has no systemd to compare with.
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// U+FEFF is a character like any other to systemd and a shell: a value holding it is written,
// read back exactly by each, and presented exactly by --reuse.
TEST_F(EnrollReaders, AByteOrderMarkInAValueIsWrittenAndReadBackExactly) {
  const std::string token = "\uFEFFtok\uFEFF";
  platform_.on("POST", "/agent/v1/telegraf/enroll",
               json_answer(nlohmann::json{{"token", token}, {"instance_id", "i-\uFEFF1"}}.dump()));
  ProcessResult r = enroll({"telegraf", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_scratch_file(work() / "t.env"),
            "TELEGRAF_CONTROLLER_TOKEN=" + token + "\nORVELLE_INSTANCE_ID=i-\uFEFF1\n");
  expect_read(work() / "t.env", "TELEGRAF_CONTROLLER_TOKEN", token, "telegraf");
  expect_read(work() / "t.env", "ORVELLE_INSTANCE_ID", "i-\uFEFF1", "telegraf");
  take_requests();
  platform_.on("GET", "/agent/v1/telegraf/config", json_answer("{}"));
  r = enroll({"telegraf", "--reuse", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer " + token);

  platform_.on("POST", "/agent/v1/orvelle-agent/enroll",
               json_answer(nlohmann::json{{"token", token}, {"instance_id", "i-1"}}.dump()));
  r = enroll({"orvelle-agent", "--out", "agent.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expect_read(work() / "agent.env", "ORVELLE_AGENT_TOKEN", token, "orvelle-agent");
  take_requests();
  // Skipped, saying why, where the machine has no systemd to compare with.
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// The service's environment file of each kind that installs one, with its managed lines and the
// answer that brings them.
struct Installed {
  std::string kind;
  std::string env_file;  // below the root
  nlohmann::json answer;
  std::string managed;   // the lines appended after the user's text
  std::string variable;  // one managed variable and its value as the agent must get it
  std::string value;
};

std::vector<Installed> installed_kinds() {
  const std::string block =
      "# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p/ovl_a/pipeline.conf\n# END orvelle\n";
  return {
      {"vector",
       "etc/default/vector",
       {{"bootstrap", "[sources.o]\nAuthorization = \"Bearer v\"\n"}, {"instance_id", "v-1"}},
       "VECTOR_CONFIG=/etc/vector/orvelle.toml\n",
       "VECTOR_CONFIG",
       "/etc/vector/orvelle.toml"},
      {"alloy",
       "etc/default/alloy",
       {{"bootstrap", "remotecfg {}\n"}, {"instance_id", "a-1"}, {"flags", {"--a=1"}}},
       "CONFIG_FILE=\"/etc/alloy/orvelle.alloy\"\nCUSTOM_ARGS=\"--a=1\"\n",
       "CONFIG_FILE",
       "/etc/alloy/orvelle.alloy"},
      {"logstash",
       "etc/default/logstash",
       {{"environment", block},
        {"settings_block", "# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"},
        {"instance_id", "l-1"}},
       block,
       "ORVELLE_CONFIG_URL",
       "https://l/p/ovl_a/pipeline.conf"},
  };
}

// A user's file whose comments and lines without "=" hold bytes that are not UTF-8 is read as
// systemd reads it: every byte of it is kept, the managed lines follow, and the service gets
// both the user's variables and the managed ones.
TEST_F(EnrollReaders, TheUsersEnvFileIsKeptByteForByteWhateverItsComments) {
  const std::string users =
      "# Einstellungen f\xfcr den Dienst\nHTTPS_PROXY=http://proxy.example:3128\r\n"
      "f\xfcr nichts\n; \xff\xfe\n";
  for (const auto& k : installed_kinds()) {
    fs::remove_all(root());
    write_scratch_file(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
    const fs::path env_file = root() / k.env_file;
    write_scratch_file(env_file, users);
    platform_.on("POST", "/agent/v1/" + k.kind + "/enroll", json_answer(k.answer.dump()));
    for (int run = 0; run < 2; ++run) {
      const ProcessResult r = enroll({k.kind, "--root", "root"});
      ASSERT_EQ(r.exit_code, 0) << k.kind << r.err;
      EXPECT_EQ(read_scratch_file(env_file), users + k.managed) << k.kind << run;
    }
    expect_read(env_file, "HTTPS_PROXY", "http://proxy.example:3128", k.kind, true);
    expect_read(env_file, k.variable, k.value, k.kind, true);
    take_requests();
  }
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// The managed lines follow the user's last line: an old assignment of a managed variable goes
// whole, every line it was continued over with it; a comment that ends in a backslash is ended by
// a blank line, as every version of systemd reads it; where the user's last line would take the
// managed lines in, the enrolment stops naming the file and the line, with nothing written.
TEST_F(EnrollReaders, TheManagedLinesAreReadAsWrittenAfterTheUsersLastLineOrNothingIsWritten) {
  const std::string continued = "A=1\nCUSTOM_ARGS=\"--a=1 \\\n  --cluster.name='eu west'\"\n";
  const std::string comment = "A=1\n# C:\\ProgramData\\\n";
  const std::string unclosed = "A=1\nB=\"--x\n";
  const std::string value_continued = "A=1\nB=x\\";
  const std::string quote_refusal =
      ": line 2: the value of B opens a quote that is not closed, so systemd would read the lines "
      "added after it as part of the value\n";
  const std::string backslash_refusal =
      ": line 2: the value of B ends in a backslash, which joins the next line to it, so systemd "
      "would read the lines added after it as part of the value\n";
  const struct {
    std::string kind;
    std::string users;
    std::string written;  // the file after; empty: refused with `refusal`
    std::string refusal = {};
  } cases[] = {
      {"alloy", continued, "A=1\n"},
      {"vector", continued, continued},
      {"logstash", continued, continued},
      {"vector", comment, comment + "\n"},
      {"alloy", comment, comment + "\n"},
      // The block opens with its marker, a comment line: systemd 253 takes that one in alone.
      {"logstash", comment, comment},
      {"vector", unclosed, "", quote_refusal},
      {"alloy", unclosed, "", quote_refusal},
      {"logstash", unclosed, "", quote_refusal},
      {"vector", value_continued, "", backslash_refusal},
      {"logstash", value_continued, "", backslash_refusal},
  };
  for (const auto& c : cases) {
    Installed k;
    for (const auto& i : installed_kinds()) {
      if (i.kind == c.kind) k = i;
    }
    fs::remove_all(root());
    write_scratch_file(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
    const fs::path env_file = root() / k.env_file;
    write_scratch_file(env_file, c.users);
    platform_.on("POST", "/agent/v1/" + k.kind + "/enroll", json_answer(k.answer.dump()));
    const auto before = scratch_tree(home_);
    const ProcessResult r = enroll({k.kind, "--root", "root"});
    const std::string where = k.kind + " after " + c.users;
    if (c.written.empty()) {
      EXPECT_EQ(r.exit_code, 1) << where;
      // The refusal says what to do after what is wrong.
      EXPECT_EQ(r.err, "error: " + env_file.string() + c.refusal.substr(0, c.refusal.size() - 1) +
                           "; edit the file there and run the command again\n")
          << where;
      EXPECT_EQ(r.out, "") << where;
      EXPECT_EQ(scratch_tree(home_), before) << where;
    } else {
      ASSERT_EQ(r.exit_code, 0) << where << r.err;
      EXPECT_EQ(read_scratch_file(env_file), c.written + k.managed) << where;
      expect_read(env_file, k.variable, k.value, where, true);
      expect_read(env_file, "A", "1", where, true);
    }
    take_requests();
  }
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// A comment of the user's that ends in a backslash continues over the managed block's first line
// alone up to systemd 253, and a line the user appends after the block is the service's. A second
// enrolment removes the block and ends that comment with a blank line, so that every version of
// systemd still gives the service the user's variable.
TEST_F(EnrollReaders, ALogstashReenrolmentKeepsTheUsersVariablesAsSystemdReadThem) {
  Installed k;
  for (const auto& i : installed_kinds()) {
    if (i.kind == "logstash") k = i;
  }
  const std::string comment = "# logs are copied to C:\\logs\\\n";
  const std::string proxy = "HTTPS_PROXY=http://proxy.example:3128\n";
  fs::remove_all(root());
  write_scratch_file(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
  const fs::path env_file = root() / k.env_file;
  write_scratch_file(env_file, comment);
  platform_.on("POST", "/agent/v1/logstash/enroll", json_answer(k.answer.dump()));
  ProcessResult r = enroll({"logstash", "--root", "root"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(read_scratch_file(env_file), comment + k.managed);
  // The user appends a line, as `echo LINE >> FILE` does.
  write_scratch_file(env_file, comment + k.managed + proxy);
  expect_read(env_file, "HTTPS_PROXY", "http://proxy.example:3128", "appended", true);

  r = enroll({"logstash", "--root", "root"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_scratch_file(env_file), comment + "\n" + proxy + k.managed);
  expect_read(env_file, "HTTPS_PROXY", "http://proxy.example:3128", "after", true);
  expect_read(env_file, k.variable, k.value, "after", true);
  take_requests();
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// The variables of a text as systemd `version` reads them, split into those of `names` and the
// others.
struct Split {
  std::map<std::string, std::string> named;
  std::map<std::string, std::string> others;
};
Split split(const std::vector<ov::env_file::Variable>& variables,
            const std::vector<std::string>& names) {
  Split out;
  for (const auto& [name, value] : variables) {
    (std::ranges::find(names, name) != names.end() ? out.named : out.others)[name] = value;
  }
  return out;
}
Split read_split(const std::string& text, int version, const std::vector<std::string>& names) {
  return split(ov::env_file::read_as(text, version).value(), names);
}

// The same as the machine's systemd reads the file; none without systemd or where it refuses it.
std::optional<Split> machine_split(const fs::path& file, const std::vector<std::string>& names) {
  const ov::test::SystemdReader* systemd = ov::test::SystemdReader::find();
  if (!systemd) return std::nullopt;
  const auto environment = systemd->environment(file);
  if (!environment) return std::nullopt;
  std::vector<ov::env_file::Variable> variables;
  for (const auto& [name, value] : *environment) variables.push_back({name, value});
  return split(variables, names);
}

// A user's assignment of a variable that the kind's managed lines set, where a comment ending in
// a backslash stands before it ("@" in a shape), or before a line of the user's: the first
// enrolment removes it wherever a version of systemd finds it, so a second enrolment keeps the
// file as the first wrote it and tells nothing. The managed variables are set once, by the
// managed lines, in every version of systemd and in the machine's; the user's other variables are
// read as systemd 254 read them; every other byte is the user's; and a warning names each line of
// the user's that systemd 253 and earlier took into the comment and read now.
TEST_F(EnrollReaders, TheFirstEnrolmentWritesTheEnvFileASecondKeeps) {
  const struct {
    std::string kind;
    std::string assignment;
    std::vector<std::string> managed;  // every variable the managed lines set
  } taken_over[] = {
      {"vector", "VECTOR_CONFIG=/etc/vector/old.toml", {"VECTOR_CONFIG"}},
      {"alloy", "CONFIG_FILE=/etc/alloy/old.alloy", {"CONFIG_FILE", "CUSTOM_ARGS"}},
      {"logstash",
       "SSL_CERT_FILE=/etc/ssl/old.pem",
       {"ORVELLE_CONFIG_URL", "RUBYOPT", "SSL_CERT_FILE"}},
      {"logstash", "RUBYOPT=-W0", {"ORVELLE_CONFIG_URL", "RUBYOPT", "SSL_CERT_FILE"}},
  };
  const struct {
    std::string users;    // "@" stands for the assignment taken over
    std::string written;  // the user's part of the file written
    std::vector<int> told;
    // Where it differs: the user's part before managed lines that open with a comment line.
    std::optional<std::string> before_block = std::nullopt;
  } shapes[] = {
      {"# vector share: \\\\fs\\vector\\\n@\n",
       "# vector share: \\\\fs\\vector\\\n\n",
       {},
       "# vector share: \\\\fs\\vector\\\n"},
      {"# c\\\n@\nA=1\n", "# c\\\n\nA=1\n", {}},
      {"A=1\n  ; C:\\logs\\\n@\r\nB=2\r\n", "A=1\n  ; C:\\logs\\\n\nB=2\r\n", {}},
      {"# a\\\n# b\\\n@\nA=1\n", "# a\\\n# b\\\n\nA=1\n", {}},
      {"# c\\\nA=1\n@\n", "# c\\\n\nA=1\n", {2}},
      {"# c\\\nB\\\nA=1\n@\n", "# c\\\n\nB\\\nA=1\n", {2, 3}},
      // Every version reads these alike: nothing is added, nothing told.
      {"# c\\\\\n@\nA=1\n", "# c\\\\\nA=1\n", {}},
      {"# c\\\r\n@\r\nA=1\r\n", "# c\\\r\nA=1\r\n", {}},
  };
  for (const auto& t : taken_over) {
    Installed k;
    for (const auto& i : installed_kinds()) {
      if (i.kind == t.kind) k = i;
    }
    platform_.on("POST", "/agent/v1/" + k.kind + "/enroll", json_answer(k.answer.dump()));
    const fs::path env_file = root() / k.env_file;
    for (const auto& shape : shapes) {
      std::string users = shape.users;
      users.replace(users.find('@'), 1, t.assignment);
      const std::string where = t.assignment + " in " + users;
      fs::remove_all(root());
      write_scratch_file(root() / "etc/logstash/logstash.yml", "pipeline.workers: 2\n");
      write_scratch_file(env_file, users);

      ProcessResult r = enroll({k.kind, "--root", "root"});
      ASSERT_EQ(r.exit_code, 0) << where << r.err;
      const std::string written =
          k.managed.starts_with('#') ? shape.before_block.value_or(shape.written) : shape.written;
      const std::string first = read_scratch_file(env_file);
      EXPECT_EQ(first, written + k.managed) << where;
      ASSERT_TRUE(first.ends_with(k.managed)) << where;
      std::string told;
      for (const int line : shape.told) {
        told += fmt::format(
            "warning: {}: line {} followed a comment that ends in a backslash, which systemd 253 "
            "and earlier took to continue over it; they read line {} now, as systemd 254 and "
            "later do\n",
            env_file.string(), line, line);
      }
      EXPECT_EQ(r.err, told) << where;

      // Set once, by the managed lines: the user's part sets none of them, in any version; the
      // user's variables are read as systemd 254 read them before.
      const std::string users_part = first.substr(0, first.size() - k.managed.size());
      const auto expected = read_split(users, 254, t.managed).others;
      for (const int version : {253, 254}) {
        EXPECT_EQ(read_split(users_part, version, t.managed).named.size(), 0u)
            << version << " " << where;
        Split got = read_split(first, version, t.managed);
        EXPECT_EQ(got.others, expected) << version << " " << where;
        EXPECT_EQ(got.named[k.variable], k.value) << version << " " << where;
      }
      write_scratch_file(work() / "users.env", users_part);
      if (const auto machine = machine_split(work() / "users.env", t.managed)) {
        EXPECT_EQ(machine->named.size(), 0u) << where;
        EXPECT_EQ(machine_split(env_file, t.managed).value().others, expected) << where;
      }
      expect_read(env_file, k.variable, k.value, where, true);

      r = enroll({k.kind, "--root", "root"});
      ASSERT_EQ(r.exit_code, 0) << where << r.err;
      EXPECT_EQ(read_scratch_file(env_file), first) << where;
      EXPECT_EQ(r.err, "") << where;
      take_requests();
    }
  }
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

// A kept environment file whose credential systemd 253 and earlier read otherwise than 254 and
// later (after a comment that ends in a backslash) holds no one credential: --reuse refuses it,
// naming the line and both versions, with nothing sent and the file as it was. Where every
// version reads the credential alike, whatever else they read otherwise, it is checked as before.
TEST_F(EnrollReaders, ReuseRefusesAKeptCredentialTheVersionsOfSystemdReadOtherwise) {
  const struct {
    std::string kind;
    std::string file;
    std::string line;      // "@" in a shape
    std::string old_line;  // "%" in a shape
    std::string variable;
    std::string check;
    std::optional<std::string> authorization;
    nlohmann::json answer;  // to an enrolment, which a refusal never sends
  } kept[] = {
      {"telegraf",
       "t.env",
       "TELEGRAF_CONTROLLER_TOKEN=tok-1",
       "TELEGRAF_CONTROLLER_TOKEN=tok-0",
       "TELEGRAF_CONTROLLER_TOKEN",
       "/agent/v1/telegraf/config",
       "Bearer tok-1",
       {{"token", "tok-2"}, {"instance_id", "i-2"}}},
      {"logstash",
       "l.env",
       "ORVELLE_CONFIG_URL=https://l/p/ovl_web/pipeline.conf",
       "ORVELLE_CONFIG_URL=https://l/p/ovl_old/pipeline.conf",
       "ORVELLE_CONFIG_URL",
       "/agent/v1/logstash/ovl_web/pipeline.conf",
       std::nullopt,
       {{"instance_id", "l-2"},
        {"environment",
         "# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p/ovl_new/pipeline.conf\n"
         "# END orvelle\n"},
        {"settings_block", "# BEGIN orvelle\n# END orvelle\n"}}},
  };
  const std::string differ =
      ": a comment ends in a backslash, which systemd 253 and earlier take to continue it over the "
      "next line and systemd 254 and later do not, so only systemd 254 and later read line ";
  const struct {
    std::string text;
    std::string refusal;  // empty: the credential is checked
  } shapes[] = {
      {"# vector share: \\\\fs\\vector\\\n@\nORVELLE_INSTANCE_ID=i-1\n", "line 1" + differ + "2"},
      {"%\n# c\\\n@\n", "line 2" + differ + "3"},
      {"# a\\\nB=1\n# c\\\n@\n", "line 3" + differ + "4"},
      // Only systemd 253 and earlier set it: 254 reads its line as part of A's value.
      {"# c\\\nA=\"x\n@\n\"\n", "line 1" + differ + "2"},
      // Every version reads the credential alike.
      {"# c\\\\\n@\n", ""},
      {"# c\\\r\n@\r\n", ""},
      {"# c\\\n\n@\n", ""},
      {"# c\\\nA=1\n@\n", ""},
  };
  for (const auto& k : kept) {
    platform_.on("GET", k.check, json_answer("{}"));
    platform_.on("POST", "/agent/v1/" + k.kind + "/enroll", json_answer(k.answer.dump()));
    const fs::path file = work() / k.file;
    for (const auto& shape : shapes) {
      std::string text = shape.text;
      text.replace(text.find('@'), 1, k.line);
      if (const std::size_t old = text.find('%'); old != std::string::npos) {
        text.replace(old, 1, k.old_line);
      }
      write_scratch_file(file, text);
      const auto before = scratch_tree(home_);
      const ProcessResult r = enroll({k.kind, "--reuse", "--out", k.file});
      const auto requests = take_requests();
      const std::string where = k.kind + " keeping " + text;
      if (!shape.refusal.empty()) {
        EXPECT_EQ(r.exit_code, 1) << where;
        EXPECT_EQ(r.err, "error: " + file.string() + ": " + shape.refusal +
                             "; the versions of systemd in use read " + k.variable +
                             " otherwise, so the kept credential cannot be checked: edit the file "
                             "there and run the command again\n")
            << where;
        EXPECT_EQ(r.out, "") << where;
        EXPECT_TRUE(requests.empty()) << where;
        EXPECT_EQ(scratch_tree(home_), before) << where;
        continue;
      }
      EXPECT_EQ(r.exit_code, 0) << where << r.err;
      EXPECT_EQ(r.out, "h1 is still enrolled; kept " + file.string() + "\n") << where;
      ASSERT_EQ(requests.size(), 1u) << where;
      EXPECT_EQ(requests[0].target, k.check) << where;
      EXPECT_EQ(requests[0].header("authorization"), k.authorization) << where;
      EXPECT_EQ(scratch_tree(home_), before) << where;
    }
  }
}

// A kept file with a comment that is not UTF-8 still holds its credential for systemd: a rerun
// with --reuse presents it instead of enrolling again.
TEST_F(EnrollReaders, ReuseReadsAKeptFileWithAForeignCommentAsSystemdDoes) {
  write_scratch_file(work() / "t.env",
                     "# Schl\xfcssel\nTELEGRAF_CONTROLLER_TOKEN=tok-1\nORVELLE_INSTANCE_ID=i-1\n");
  platform_.on("GET", "/agent/v1/telegraf/config", json_answer("{}"));
  ProcessResult r = enroll({"telegraf", "--reuse", "--out", "t.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "h1 is still enrolled; kept " + (work() / "t.env").string() + "\n");
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer tok-1");

  write_scratch_file(work() / "l.env",
                     "# f\xfcr Logstash\n# BEGIN orvelle\n"
                     "ORVELLE_CONFIG_URL=https://l/p/ovl_web/pipeline.conf\n# END orvelle\n");
  platform_.on("GET", "/agent/v1/logstash/ovl_web/pipeline.conf", json_answer("{}"));
  r = enroll({"logstash", "--reuse", "--out", "l.env"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "h1 is still enrolled; kept " + (work() / "l.env").string() + "\n");
  requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/agent/v1/logstash/ovl_web/pipeline.conf");

  // Vector reads its bootstrap as TOML, in whichever form it holds the header.
  write_scratch_file(
      work() / "boot.toml",
      "[provider.request]\nheaders = { \"Authorization\" = 'Bearer v\\1' } # kept\n");
  platform_.on("GET", "/agent/v1/vector/config", json_answer("{}"));
  r = enroll({"vector", "--reuse", "--out", "boot.toml"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "h1 is still enrolled; kept " + (work() / "boot.toml").string() + "\n");
  requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer v\\1");
}

// A Telegraf answer whose token is there but refused says what is wrong with it; "no token" is
// said only of an answer that holds none.
TEST_F(EnrollReaders, ARefusedTelegrafTokenIsToldForWhatIsWrongWithIt) {
  const struct {
    nlohmann::json answer;
    std::string out;
    std::string err;
  } cases[] = {
      {{{"token", "a\uFDD0"}, {"instance_id", "i-1"}},
       "t.env",
       "the answer's token holds a noncharacter (U+FDD0) at character 2: systemd does not accept "
       "it in an environment file, so it cannot stand unquoted in an environment file"},
      {{{"token", "\"tok"}, {"instance_id", "i-1"}},
       "t.env",
       "the answer's token holds a quote (U+0022) at character 1: a shell removes it, and systemd "
       "does at the start, so it cannot stand unquoted in an environment file"},
      {{{"env", "export TELEGRAF_CONTROLLER_TOKEN=tok\nORVELLE_INSTANCE_ID=i-1\n"}},
       "t.env",
       "the answer's env sets TELEGRAF_CONTROLLER_TOKEN on line 1 as \"export "
       "TELEGRAF_CONTROLLER_TOKEN\", which systemd drops as no variable name, so the agent would "
       "get no TELEGRAF_CONTROLLER_TOKEN"},
      {{{"env", "export TELEGRAF_CONTROLLER_TOKEN=tok\n"}},
       "t.plist",
       "the answer's env sets TELEGRAF_CONTROLLER_TOKEN on line 1 as \"export "
       "TELEGRAF_CONTROLLER_TOKEN\", which systemd drops as no variable name, so the agent would "
       "get no TELEGRAF_CONTROLLER_TOKEN"},
      {{{"env", "TELEGRAF_CONTROLLER_TOKEN=\"a\nb\"\n"}},
       "t.env",
       "the answer's env gives TELEGRAF_CONTROLLER_TOKEN a value that holds a control character "
       "(U+000A) at character 2, which would end the request header"},
      {{{"token", "  "}},
       "t.plist",
       "the answer's token is only blanks, which a request header loses"},
      {{{"instance_id", "i-1"}},
       "t.env",
       "no token in the answer to POST /agent/v1/telegraf/enroll"},
      {{{"env", "TELEGRAF_CONTROLLER_TOKEN=\n"}},
       "t.env",
       "no token in the answer to POST /agent/v1/telegraf/enroll"},
  };
  const auto before = scratch_tree(home_);
  for (const auto& c : cases) {
    platform_.on("POST", "/agent/v1/telegraf/enroll", json_answer(c.answer.dump()));
    const ProcessResult r = enroll({"telegraf", "--out", c.out});
    EXPECT_EQ(r.exit_code, 1) << c.answer.dump();
    EXPECT_EQ(r.err, "error: " + c.err + "\n") << c.answer.dump();
    EXPECT_EQ(scratch_tree(home_), before) << c.answer.dump();
  }
  take_requests();
}

}  // namespace
