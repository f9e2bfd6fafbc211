/*
 * Tests the configuration layer. It covers how environment variables become start-up settings, how
 * the TOML file of contexts is written and parsed, and how a context's server, token and CA path
 * are chosen with environment overrides. It also covers how the file is loaded, saved and updated
 * on disk under a lock, with owner and mode checks. Pure functions are driven through env_of and
 * in-memory Config values. File tests use the ConfigFiles fixture, which gives each test a fresh
 * temporary directory and removes it afterwards. Tests that give a file to another uid need root
 * and skip otherwise.
 */
#include "ov/app/config.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "ov/commands/context.hpp"
#include "ov/core/file_lock.hpp"
#include "ov/spec/canonical.hpp"
#include "process_runner.hpp"

namespace ov::config {
namespace {

namespace fs = std::filesystem;

// Builds an EnvLookup from a fixed map, so settings_from sees only these variables. The lambda
// owns the map by move, so it outlives this call. A name absent from the map reads as unset
// (nullopt), never as an empty string.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// ORVELLECTL_CONFIG beats XDG_CONFIG_HOME, which beats HOME, for the config file. XDG_CACHE_HOME
// beats HOME for the cache. The first case shows XDG_CONFIG_HOME has no bearing on the cache
// directory. With nothing set, both paths are relative to the current directory.
TEST(Settings, ConfigPathAndCacheDirFollowTheFirstVariableSet) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string config, cache;
  };
  const Case cases[] = {
      {{{"ORVELLECTL_CONFIG", "/etc/o.toml"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
       "/etc/o.toml",
       "/h/.cache/orvellectl"},
      {{{"XDG_CONFIG_HOME", "/x"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}},
       "/x/orvellectl/config.toml",
       "/c/orvellectl"},
      {{{"HOME", "/h"}}, "/h/.config/orvellectl/config.toml", "/h/.cache/orvellectl"},
      {{}, ".config/orvellectl/config.toml", ".cache/orvellectl"},
  };
  for (const auto& c : cases) {
    const auto s = settings_from(env_of(c.env));
    EXPECT_EQ(s.config_path, fs::path(c.config));
    EXPECT_EQ(s.cache_dir, fs::path(c.cache));
  }
}

// Server and token count only when non-empty and valid text: the empty server and the token
// holding byte 0xff both read as unset. The CA path keeps its raw bytes. With no wait setting, the
// poll interval is two seconds.
TEST(Settings, OverridesCountOnlyWhenSetNonEmptyAndText) {
  auto s = settings_from(env_of({{"ORVELLECTL_SERVER", ""},
                                 {"ORVELLECTL_TOKEN", "ovt_\xff"},
                                 {"ORVELLECTL_CA_CERT", "/ca/\xff.pem"}}));
  EXPECT_FALSE(s.server);
  EXPECT_FALSE(s.token);
  ASSERT_TRUE(s.ca_cert);  // a platform path: any bytes
  EXPECT_EQ(s.ca_cert->native(), "/ca/\xff.pem");
  EXPECT_EQ(s.wait_interval, std::chrono::seconds(2));

  // A second call builds everything afresh: the CA path set by the first environment is absent
  // here and reads as unset, so nothing carries over.
  s = settings_from(env_of({{"ORVELLECTL_SERVER", "https://e"}, {"ORVELLECTL_TOKEN", "ovt_1"}}));
  EXPECT_EQ(s.server, "https://e");
  EXPECT_EQ(s.token, "ovt_1");
  EXPECT_FALSE(s.ca_cert);
}

// Context names and values chosen to exercise the writer. A dotted name must be quoted as a TOML
// key, while a name of letters, hyphen, underscore and digits stays bare. One token holds a quote
// and a backslash, another holds control characters, and a CA path holds a space.
Config sample() {
  Config c;
  c.current = "prod";
  c.contexts["prod"] = Ctx{"https://prod.example.com", "ovt_p", std::nullopt};
  c.contexts["lab.example.com"] =
      Ctx{"https://lab.example.com:8443", "ovt_\"q\\", fs::path("/etc/ca dir/ca.pem")};
  c.contexts["a-b_9"] = Ctx{"http://127.0.0.1:1", "ovt_\n\t\x01", std::nullopt};
  return c;
}

TEST(ConfigFile, LayoutIsFixedAndReadsBack) {
  const Config c = sample();
  const auto text = to_toml(c);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "current = \"prod\"\n"
            "\n"
            "[contexts.a-b_9]\n"
            "server = \"http://127.0.0.1:1\"\n"
            "token = \"ovt_\\n\\t\\u0001\"\n"
            "\n"
            "[contexts.\"lab.example.com\"]\n"
            "server = \"https://lab.example.com:8443\"\n"
            "token = \"ovt_\\\"q\\\\\"\n"
            "ca_cert = \"/etc/ca dir/ca.pem\"\n"
            "\n"
            "[contexts.prod]\n"
            "server = \"https://prod.example.com\"\n"
            "token = \"ovt_p\"\n");
  const auto back = parse(*text);
  ASSERT_TRUE(back) << back.error().full_text();
  EXPECT_EQ(*back, c);
}

// An empty Config still writes the [contexts] header, and a current alone adds a blank line before
// it. On input the header is optional: a file with only current, or an empty file, parses to the
// same values.
TEST(ConfigFile, EmptyConfigsAndACurrentAlone) {
  EXPECT_EQ(to_toml(Config{}).value(), "[contexts]\n");
  Config only_current;
  only_current.current = "gone";
  EXPECT_EQ(to_toml(only_current).value(), "current = \"gone\"\n\n[contexts]\n");
  EXPECT_EQ(parse("current = \"gone\"\n").value(), only_current);
  EXPECT_EQ(parse("").value(), Config{});
}

// to_toml fails rather than write a path holding byte 0xff, since the TOML string must be valid
// UTF-8. The error text is checked exactly.
TEST(ConfigFile, ACaPathThatIsNotTextCannotBeSaved) {
  Config c;
  c.contexts["x"] = Ctx{"https://x", "ovt_x", fs::path("/ca/\xff")};
  const auto text = to_toml(c);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().full_text(), "path contains invalid UTF-8 characters");
}

