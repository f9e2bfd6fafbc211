// A working copy keeps its owner whoever runs a command in it: every command that makes files or
// folders there, run as root in a user's copy, leaves them the user's, and the user's own
// commands then work. What an earlier version's run as root left there (folders, snapshots, a
// lock of root's) stops the user's command before anything changes, naming the entry, its owner
// and the chown that gives the copy back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::json_answer;

constexpr uid_t user = ov::test::nobody.uid;
constexpr gid_t user_group = ov::test::nobody.gid;

class WorkcopyOwnerProcess : public ov::testing::WorkcopyFixture {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running the program as root and as uid 65534 needs root";
    WorkcopyFixture::SetUp();
    // The user's folder, where they pull their copy.
    ASSERT_EQ(::chown(work_.c_str(), user, user_group), 0);
  }

  ProcessResult as_root(std::vector<std::string> args, const fs::path& cwd) const {
    return run(std::move(args), cwd);
  }
  ProcessResult as_user(std::vector<std::string> args, const fs::path& cwd) const {
    auto o = options(std::move(args), cwd);
    o.as_user = ov::test::nobody;
    return ov::test::run_process(ORVELLECTL_BIN, o);
  }

  fs::path wc() const { return work_ / "wc"; }

  // Every entry below the copy `dir`, its root and ".orvelle" included, that is not the user's.
  std::vector<std::string> not_users(const fs::path& dir) const {
    std::vector<std::string> found;
    const auto check = [&](const fs::path& path) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) {
        found.push_back(path.string() + " (gone)");
      } else if (st.st_uid != user || st.st_gid != user_group) {
        found.push_back(path.lexically_relative(work_).string() + " " + std::to_string(st.st_uid) +
                        ":" + std::to_string(st.st_gid));
      }
    };
    check(dir);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) check(entry.path());
    return found;
  }
  std::vector<std::string> not_users() const { return not_users(wc()); }

  // Gives every entry below `path`, itself included, to `uid`, as an earlier version's run as
  // that user left them.
  static void give_tree(const fs::path& path, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const auto& entry : fs::recursive_directory_iterator(path))
      ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
  }

  void serve_submit() {
    platform_.on("POST", "/api/v1/change-sets",
                 json_answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":1})"));
    platform_.on("POST", "/api/v1/change-sets/cs-1/validate",
                 json_answer(R"({"id":"op-1","kind":"validate","state":"succeeded"})"));
    platform_.on("GET", "/api/v1/change-sets/cs-1",
                 json_answer(R"({"id":"cs-1","number":12,"state":"merged",
                                 "validation":{"ok":true,"diagnostics":[]},"validated":true,
                                 "digest":"d1"})"));
    platform_.on("POST", "/api/v1/change-sets/cs-1/submit",
                 json_answer(R"({"id":"cs-1","number":12,"state":"in_review","approved":false})"));
  }

  // The user's copy at r5, pulled by the user.
  void users_copy() {
    serve_revision(5, {{"layers/a.toml", "a = 1\n"}, {"routes/r0.toml", "r = 0\n"}});
    const auto r = as_user({"spec", "pull", "wc", "--revision", "5"}, work_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(not_users(), std::vector<std::string>{});
  }
};

