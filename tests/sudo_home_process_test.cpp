// Root run through sudo with a user's home (`sudo -E`, or sudoers that keep HOME): the
// config.toml of the user SUDO_UID names is read and written as theirs, the folders root makes in
// that home are theirs, and root never uses their module cache nor leaves its own in their way
// without naming it. Anyone else's config.toml is refused with a way out that leaves it its
// owner's, and the refusal stops only what would use it. Every run as root is followed by the
// user's own commands, which must still work.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fake_platform.hpp"
#include "ov/core/file_io.hpp"
#include "process_runner.hpp"
#include "test_modules.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::FakePlatform;
using ov::testing::json_answer;

// The user whose home it is.
constexpr uid_t user = ov::test::nobody.uid;
constexpr gid_t user_group = ov::test::nobody.gid;

// Who owns an entry, and its permission bits.
struct Owner {
  uid_t uid;
  gid_t gid;
  unsigned mode;
  bool operator==(const Owner&) const = default;
};

Owner owner_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {~0u, ~0u, 0};
  return {st.st_uid, st.st_gid, st.st_mode & 07777u};
}

std::ostream& operator<<(std::ostream& out, const Owner& o) {
  return out << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

std::string read_text(const fs::path& path) { return ov::lib::read_file(path).value_or("?"); }

class SudoHomeProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running the program as root for another user needs root";
    home_ = fs::temp_directory_path() /
            ("ov-sudo-home-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_ / "work");
    platform_.on("GET", "/api/v1/me", json_answer(R"({"display_name":"Ada"})"));
    platform_.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  }
  void TearDown() override {
    if (!home_.empty()) fs::remove_all(home_);
  }

  // Everything in HOME, HOME included, becomes the user's, as their own commands made it.
  void give_home_to_user() const {
    ASSERT_EQ(::lchown(home_.c_str(), user, user_group), 0);
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user, user_group), 0) << entry.path();
    }
  }

  // The user's config.toml with their one context, owner-only in owner-only folders, in a group
  // of theirs other than their own, so that a kept group shows.
  void write_users_config() const {
    fs::create_directories(config_file().parent_path());
    std::ofstream(config_file()) << users_config();
    give_home_to_user();
    for (const fs::path& folder : {home_ / ".config", config_file().parent_path()}) {
      ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }
    ASSERT_EQ(::chmod(config_file().c_str(), 0600), 0);
    ASSERT_EQ(::chown(config_file().c_str(), user, kept_group), 0);
  }
  std::string users_config() const {
    return "current = \"u\"\n\n[contexts.u]\nserver = \"" + platform_.url() +
           "\"\ntoken = \"ovt_user\"\n";
  }

  // A run as root with the user's home: through sudo for the user when `sudo_uid` is their id,
  // with SUDO_UID as given (absent: not through sudo).
  ProcessOptions as_root(std::vector<std::string> args, std::optional<std::string> sudo_uid,
                         std::string input = "") const {
    ProcessOptions o;
    o.args = std::move(args);
    o.env = {{"HOME", home_.string()}};
    if (sudo_uid) {
      o.env["SUDO_UID"] = *sudo_uid;
      o.env["SUDO_GID"] = std::to_string(user_group);
      o.env["SUDO_USER"] = "nobody";
    }
    o.input = std::move(input);
    o.cwd = (home_ / "work").string();
    return o;
  }
  // The user's own run in their home.
  ProcessOptions as_user(std::vector<std::string> args, std::string input = "") const {
    ProcessOptions o = as_root(std::move(args), std::nullopt, std::move(input));
    o.as_user = ov::test::nobody;
    return o;
  }
  // A plug-in run (vector-vrl) of these options, with the server and token from the
  // environment; `lay_plugin_run` lays what it needs.
  ProcessOptions plugin_run(ProcessOptions o) const {
    o.args = {"vector-vrl", "--version", "0.40.0", "--program", "p.vrl", "e.json"};
    o.env["ORVELLECTL_SERVER"] = platform_.url();
    o.env["ORVELLECTL_TOKEN"] = "ovt_env";
    return o;
  }
  // The module the catalog serves to a plug-in run, and its program and events in the work folder.
  void lay_plugin_run() {
    platform_.on(
        "GET", "/api/v1/catalog/vector/0.40.0/wasm/vrl",
        Answer{200,
               {{"content-type", "application/wasm"}},
               ov::wasm::test::answer_module(
                   R"({"abi":1,"vector_version":"1","vrl_version":"2","compiled":true})")});
    std::ofstream(home_ / "work" / "p.vrl") << ".";
    std::ofstream(home_ / "work" / "e.json") << "";
  }
  static ProcessResult run(const ProcessOptions& o) {
    return ov::test::run_process(ORVELLECTL_BIN, o);
  }

  // The requests to this target received since the last call; all are then forgotten.
  std::vector<ov::testing::RecordedRequest> take(const std::string& target) {
    std::vector<ov::testing::RecordedRequest> found;
    for (const auto& r : platform_.requests()) {
      if (r.target == target) found.push_back(r);
    }
    platform_.clear_requests();
    return found;
  }

  fs::path config_file() const { return home_ / ".config" / "orvellectl" / "config.toml"; }
  fs::path lock_file() const { return config_file().string() + ".lock"; }

  static constexpr gid_t kept_group = 4321;
  // Someone else, neither root nor the user.
  static constexpr uid_t other_user = 4321;
  FakePlatform platform_{FakePlatform::Options{.tls = false}};
  fs::path home_;
};