// Each case pairs a broken file with a fragment its error must contain. A duplicate key (third
// case) and an unclosed header (last case) are reported by line.
TEST(ConfigFile, ReaderErrors) {
  struct Case {
    const char* text;
    const char* contains;
  };
  const Case cases[] = {
      {"[contexts.a]\ntoken = \"t\"\n", "missing field `server`"},
      {"[contexts.a]\nserver = \"s\"\n", "missing field `token`"},
      {"[contexts.a]\nserver = \"s\"\nserver = \"t\"\ntoken = \"t\"\n", "line 3"},
      {"[contexts.a]\nserver = 5\ntoken = \"t\"\n", "invalid type: integer, expected a string"},
      {"current = true\n", "invalid type: boolean, expected a string"},
      {"contexts = 1\n", "invalid type: integer, expected a table"},
      {"[contexts\n", "line 1"},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().full_text().find(c.contains), std::string::npos)
        << c.text << " -> " << r.error().full_text();
  }
  // Deep nesting is refused by the reader, not by running out of stack.
  const std::string deep = "x = " + std::string(100000, '[');
  // A hundred thousand opening brackets: the error must mention nesting, so the refusal comes from
  // a depth check the reader reports.
  const auto nested = parse(deep);
  ASSERT_FALSE(nested);
  EXPECT_NE(nested.error().full_text().find("nested"), std::string::npos);

  // Unknown keys are ignored.
  const auto r =
      parse("colour = 1\n[contexts.a]\nserver = \"http://s\"\ntoken = \"t\"\nextra = [1]\n");
  // Unknown keys are skipped at both levels, the top-level colour and the extra array inside a
  // context, and the known fields of that context still read.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->contexts.at("a").server, "http://s");
}

// Servers that earlier versions saved and the check of server URLs now refuses.
const std::string refused_servers[] = {
    "https://u:pw@host.example", "https://host.example/?tenant=a", "https://host.example/#x",
    "127.0.0.1:18099",           "HTTP://host.example",            "https://host\\x",
    "https://host\tx",          "https://host\nerror: x",        std::string("https://host\0x", 14),
};