// Root runs every command that makes something in the user's copy (not through sudo: whatever
// identity runs them); after each, everything in the copy is still the user's, and the user's own
// rebase into the folders root made and their change-set submit then work.
TEST_F(WorkcopyOwnerProcess, WhatRootMakesInAUsersCopyIsTheUsers) {
  users_copy();
  write(work_ / "in/telegraf.conf", "[agent]\n[[outputs.file]]\n");
  platform_.on("GET", "/api/v1/spec/revisions/3/files",
               ov::testing::Answer{200, {{"content-type", "application/toml"}}, "t = 3\n"});
  serve_submit();

  struct Step {
    std::string what;
    std::function<void()> serve;
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Step> steps = {
      {"a pull into the copy, with new folders",
       [&] {
         serve_revision(6, {{"layers/a.toml", "a = 1\n"},
                            {"routes/r0.toml", "r = 0\n"},
                            {"routes/new/n1.toml", "n = 1\n"}});
       },
       {"spec", "pull", ".", "--revision", "6"},
       0},
      {"a rebase writing new files and folders",
       [&] {
         write(wc() / "layers/a.toml", "a = 2\n");  // the user's change, which the rebase keeps
         ASSERT_EQ(::chown((wc() / "layers/a.toml").c_str(), user, user_group), 0);
         serve_latest(7);
         serve_revision(7, {{"layers/a.toml", "a = 1\n"},
                            {"routes/new/n1.toml", "n = 1\n"},
                            {"routes/new/deeper/n2.toml", "n = 2\n"},
                            {"tests/t1.toml", "t = 1\n"}});
       },
       {"rebase"},
       0},
      {"a restore into a new folder", [] {}, {"restore", "--revision", "3", "monitors/m.toml"}, 0},
      {"an import of root's configuration",
       [] {},
       {"import", "telegraf", (work_ / "in/telegraf.conf").string()},
       0},
      {"a change-set submit, which records the change set",
       [] {},
       {"changeset", "submit", "-m", "root's"},
       0},
      {"a rebase that is already at the latest revision", [] {}, {"rebase"}, 0},
  };
  for (const Step& step : steps) {
    step.serve();
    const ProcessResult r = as_root(step.args, wc());
    ASSERT_EQ(r.exit_code, step.exit_code) << step.what << ": " << r.err;
    EXPECT_EQ(not_users(), std::vector<std::string>{}) << step.what;
  }
  ASSERT_TRUE(fs::exists(wc() / "layers/imported/telegraf.toml"));
  ASSERT_TRUE(fs::exists(wc() / "monitors/m.toml"));

  // The user's own rebase writes into the folders root made and removes from them.
  serve_latest(8);
  serve_revision(8, {{"layers/a.toml", "a = 1\n"},
                     {"routes/new/n1.toml", "n = 1\n"},
                     {"routes/new/deeper/n3.toml", "n = 3\n"},
                     {"tests/t1.toml", "t = 1\n"}});
  ProcessResult r = as_user({"rebase"}, wc());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read(wc() / "routes/new/deeper/n3.toml"), "n = 3\n");
  EXPECT_FALSE(fs::exists(wc() / "routes/new/deeper/n2.toml"));
  EXPECT_EQ(read(wc() / "layers/a.toml"), "a = 2\n");
  r = as_user({"status"}, wc());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = as_user({"changeset", "submit", "-m", "mine"}, wc());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(not_users(), std::vector<std::string>{});

  // Root through sudo pulls a new copy into the user's folder: the copy, its root folder
  // included, is the user's, and the user's own rebase works in it.
  auto sudo = options({"spec", "pull", "fresh/copy", "--revision", "8"}, work_);
  sudo.env["SUDO_UID"] = std::to_string(user);
  sudo.env["SUDO_GID"] = std::to_string(user_group);
  r = ov::test::run_process(ORVELLECTL_BIN, sudo);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(not_users(work_ / "fresh"), std::vector<std::string>{});
  r = as_user({"rebase"}, work_ / "fresh/copy");
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A file of root's already at the name of the copy's lock (one an earlier `sudo cp` left in the
// user's home, moved there by the user) stays root's and owner-only through every command of
// root's that takes the lock: only a lock file that a command itself made is the copy's owner's.
TEST_F(WorkcopyOwnerProcess, AFileAlreadyAtTheLocksNameKeepsItsOwner) {
  users_copy();
  write(work_ / "in/telegraf.conf", "[agent]\n[[outputs.file]]\n");
  serve_submit();
  const fs::path lock = wc() / ".orvelle/lock";
  fs::remove(lock);
  write(lock, "root's own\n");
  ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);

  struct Step {
    std::string what;
    std::function<void()> serve;
    std::vector<std::string> args;
  };
  const std::vector<Step> steps = {
      {"a pull",
       [&] {
         serve_revision(6, {{"layers/a.toml", "a = 1\n"}, {"routes/r0.toml", "r = 0\n"}});
       },
       {"spec", "pull", ".", "--revision", "6"}},
      {"a rebase",
       [&] {
         serve_latest(7);
         serve_revision(7, {{"layers/a.toml", "a = 1\n"}, {"routes/r1.toml", "r = 1\n"}});
       },
       {"rebase"}},
      {"an import", [] {}, {"import", "telegraf", (work_ / "in/telegraf.conf").string()}},
      {"a change-set submit", [] {}, {"changeset", "submit", "-m", "root's"}},
  };
  for (const Step& step : steps) {
    step.serve();
    const ProcessResult r = as_root(step.args, wc());
    ASSERT_EQ(r.exit_code, 0) << step.what << ": " << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0) << step.what;
    EXPECT_EQ(st.st_uid, 0u) << step.what;
    EXPECT_EQ(st.st_gid, 0u) << step.what;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << step.what;
    EXPECT_EQ(read(lock), "root's own\n") << step.what;
  }
}