// Root for the user reads their config.toml and sends their token; its login rewrites the file
// keeping their owner and group, owner-only, with a lock file of theirs; the user's own commands
// then read and change the file as before.
TEST_F(SudoHomeProcess, TheSudoUsersConfigIsReadAndWrittenAsTheirs) {
  write_users_config();
  const std::string sudo_uid = std::to_string(user);

  ProcessResult r = run(as_root({"context", "list"}, sudo_uid));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "CURRENT  NAME  SERVER\n*        u     " + platform_.url() + "\n");
  r = run(as_root({"agents"}, sudo_uid));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto sent = take("/api/v1/agents?limit=1000");
  ASSERT_EQ(sent.size(), 1u) << r.err;
  EXPECT_EQ(sent[0].header("authorization"), "Bearer ovt_user");

  r = run(as_root({"login", "--server", platform_.url(), "--name", "r"}, sudo_uid, "ovt_root\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_text(config_file()), "current = \"r\"\n\n[contexts.r]\nserver = \"" +
                                          platform_.url() + "\"\ntoken = \"ovt_root\"\n\n" +
                                          users_config().substr(15));
  EXPECT_EQ(owner_of(config_file()), (Owner{user, kept_group, 0600}));
  EXPECT_EQ(owner_of(lock_file()), (Owner{user, user_group, 0600}));

  // The user's own commands after root's.
  r = run(as_user({"context", "list"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "CURRENT  NAME  SERVER\n*        r     " + platform_.url() +
                       "\n         u     " + platform_.url() + "\n");
  platform_.clear_requests();
  r = run(as_user({"agents"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  sent = take("/api/v1/agents?limit=1000");
  ASSERT_EQ(sent.size(), 1u) << r.err;
  EXPECT_EQ(sent[0].header("authorization"), "Bearer ovt_root");
  r = run(as_user({"login", "--server", platform_.url(), "--name", "u"}, "ovt_again\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_text(config_file()).find("ovt_again"), std::string::npos);
}

// Root's first login in the user's home makes ~/.config and the program's folder in it theirs,
// owner-only as ever, and the file and its lock theirs too: the user's own commands then work.
TEST_F(SudoHomeProcess, RootsFirstLoginMakesTheUsersFoldersAndFileTheirs) {
  give_home_to_user();
  ProcessResult r = run(as_root({"login", "--server", platform_.url(), "--name", "r"},
                                std::to_string(user), "ovt_root\n"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(owner_of(home_ / ".config"), (Owner{user, user_group, 0700}));
  EXPECT_EQ(owner_of(config_file().parent_path()), (Owner{user, user_group, 0700}));
  EXPECT_EQ(owner_of(config_file()), (Owner{user, user_group, 0600}));
  EXPECT_EQ(owner_of(lock_file()), (Owner{user, user_group, 0600}));

  r = run(as_user({"context", "list"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "CURRENT  NAME  SERVER\n*        r     " + platform_.url() + "\n");
  r = run(as_user({"login", "--server", platform_.url(), "--name", "u"}, "ovt_user\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(owner_of(config_file()).uid, user);
}

// A file of root's already at the name of the config's lock in the user's config folder (one an
// earlier `sudo cp` left there) stays root's and owner-only after root's `context use` through
// sudo with the user's home, which rewrites the file as the user's: only a lock file that the
// command itself made is theirs.
TEST_F(SudoHomeProcess, AFileAlreadyAtTheLocksNameKeepsItsOwner) {
  write_users_config();
  std::ofstream(lock_file()) << "root's own\n";
  ASSERT_EQ(::chown(lock_file().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(lock_file().c_str(), 0600), 0);
  const ProcessResult r = run(as_root({"context", "use", "u"}, std::to_string(user)));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(owner_of(lock_file()), (Owner{0, 0, 0600}));
  EXPECT_EQ(read_text(lock_file()), "root's own\n");
  EXPECT_EQ(owner_of(config_file()), (Owner{user, kept_group, 0600}));
}

// Root that sudo does not run for the file's owner (no SUDO_UID, another user's, or a text that
// names no user) refuses the file, naming it, its owner and a way out that leaves it theirs, in
// every command that uses it; nothing of it is read or changed. A command that needs nothing of
// it (an enrolment given its agent URL and token) runs.
TEST_F(SudoHomeProcess, AnyoneElsesConfigIsRefusedOnlyWhereItIsUsed) {
  write_users_config();
  platform_.on(
      "POST", "/agent/v1/telegraf/enroll",
      json_answer(R"({"token":"t-cred","instance_id":"i-1",)"
                  R"("env":"TELEGRAF_CONTROLLER_TOKEN=t-cred\nORVELLE_INSTANCE_ID=i-1\n"})"));
  const fs::path enrolled = home_ / "enrolled";
  fs::create_directories(enrolled);
  const std::string refusal =
      "error: reading " + config_file().string() +
      ": owned by uid 65534, not by you or root: run this as uid 65534, or run with root's own "
      "home (`sudo -H …`, or `HOME=/root …`)\n";
  const std::optional<std::string> sudo_uids[] = {std::nullopt, "4321",       "0",      "",
                                                  "65534x",     " 65534",     "+65534", "-65534",
                                                  "0x fffe",    "4294967295", "65534\n"};
  for (const auto& sudo_uid : sudo_uids) {
    const std::string row = sudo_uid ? "SUDO_UID=\"" + *sudo_uid + "\"" : "no SUDO_UID";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"context", "list"}, std::vector<std::string>{"agents"},
          std::vector<std::string>{"context", "use", "u"},
          std::vector<std::string>{"login", "--server", platform_.url(), "--name", "r"}}) {
      const ProcessResult r = run(as_root(args, sudo_uid, "ovt_root\n"));
      EXPECT_EQ(r.exit_code, 1) << row << " " << args[0];
      EXPECT_EQ(r.err, refusal) << row << " " << args[0];
      EXPECT_EQ(r.out, "") << row << " " << args[0];
    }
    EXPECT_TRUE(take("/api/v1/agents?limit=1000").empty()) << row;

    const fs::path out = enrolled / "telegraf.env";
    fs::remove(out);
    const ProcessResult r =
        run(as_root({"agent", "enroll", "telegraf", "--token", "ove_e", "--agent-url",
                     platform_.url(), "--hostname", "h1", "--out", out.string()},
                    sudo_uid));
    EXPECT_EQ(r.exit_code, 0) << row << ": " << r.err;
    EXPECT_EQ(take("/agent/v1/telegraf/enroll").size(), 1u) << row;
    EXPECT_EQ(read_text(out), "TELEGRAF_CONTROLLER_TOKEN=t-cred\nORVELLE_INSTANCE_ID=i-1\n") << row;

    EXPECT_EQ(read_text(config_file()), users_config()) << row;
    EXPECT_EQ(owner_of(config_file()), (Owner{user, kept_group, 0600})) << row;
    EXPECT_FALSE(fs::exists(lock_file())) << row;
  }

  // A user who is not root is told the same, with a file of their own as the way out.
  ASSERT_EQ(::chown(config_file().c_str(), other_user, other_user), 0);
  ASSERT_EQ(::chmod(config_file().c_str(), 0644), 0);
  const ProcessResult r = run(as_user({"context", "list"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: reading " + config_file().string() +
                       ": owned by uid 4321, not by you or root: run this as uid 4321, or with a "
                       "configuration file of your own\n");
}

// A plug-in run of root for the user makes ~/.cache and the program's folder in it theirs, and
// its own module cache below them root's: the user who meets that cache is told which folder to
// remove and how, and works once it is gone. Root for the user then never uses the user's cache:
// it stops naming it and the way out before anything is fetched or loaded.
TEST_F(SudoHomeProcess, RootsModuleCacheIsNamedToTheUserAndTheUsersNeverUsedByRoot) {
  lay_plugin_run();
  give_home_to_user();
  const std::string printed = "# vector 1 (vrl 2): 0 event(s), 0 error(s)\n";
  const fs::path cache = home_ / ".cache" / "orvellectl" / "wasm";

  ProcessResult r = run(plugin_run(as_root({}, std::to_string(user))));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, printed);
  for (const fs::path& folder : {home_ / ".cache", cache.parent_path()}) {
    const Owner o = owner_of(folder);
    EXPECT_EQ(o.uid, user) << folder;
    EXPECT_EQ(o.gid, user_group) << folder;
  }
  EXPECT_EQ(owner_of(cache), (Owner{0, 0, 0700}));

  r = run(plugin_run(as_user({})));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: module cache " + cache.string() +
                       ": owned by uid 0, not by you: remove it as root (`sudo rm -r " +
                       cache.string() +
                       "`): it holds nothing that cannot be fetched and compiled again\n");
  EXPECT_EQ(r.out, "");
  fs::remove_all(cache);
  r = run(plugin_run(as_user({})));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, printed);
  EXPECT_EQ(owner_of(cache), (Owner{user, user_group, 0700}));

  platform_.clear_requests();
  r = run(plugin_run(as_root({}, std::to_string(user))));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: module cache " + cache.string() +
                       ": owned by uid 65534, not by you: run with root's own home (`sudo -H …`, "
                       "or `HOME=/root …`)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(platform_.requests().empty());
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    EXPECT_EQ(owner_of(entry.path()).uid, user) << entry.path();
  }

  // A user who meets the cache of another user but root is told to use one of their own.
  ASSERT_EQ(::chown(cache.c_str(), other_user, other_user), 0);
  r = run(plugin_run(as_user({})));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: module cache " + cache.string() +
                       ": owned by uid 4321, not by you: run with a cache of your own (HOME, or "
                       "XDG_CACHE_HOME)\n");
}

}  // namespace

namespace {

// What an earlier version's run as root left in the user's home (its folders root's 0700, its
// files root's 0600) is met by the user's own commands: each that fails names the other user's
// file or folder in the way (the highest of root's below the user's folders), its owner and the
// way out, a command that makes it the user's again (config) or removes root's cache, and the
// user works once it is followed. A folder or file of another user but root is never given away:
// the user is told to run as them, or with one of their own. Root run for the user with their home
// refuses anyone else's config.toml and the user's module cache naming the variable that chose
// the path as the one to change.
class SudoHomeLeftovers : public SudoHomeProcess {
 protected:
  // Makes the entry root's (or `owner`'s), owner-only.
  static void leave(const fs::path& path, unsigned mode, uid_t owner = 0) {
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
  // `sudo chown -R nobody: path`, as the advice says.
  static void give_back(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), user, user_group), 0);
    if (!fs::is_directory(path)) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user, user_group), 0) << entry.path();
    }
  }
};

TEST_F(SudoHomeLeftovers, TheUserIsToldWhatOfRootsStandsInTheirWayAndHowToGetItBack) {
  const fs::path config = home_ / ".config";
  const fs::path folder = config / "orvellectl";
  const struct {
    const char* what;
    std::vector<std::string> left;  // below HOME, each root's 0700 (a folder) or 0600 (a file)
    std::vector<std::string> args;  // the user's command that fails ("login": to the platform)
    const char* failure;            // what it says before the way out
    std::string in_the_way;         // below HOME: named in the way out
  } rows[] = {
      {"~/.config of root's",
       {".config", ".config/orvellectl", ".config/orvellectl/config.toml"},
       {"context", "list"},
       "reading {file}: Permission denied (os error 13)",
       ".config"},
      {"the program's folder of root's",
       {".config/orvellectl", ".config/orvellectl/config.toml"},
       {"context", "list"},
       "reading {file}: Permission denied (os error 13)",
       ".config/orvellectl"},
      {"config.toml of root's",
       {".config/orvellectl/config.toml"},
       {"agents"},
       "reading {file}: Permission denied (os error 13)",
       ".config/orvellectl/config.toml"},
      {"the lock of root's",
       {".config/orvellectl/config.toml.lock"},
       {"login"},
       "\"{file}.lock\": Permission denied (os error 13)",
       ".config/orvellectl/config.toml.lock"},
  };
  for (const auto& row : rows) {
    fs::remove_all(config);
    fs::create_directories(folder);
    std::ofstream(lock_file()) << "";
    write_users_config();
    // Deepest first, so that each is still reachable.
    for (auto name = row.left.rbegin(); name != row.left.rend(); ++name) {
      const fs::path path = home_ / *name;
      ASSERT_NO_FATAL_FAILURE(leave(path, fs::is_directory(path) ? 0700 : 0600));
    }
    std::vector<std::string> args = row.args;
    if (args == std::vector<std::string>{"login"}) {
      args = {"login", "--server", platform_.url(), "--name", "u"};
    }
    ProcessResult r = run(as_user(args, "ovt_again\n"));
    std::string failure = row.failure;
    failure.replace(failure.find("{file}"), 6, config_file().string());
    const fs::path named = home_ / row.in_the_way;
    EXPECT_EQ(r.exit_code, 1) << row.what;
    EXPECT_EQ(r.err, "error: " + failure + ": " + named.string() +
                         " is owned by uid 0, not by you: run `sudo chown -R nobody: " +
                         named.string() + "` to make it yours again\n")
        << row.what;
    EXPECT_EQ(r.out, "") << row.what;

    ASSERT_NO_FATAL_FAILURE(give_back(named));
    r = run(as_user({"login", "--server", platform_.url(), "--name", "u"}, "ovt_again\n"));
    EXPECT_EQ(r.exit_code, 0) << row.what << ": " << r.err;
    r = run(as_user({"context", "list"}));
    EXPECT_EQ(r.exit_code, 0) << row.what << ": " << r.err;
  }

  // The program's folder of another user but root stays theirs.
  fs::remove_all(config);
  write_users_config();
  ASSERT_NO_FATAL_FAILURE(leave(folder, 0700, other_user));
  ProcessResult r = run(as_user({"context", "list"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: reading " + config_file().string() +
                       ": Permission denied (os error 13): " + folder.string() +
                       " is owned by uid 4321, not by you: run this as uid 4321, or with a "
                       "configuration file of your own\n");

  // A home of root's outside the user's folders (as HOME=/root would be) stays root's.
  const fs::path roots = home_.string() + "-roots";
  fs::create_directories(roots);
  ASSERT_NO_FATAL_FAILURE(leave(roots, 0700));
  ProcessOptions o = as_user({"context", "list"});
  o.env["HOME"] = roots.string();
  r = run(o);
  fs::remove_all(roots);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: reading " + (roots / ".config" / "orvellectl" / "config.toml").string() +
                       ": Permission denied (os error 13): " + roots.string() +
                       " is owned by uid 0, not by you: run with a configuration file of your "
                       "own\n");
}

TEST_F(SudoHomeLeftovers, TheUserIsToldWhichFolderOfRootsCacheToRemove) {
  const fs::path cache = home_ / ".cache" / "orvellectl" / "wasm";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, unsigned>> left;  // below HOME, root's, with its mode
    std::string cause;       // what the failure says of the cache folder
    std::string in_the_way;  // below HOME: the folder to remove
  } rows[] = {
      {"~/.cache of root's",
       {{".cache", 0700}, {".cache/orvellectl", 0700}, {".cache/orvellectl/wasm", 0700}},
       "Permission denied (os error 13): {named} is owned by uid 0, not by you",
       ".cache"},
      {"the program's cache folder of root's, shut",
       {{".cache/orvellectl", 0700}, {".cache/orvellectl/wasm", 0700}},
       "Permission denied (os error 13): {named} is owned by uid 0, not by you",
       ".cache/orvellectl"},
      {"the program's cache folder of root's, open to all",
       {{".cache/orvellectl", 0755}, {".cache/orvellectl/wasm", 0700}},
       "owned by uid 0, not by you, as is {named}",
       ".cache/orvellectl"},
      {"the module cache of root's",
       {{".cache/orvellectl/wasm", 0700}},
       "owned by uid 0, not by you",
       ".cache/orvellectl/wasm"},
  };
  for (const auto& row : rows) {
    fs::remove_all(home_ / ".cache");
    fs::create_directories(cache);
    lay_plugin_run();
    give_home_to_user();
    for (auto left = row.left.rbegin(); left != row.left.rend(); ++left) {
      ASSERT_NO_FATAL_FAILURE(leave(home_ / left->first, left->second));
    }
    const fs::path named = home_ / row.in_the_way;
    std::string cause = row.cause;
    if (const auto at = cause.find("{named}"); at != std::string::npos) {
      cause.replace(at, 7, named.string());
    }
    ProcessResult r = run(plugin_run(as_user({})));
    EXPECT_EQ(r.exit_code, 1) << row.what;
    EXPECT_EQ(r.err, "error: module cache " + cache.string() + ": " + cause +
                         ": remove it as root (`sudo rm -r " + named.string() +
                         "`): it holds nothing that cannot be fetched and compiled again\n")
        << row.what;

    fs::remove_all(named);
    r = run(plugin_run(as_user({})));
    EXPECT_EQ(r.exit_code, 0) << row.what << ": " << r.err;
  }
}

// Root run for the user refuses anyone else's config.toml, and the user's module cache, naming
// the variable that chose each as the one to change: `sudo -H` leaves XDG_CONFIG_HOME,
// XDG_CACHE_HOME and ORVELLECTL_CONFIG as they are.
TEST_F(SudoHomeLeftovers, RootsWayOutNamesTheVariableThatChoseThePath) {
  write_users_config();
  ASSERT_EQ(::chown(config_file().c_str(), other_user, other_user), 0);
  const struct {
    const char* variable;
    std::string value;
    const char* way_out;
  } config_rows[] = {
      {"HOME", home_.string(), "run with root's own home (`sudo -H …`, or `HOME=/root …`)"},
      {"XDG_CONFIG_HOME", (home_ / ".config").string(),
       "run with root's own XDG_CONFIG_HOME (`XDG_CONFIG_HOME=/root/.config …`), which chose "
       "this one"},
      {"ORVELLECTL_CONFIG", config_file().string(),
       "run with root's own ORVELLECTL_CONFIG "
       "(`ORVELLECTL_CONFIG=/root/.config/orvellectl/config.toml …`), which chose this one"},
  };
  for (const auto& row : config_rows) {
    ProcessOptions o = as_root({"context", "list"}, std::to_string(user));
    o.env[row.variable] = row.value;
    if (std::string_view(row.variable) != "HOME") o.env["HOME"] = "/root";
    const ProcessResult r = run(o);
    EXPECT_EQ(r.exit_code, 1) << row.variable;
    EXPECT_EQ(r.err, "error: reading " + config_file().string() +
                         ": owned by uid 4321, not by you or root: run this as uid 4321, or " +
                         row.way_out + "\n")
        << row.variable;
  }

  const fs::path cache = home_ / ".cache" / "orvellectl" / "wasm";
  fs::create_directories(cache);
  lay_plugin_run();
  give_home_to_user();
  for (const auto& [variable, value, way_out] :
       {std::tuple<const char*, std::string, const char*>{
            "HOME", home_.string(), "run with root's own home (`sudo -H …`, or `HOME=/root …`)"},
        std::tuple<const char*, std::string, const char*>{
            "XDG_CACHE_HOME", (home_ / ".cache").string(),
            "run with root's own XDG_CACHE_HOME (`XDG_CACHE_HOME=/root/.cache …`), which chose "
            "this one"}}) {
    ProcessOptions o = plugin_run(as_root({}, std::to_string(user)));
    o.env["ORVELLECTL_CONFIG"] = "/nonexistent/config.toml";
    o.env[variable] = value;
    if (std::string_view(variable) != "HOME") o.env["HOME"] = "/root";
    const ProcessResult r = run(o);
    EXPECT_EQ(r.exit_code, 1) << variable;
    EXPECT_EQ(r.err, "error: module cache " + cache.string() +
                         ": owned by uid 65534, not by you: " + way_out + "\n")
        << variable;
  }
}

}  // namespace