// A file that holds such a server beside good ones reads, and writes back, as it is.
TEST(ConfigFile, ContextsWithARefusedServerAreReadAndKeptAsWritten) {
  // One good context, then one old context per refused server. Each server is written through
  // canonical::write_basic_string so that tabs, line feeds and the NUL byte reach the file as
  // escapes.
  std::string text = "current = \"old0\"\n\n[contexts.good]\nserver = \"https://good\"\n"
                     "token = \"ovt_g\"\n";
  // Context names old0, old1 and so on follow the array index. current names old0, a refused one,
  // yet parsing must still succeed.
  for (std::size_t i = 0; i < std::size(refused_servers); ++i) {
    text += fmt::format("\n[contexts.old{}]\nserver = {}\ntoken = \"ovt_{}\"\n", i,
                        canonical::write_basic_string(refused_servers[i]), i);
  }
  const auto read = parse(text);
  ASSERT_TRUE(read) << read.error().full_text();
  // No context is dropped. The comparison includes the entry built with explicit length 14, so a
  // NUL in the middle must survive reading rather than cut the server short.
  ASSERT_EQ(read->contexts.size(), 1 + std::size(refused_servers));
  for (std::size_t i = 0; i < std::size(refused_servers); ++i) {
    EXPECT_EQ(read->contexts.at("old" + std::to_string(i)).server, refused_servers[i]);
  }
  // Writing the value read and parsing it again gives the same Config, so saving a file never
  // rewrites or loses a refused server.
  const auto written = to_toml(*read);
  ASSERT_TRUE(written);
  EXPECT_EQ(parse(*written).value(), *read);
}

// Such a context is refused only where its server would be used: chosen, and not overridden by
// ORVELLECTL_SERVER. The refusal names the context and how to replace it; the server is absent.
TEST(Contexts, ARefusedServerIsRefusedOnlyWhereItWouldBeUsed) {
  Config c;
  c.current = "old";
  c.contexts["good"] = Ctx{"https://good", "ovt_g", std::nullopt};
  c.contexts["old"] = Ctx{"https://u:pw@host", "ovt_o", std::nullopt};
  c.contexts["my old"] = Ctx{"https://host/?tenant=a", "ovt_m", std::nullopt};
  StartupSettings none, env_server, env_token, both;
  env_server.server = "https://env";
  env_token.token = "ovt_env";
  both.server = "https://env";
  both.token = "ovt_env";
  // The user and password are shown as ***. The context name in the login hint is quoted only when
  // it needs it, as the my old case shows.
  const std::string old_refusal =
      "context old: server \"https://***@host\": a user name or password does not belong in a "
      "server URL; replace it with `orvellectl login --name old --server URL`, or choose another "
      "with `orvellectl context use NAME`";
  struct Case {
    std::optional<std::string> context;
    const StartupSettings* settings;
    std::optional<std::string> server, token, refusal;
  };
  // Each case gives the context chosen (nullopt means current), the settings, and the expected
  // server, token and refusal. An ORVELLECTL_SERVER override clears the refusal because the saved
  // server goes unused. A token override alone does not. A refused server resolves as no server
  // while the token is kept.
  const Case cases[] = {
      {std::nullopt, &none, std::nullopt, "ovt_o", old_refusal},
      {"old", &none, std::nullopt, "ovt_o", old_refusal},
      {"old", &env_token, std::nullopt, "ovt_env", old_refusal},
      {"old", &env_server, "https://env", "ovt_o", std::nullopt},
      {std::nullopt, &both, "https://env", "ovt_env", std::nullopt},
      {"good", &none, "https://good", "ovt_g", std::nullopt},
      {"my old", &none, std::nullopt, "ovt_m",
       "context \"my old\": server \"https://host/?tenant=a\": a query does not belong in a "
       "server URL; replace it with `orvellectl login --name \"my old\" --server URL`, or choose "
       "another with `orvellectl context use NAME`"},
  };
  for (const auto& k : cases) {
    // Resolution succeeds even for a refused server. The refusal rides in refused_server, which
    // run_command hands to the transport, so it fails only when a request is sent.
    const auto r = resolve_credentials(c, k.context, *k.settings);
    ASSERT_TRUE(r) << k.context.value_or("(current)");
    EXPECT_EQ(r->server, k.server) << k.context.value_or("(current)");
    EXPECT_EQ(r->token, k.token) << k.context.value_or("(current)");
    EXPECT_EQ(r->refused_server, k.refusal) << k.context.value_or("(current)");
  }
}

// Fixture giving each test its own directory. The pattern is a writable array because mkdtemp
// fills in the XXXXXX in place. TearDown removes the whole tree.
class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ov-config-XXXXXX";
    // A fatal failure in SetUp stops the test before its body runs, so a body never sees an empty
    // dir_.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Loading from a folder that does not exist yields an empty Config and creates nothing, not even