// What an earlier version's run as root left in the user's copy stops the user's commands before
// they change anything, naming the entry, its owner and the chown that gives the copy back; once
// that chown ran, the same command works.
TEST_F(WorkcopyOwnerProcess, RootsLeftoversStopTheUserBeforeAnythingChanges) {
  const std::string advice = "; run `sudo chown -R 65534:65534 " + wc().string() +
                             "` to give the working copy at " + wc().string() +
                             " back to its owner (uid 65534), then run the command again";
  const auto refusal = [&](const fs::path& entry, std::string_view what) {
    return "error: " + entry.string() + " belongs to uid 0, and you (uid 65534) cannot " +
           std::string(what) + advice + "\n";
  };
  struct Leftover {
    std::string what;
    fs::path entry;  // root's
    std::string refused;
  };
  const std::vector<Leftover> leftovers = {
      {"a working folder a root pull made", wc() / "routes",
       refusal(wc() / "routes", "change what it holds")},
      {"a base snapshot a root pull made", wc() / ".orvelle/base",
       refusal(wc() / ".orvelle/base", "change what it holds")},
      {"the old snapshot a swap left, not yet removed", wc() / ".orvelle/base.new",
       refusal(wc() / ".orvelle/base.new", "change what it holds")},
      {"a lock file a root run made", wc() / ".orvelle/lock",
       refusal(wc() / ".orvelle/lock", "take it")},
  };
  serve_submit();
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.what);
    fs::remove_all(wc());
    users_copy();
    write(wc() / "layers/a.toml", "a = 2\n");
    ASSERT_EQ(::chown((wc() / "layers/a.toml").c_str(), user, user_group), 0);
    const bool own = leftover.entry != wc() / "routes";  // one of the copy's own entries
    if (leftover.entry.filename() == "base.new")
      write(leftover.entry / "routes/r0.toml", "r = 0\n");
    if (leftover.entry.filename() == "lock") {
      ASSERT_EQ(::chmod(leftover.entry.c_str(), 0600), 0);
    }
    give_tree(leftover.entry, 0, 0);
    if (own) {
      // Marked unfinished, as a rebase of an earlier version stopped by such an entry left it.
      write(wc() / ".orvelle/base/.unfinished-rebase/journal.json",
            R"({"changes":[],"conflicts":[],"earlier":false,"from":4})"
            "\n");
      if (leftover.entry != wc() / ".orvelle/base")
        give_tree(wc() / ".orvelle/base/.unfinished-rebase", user, user_group);
    }
    const auto before = disk(wc());

    // The rebase writes routes/new/n2.toml, into the folder of root's.
    serve_latest(6);
    serve_revision(6, {{"layers/a.toml", "a = 1\n"},
                       {"routes/r0.toml", "r = 0\n"},
                       {"routes/new/n2.toml", "n = 2\n"}});
    ProcessResult r = as_user({"rebase"}, wc());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, leftover.refused);
    EXPECT_EQ(disk(wc()), before);
    if (own) {
      r = as_user({"changeset", "submit", "-m", "mine"}, wc());
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, leftover.refused);
      EXPECT_EQ(disk(wc()), before);
      r = as_user({"status"}, wc());
      EXPECT_NE(r.err.find("warning: " + leftover.refused.substr(7)), std::string::npos) << r.err;
    }

    // The advised chown, then the rebase finishes: the user's copy works again.
    give_tree(wc(), user, user_group);
    fs::remove_all(wc() / ".orvelle/base/.unfinished-rebase");
    r = as_user({"rebase"}, wc());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read(wc() / "routes/new/n2.toml"), "n = 2\n");
    EXPECT_EQ(not_users(), std::vector<std::string>{});
  }
}

}  // namespace