// the folder.
TEST_F(ConfigFiles, MissingFileIsEmptyAndNothingIsCreated) {
  const auto c = load(dir_ / "no" / "config.toml");
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, Config{});
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// save creates the missing parent folders and writes the file with mode 0600. The mask 0777 drops
// the file-type bits of st_mode before comparing.
TEST_F(ConfigFiles, SaveCreatesTheDirectoryWithMode0600AndLoadReadsItBack) {
  const fs::path path = dir_ / "x" / "orvellectl" / "config.toml";
  ASSERT_TRUE(save(sample(), path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load(path).value(), sample());
}

// Every failure is prefixed with reading and the path: a directory where the file should be, a
// byte that is not UTF-8, and a missing field, which shows parse errors pass through load with the
// path in front.
TEST_F(ConfigFiles, UnreadableOrBrokenFilesNameThePath) {
  fs::create_directories(dir_ / "dir.toml");
  auto r = load(dir_ / "dir.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(),
            "reading " + (dir_ / "dir.toml").string() + ": not a regular file");

  { std::ofstream(dir_ / "bad.toml") << "current = \"\xff\"\n"; }
  r = load(dir_ / "bad.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(),
            "reading " + (dir_ / "bad.toml").string() + ": stream did not contain valid UTF-8");

  { std::ofstream(dir_ / "broken.toml") << "[contexts.a]\nserver = \"s\"\n"; }
  r = load(dir_ / "broken.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(),
            "reading " + (dir_ / "broken.toml").string() + ": missing field `token`");
}

// The file chooses where tokens go: one that another user could have written is refused before
// anything of it is read, naming the file and the fix.
TEST_F(ConfigFiles, AFileOthersCouldHaveWrittenIsRefused) {
  const fs::path path = dir_ / "config.toml";
  ASSERT_TRUE(save(sample(), path));
  struct Case {
    mode_t mode;
    bool refused;
  };
  // Only a write bit for group or others refuses: 0644 reads, while 0620 and 0602 do not. The
  // message prints the mode as four octal digits, for example 0620.
  const Case cases[] = {{0600, false}, {0400, false}, {0644, false}, {0620, true},
                        {0602, true},  {0666, true},  {0660, true},  {0622, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const auto r = load(path);
    if (!c.refused) {
      EXPECT_TRUE(r) << std::oct << c.mode << ": " << r.error().full_text();
      continue;
    }
    ASSERT_FALSE(r) << std::oct << c.mode;
    EXPECT_EQ(r.error().full_text(),
              fmt::format("reading {0}: writable by group or others (mode {1:04o}): run `chmod 600 "
                          "{0}`",
                          path.string(), c.mode));
    EXPECT_EQ(exit_code(r.error()), 1);
  }

  // Only root can give a file away; the owner check then refuses it whatever its mode, with a way
  // out that leaves it its owner's.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Mode 0600 leaves only the owner check to refuse the file. The message names uid 65534 as it
  // stands.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const auto r = load(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(),
            fmt::format("reading {0}: owned by uid 65534, not by you or root: run this as uid "
                        "65534, or run with root's own home (`sudo -H …`, or `HOME=/root …`)",
                        path.string()));
}

// The first update creates the folders and the file. The lock beside it, path plus .lock, gets
// 0600, and the config's folder gets 0700. The mask 07777 also checks that no setuid, setgid or
// sticky bit is set.
TEST_F(ConfigFiles, UpdateChangesTheFileUnderItsLockAndAFailedChangeSavesNothing) {
  const fs::path path = dir_ / "new" / "orvellectl" / "config.toml";
  ASSERT_TRUE(update(path, [](Config& c) -> Result<void> {
    set_context(c, "a", Ctx{"https://a", "ovt_a", std::nullopt});
    return {};
  }));
  struct stat st {};
  ASSERT_EQ(::stat((path.string() + ".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // The change cleared the contexts in memory and then failed. Nothing is saved, so the single
  // context from the first update still loads.
  const auto refused = update(path, [](Config& c) -> Result<void> {
    c.contexts.clear();
    return fail_plain("no context b");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "no context b");
  EXPECT_EQ(load(path).value().contexts.size(), 1u);

  // A file that cannot be read is not replaced by a change of an empty one.
  { std::ofstream(path) << "current = [\n"; }
  // A file that does not parse makes update fail before the change runs: changed stays false and
  // the broken file is left as it is.
  bool changed = false;
  EXPECT_FALSE(update(path, [&](Config&) -> Result<void> {
    changed = true;
    return {};
  }));
  EXPECT_FALSE(changed);
}

// An empty ORVELLECTL_CONFIG names no file: reading and changing are refused, and nothing is
// made in the current folder (no lock file, no folder).
TEST_F(ConfigFiles, AnEmptyPathIsRefusedAndNothingIsMade) {
  const fs::path before = fs::current_path();
  // Moving into dir_ means a lock file or folder made relative to the empty path would land there
  // and make dir_ non-empty. The move back comes before any ASSERT, so a failed assertion cannot
  // leave the process inside a directory TearDown removes.
  fs::current_path(dir_);
  const std::string refusal =
      "ORVELLECTL_CONFIG is empty: set it to the path of the configuration file, or unset it";
  const auto read = load("");
  bool changed = false;
  const auto updated = update("", [&](Config&) -> Result<void> {
    changed = true;
    return {};
  });
  fs::current_path(before);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().full_text(), refusal);
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().full_text(), refusal);
  EXPECT_EQ(exit_code(updated.error()), 1);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(fs::is_empty(dir_));
}

// Collects everything written into text, so the test can compare what update reports on standard
// error. Its write never fails.
class NoteWriter : public Writer {
 public:
  Result<void> write(std::string_view bytes) override {
    text += bytes;
    return {};
  }
  std::string text;
};

// While another process holds the lock the change waits: after a second it says on standard
// error which lock it waits for, and after its bound it gives up naming the lock, changing
// nothing. The clock here moves only when the wait pauses.
TEST_F(ConfigFiles, AHeldLockIsToldAndWaitedForUpToABound) {
  const fs::path path = dir_ / "config.toml";
  const fs::path lock_path = dir_ / "config.toml.lock";
  ASSERT_TRUE(save(sample(), path));
  // The lock is taken here first, so update finds it held. Both the result and the optional it
  // carries must hold a value.
  auto holder = lib::try_lock_file(lock_path);
  ASSERT_TRUE(holder && holder->has_value());

  NoteWriter err;
  lib::LockWait wait = told_lock_wait(err);
  // Replaced clock: now returns at, and each pause advances at by the span asked for. The 30 s
  // bound is reached with no real waiting.
  std::chrono::steady_clock::time_point at{};
  wait.now = [&] { return at; };
  wait.pause = [&](std::chrono::milliseconds span) { at += span; };
  const auto clear_all = [](Config& c) -> Result<void> {
    c.contexts.clear();
    return {};
  };
  // update gives up: the error names the lock and the 30 s held, the waiting notice is written
  // once, and the file keeps the sample's contexts.
  const auto given_up = update(path, clear_all, wait);
  ASSERT_FALSE(given_up);
  EXPECT_EQ(given_up.error().full_text(),
            "\"" + lock_path.string() +
                "\": another process has held it for 30 s: end that process (a stopped or hung "
                "command, possibly of another user), then try again");
  EXPECT_EQ(exit_code(given_up.error()), 1);
  EXPECT_EQ(err.text,
            "waiting for \"" + lock_path.string() + "\", which another process holds\n");
  EXPECT_EQ(load(path).value(), sample());

  // Let go after two seconds: the change is made, told once.
  err.text.clear();
  // Second round from a reset clock. The pause releases the lock once two seconds have passed,
  // after the one-second notice, so the notice appears once and the change is saved.
  at = {};
  const auto start = at;
  wait.pause = [&](std::chrono::milliseconds span) {
    at += span;
    if (at - start >= std::chrono::seconds(2)) holder->reset();
  };
  ASSERT_TRUE(update(path, clear_all, wait));
  EXPECT_EQ(err.text,
            "waiting for \"" + lock_path.string() + "\", which another process holds\n");
  EXPECT_TRUE(load(path).value().contexts.empty());
}

// A lock file of another user could be held by them for ever: it is refused before any wait,
// naming it and the fix, and the file is left as it is.
TEST_F(ConfigFiles, ALockFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const fs::path path = dir_ / "config.toml";
  const fs::path lock_path = dir_ / "config.toml.lock";
  ASSERT_TRUE(save(sample(), path));
  { std::ofstream{lock_path}; }
  // Mode 0666 on the other user's lock shows the refusal rests on ownership alone, not on whether
  // the file can be written.
  ASSERT_EQ(::chmod(lock_path.c_str(), 0666), 0);
  ASSERT_EQ(::chown(lock_path.c_str(), 65534, 65534), 0);
  NoteWriter err;
  const auto refused = update(path, [](Config& c) -> Result<void> {
    c.contexts.clear();
    return {};
  }, told_lock_wait(err));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(),
            fmt::format("\"{0}\": owned by uid 65534, not by you or root, who could hold it for "
                        "ever: run `rm {0}` (it holds nothing)",
                        lock_path.string()));
  // Nothing on standard error: the owner check runs before any wait starts, so no waiting notice
  // is written.
  EXPECT_EQ(err.text, "");
  EXPECT_EQ(load(path).value(), sample());
}

// The commands the refusals tell the user to run name the file as one word of the shell, blanks,
// quotes and all: pasted into a shell (sh here, as the user's would read it), each acts on that
// very file.
TEST_F(ConfigFiles, TheFixesToRunNameThePathAsOneShellWord) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // The folder name holds a blank, a single quote, a dollar sign, a semicolon and an asterisk.
  // Unquoted, the shell would split, expand or end a command at each of these.
  const fs::path folder = dir_ / "my config" / "it's $HOME; a*";
  const fs::path path = folder / "config.toml";
  const fs::path lock_path = folder / "config.toml.lock";
  ASSERT_TRUE(save(sample(), path));
  { std::ofstream{lock_path}; }
  ASSERT_EQ(::chown(lock_path.c_str(), 65534, 65534), 0);
  NoteWriter err;
  const auto locked = update(path, [](Config&) -> Result<void> { return {}; }, told_lock_wait(err));
  ASSERT_FALSE(locked);
  // Mode 0664 gives group write, so load refuses with the chmod hint.
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  const auto writable = load(path);
  ASSERT_FALSE(writable);

  const struct {
    std::string text;
    std::string command;  // the command's name before the path
    fs::path path;
  } hints[] = {{locked.error().full_text(), "rm ", lock_path},
               {writable.error().full_text(), "chmod 600 ", path}};
  for (const auto& hint : hints) {
    // Finds the backquoted command and takes what follows, up to the closing backquote, as the
    // path word. For rm, from starts just past the backquote, the letters rm and the space.
    const std::size_t at = hint.text.find("`" + hint.command);
    ASSERT_NE(at, std::string::npos) << hint.text;
    const std::size_t from = at + 1 + hint.command.size();
    const std::string word = hint.text.substr(from, hint.text.find('`', from) - from);
    ov::test::ProcessOptions o;
    // printf %s prints its single argument with no line feed. out therefore equals the path only
    // if sh read the word as exactly one argument with nothing expanded.
    o.args = {"-c", "printf %s " + word};
    const auto printed = ov::test::run_process("/bin/sh", o);
    EXPECT_EQ(printed.exit_code, 0) << hint.text;
    EXPECT_EQ(printed.out, hint.path.string()) << hint.text;
  }
}

// Setting an existing name replaces its whole entry, so the old ca_cert goes. The count stays
// three and the name becomes current.
TEST(Contexts, SetContextReplacesAndMakesCurrent) {
  Config c = sample();
  set_context(c, "lab.example.com", Ctx{"https://new", "ovt_new", std::nullopt});
  EXPECT_EQ(c.current, "lab.example.com");
  EXPECT_EQ(c.contexts.size(), 3u);
  EXPECT_EQ(c.contexts.at("lab.example.com").token, "ovt_new");
  EXPECT_FALSE(c.contexts.at("lab.example.com").ca_cert);
}

// The host is lower-cased and stripped of user, port and path. IPv4 in short, hex, octal or
// single-number form becomes dotted decimal, and the longest run of zero groups in IPv6 is
// compressed, so 0:0:1:0:0:0:0:1 becomes 0:0:1::1. A URL that fails to parse comes back whole, for
// example a port of 99999 or a 256 octet.
TEST(Contexts, DefaultNameIsTheHostAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Tenant.Example.COM:8443", "tenant.example.com"},
      {"https://user:pw@host.example/api", "host.example"},
      {"http://127.0.0.1:8080", "127.0.0.1"},
      {"https://[::1]:9000", "[::1]"},
      {"https://bücher.example", "xn--bcher-kva.example"},
      {"https://", "https://"},
      {"not a url", "not a url"},
      {"https://host:port", "https://host:port"},
      {"https://host:99999", "https://host:99999"},
      {"http://127.1", "127.0.0.1"},
      {"http://0x7F.0.0.1:80", "127.0.0.1"},
      {"http://0177.0.0.01", "127.0.0.1"},
      {"http://2130706433", "127.0.0.1"},
      {"http://1.2.3.4.", "1.2.3.4"},
      {"http://256.0.0.1", "http://256.0.0.1"},
      {"http://1.2.3.4.5", "http://1.2.3.4.5"},
      {"http://host.09", "http://host.09"},
      {"https://[::ffff:1.2.3.4]", "[::ffff:102:304]"},
      {"https://[0:0:1:0:0:0:0:1]:443", "[0:0:1::1]"},
      {"https://[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},
      {"https://[::1]:65536", "https://[::1]:65536"},
  };
  for (const auto& [server, name] : cases) EXPECT_EQ(default_context_name(server), name) << server;
}

// The host as the URL Standard reads it today: current IDNA tables (a capital sharp s is kept,
// not folded to "ss"; Georgian capitals are mapped), an ASCII "xn--" label lower-cased.
TEST(Contexts, DefaultNameIsTheHostTheUrlStandardReads) {
  // A capital sharp s is lowered, not folded to ss. Georgian capitals map to their lower forms, a
  // soft hyphen is dropped, and a caret in the path leaves the host alone.
  const std::pair<const char*, const char*> cases[] = {
      {"http://FAẞ.de", "xn--fa-hia.de"},
      {"https://Ა.example:8443/", "xn--lod.example"},
      {"https://ᲐᲑ.example", "xn--lodc.example"},
      {"http://XN--A.example", "xn--a.example"},
      {"https://xn--a.xn--zca", "xn--a.xn--zca"},
      {"https://h.example/a^b", "h.example"},
      {"https://a\u00adb.example", "ab.example"},
  };
  for (const auto& [server, name] : cases) EXPECT_EQ(default_context_name(server), name) << server;
}

// With no context and no overrides, current (prod) is chosen. A token override alone keeps the
// chosen context's server. An unknown context fails as a plain error even when both overrides are
// set, so a mistyped name is never masked. A current that names no context resolves to no server
// and no token, not an error.
TEST(Contexts, ResolveChoosesTheContextAndAppliesEachOverrideAlone) {
  const Config c = sample();
  StartupSettings none;
  auto r = resolve_credentials(c, std::nullopt, none);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->server, "https://prod.example.com");
  EXPECT_EQ(r->token, "ovt_p");

  StartupSettings token_only;
  token_only.token = "ovt_env";
  r = resolve_credentials(c, std::string("lab.example.com"), token_only);
  EXPECT_EQ(r->server, "https://lab.example.com:8443");
  EXPECT_EQ(r->token, "ovt_env");

  StartupSettings both;
  both.server = "https://env";
  both.token = "ovt_env";
  r = resolve_credentials(c, std::string("nope"), both);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), "no context nope");
  EXPECT_EQ(r.error().kind(), ErrorKind::plain);

  Config dangling;
  dangling.current = "gone";
  r = resolve_credentials(dangling, std::nullopt, none);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->server);
  EXPECT_FALSE(r->token);
}

// Only lab carries a CA path, so current (prod) gives none. An unknown context gives none, not an
// error. ORVELLECTL_CA_CERT replaces the context's own path.
TEST(Contexts, ResolveCaCert) {
  const Config c = sample();
  StartupSettings none;
  EXPECT_FALSE(resolve_ca_cert(c, std::nullopt, none));
  EXPECT_EQ(resolve_ca_cert(c, std::string("lab.example.com"), none),
            fs::path("/etc/ca dir/ca.pem"));
  EXPECT_FALSE(resolve_ca_cert(c, std::string("nope"), none));
  StartupSettings env;
  env.ca_cert = fs::path("/env/ca.pem");
  EXPECT_EQ(resolve_ca_cert(c, std::string("lab.example.com"), env), fs::path("/env/ca.pem"));
}

}  // namespace
}  // namespace ov::config
