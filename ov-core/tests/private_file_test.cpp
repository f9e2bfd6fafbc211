#include "ov/core/private_file.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "child_exec.hpp"
#include "first_look_tracer.hpp"
#include "ov/core/inherited_descriptors.hpp"

namespace ov::lib {
namespace {

namespace fs = std::filesystem;

// The two writers of a path the user typed, each writing "NEW" with mode 0600.
const struct {
  const char* what;
  std::function<Result<void>(const fs::path&)> write;
} typed_writers[] = {
    {"place_typed_file",
     [](const fs::path& p) -> Result<void> {
       TRY(place_typed_file(p, "NEW", Placing{.mode = 0600}));
       return {};
     }},
    {"write_typed_private_file",
     [](const fs::path& p) { return write_typed_private_file(p, "NEW", 0600); }},
};

class PrivateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ov-private-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  // The names of the entries of a folder (the test's own by default).
  std::set<std::string> names(const fs::path& dir = {}) const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? dir_ : dir)) {
      found.insert(entry.path().filename());
    }
    return found;
  }

  // The member of a team, who may lay links, folders and pipes where the team may write, and the
  // team's group.
  static constexpr uid_t member = 65534;
  static constexpr gid_t team = 65534;

  // A fresh folder of the test's with the folders of the tests of other users' ways: "closed"
  // (root's, no one else may add to it), "team" (root's, the team's group may add to it), "eve"
  // (the member's own) and "sticky" (anyone may add to it, as /tmp).
  void lay_shared_folders() const {
    fs::remove_all(dir_);
    for (const char* folder : {"closed", "team", "eve", "sticky"}) {
      fs::create_directories(dir_ / folder);
    }
    ASSERT_EQ(::chmod((dir_ / "closed").c_str(), 0755), 0);
    ASSERT_EQ(::chown((dir_ / "team").c_str(), 0, team), 0);
    ASSERT_EQ(::chmod((dir_ / "team").c_str(), 0770), 0);
    ASSERT_EQ(::chown((dir_ / "eve").c_str(), member, team), 0);
    ASSERT_EQ(::chmod((dir_ / "eve").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir_ / "sticky").c_str(), 01777), 0);
  }

  fs::path dir_;
};

using ov::test::ended_pid;

TEST_F(PrivateFile, CreatesParentsAndGivesTheExactModeWhateverTheUmask) {
  const mode_t old = ::umask(077);
  const fs::path target = dir_ / "a" / "b" / "config.toml";
  ASSERT_TRUE(write_private_file(target, "token = \"x\"\n", 0600));
  const fs::path group = dir_ / "enrol.env";
  ASSERT_TRUE(write_private_file(group, "K=V\n", 0640));
  ::umask(old);

  EXPECT_EQ(read(target), "token = \"x\"\n");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(group), 0640u);
  EXPECT_EQ(names(dir_ / "a" / "b"), std::set<std::string>{"config.toml"});
}

TEST_F(PrivateFile, CreatesMissingFoldersOwnerOnlyEvenUnderAnOpenUmask) {
  fs::create_directories(dir_ / "kept");
  ::chmod((dir_ / "kept").c_str(), 0755);
  const mode_t old = ::umask(0);
  ASSERT_TRUE(write_private_file(dir_ / "kept" / "new" / "deeper" / "config.toml", "x", 0600));
  ::umask(old);
  EXPECT_EQ(mode_of(dir_ / "kept" / "new"), 0700u);
  EXPECT_EQ(mode_of(dir_ / "kept" / "new" / "deeper"), 0700u);
  EXPECT_EQ(mode_of(dir_ / "kept"), 0755u);  // a folder that was there is left as it was
}

TEST_F(PrivateFile, ReplacesAWiderFileWhole) {
  const fs::path target = dir_ / "config.toml";
  { std::ofstream(target) << "old content that is longer than the new one\n"; }
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(write_private_file(target, "new\n", 0600));
  EXPECT_EQ(read(target), "new\n");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(PrivateFile, ALeftoverTemporaryFileOrLinkDoesNotBlockAndIsNotFollowed) {
  const fs::path target = dir_ / "config.toml";
  const fs::path victim = dir_ / "victim";
  { std::ofstream(victim) << "keep me"; }
  fs::create_symlink(victim, dir_ / "config.toml.tmp");

  ASSERT_TRUE(write_private_file(target, "secret\n", 0600));
  EXPECT_EQ(read(target), "secret\n");
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
}

TEST_F(PrivateFile, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  // A non-empty directory in place of the target makes the final rename fail, also for root.
  const fs::path target = dir_ / "config.toml";
  fs::create_directories(target / "inside");
  const auto written = write_private_file(target, "secret\n", 0600);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::facility);
  EXPECT_NE(written.error().full_text().find("os error"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(names(), std::set<std::string>{"config.toml"});
}

// Writers of one path at the same time (two logins, two threads) each write a temporary file of
// their own: every write succeeds, the file holds one of them whole, and nothing is left beside it.
TEST_F(PrivateFile, ConcurrentWritesOfOnePathAllSucceed) {
  const fs::path target = dir_ / "config.toml";
  const std::string contents[] = {std::string(20000, 'a'), std::string(30000, 'b')};
  for (int round = 0; round < 50; ++round) {
    bool ok[2] = {false, false};
    std::string errors[2];
    {
      std::vector<std::jthread> writers;
      for (int i = 0; i < 2; ++i) {
        writers.emplace_back([&, i] {
          const auto written = write_private_file(target, contents[i], 0600);
          ok[i] = written.has_value();
          if (!written) errors[i] = written.error().full_text();
        });
      }
    }
    ASSERT_TRUE(ok[0]) << "round " << round << ": " << errors[0];
    ASSERT_TRUE(ok[1]) << "round " << round << ": " << errors[1];
    const std::string now = read(target);
    ASSERT_TRUE(now == contents[0] || now == contents[1]) << "round " << round;
    ASSERT_EQ(names(), std::set<std::string>{"config.toml"}) << "round " << round;
  }
}

// What killed writes left is removed: the fixed name of earlier versions, and
// their temporary files once a day has passed since they were written; a fresh one may be a
// writer's that still runs (in another pid namespace, on another host), whatever its pid, and is
// kept, as are names of another form.
TEST_F(PrivateFile, LeftoversOfEarlierWritersAreRemovedOnceNoneCanStillWriteThem) {
  const std::string old = "config.toml.tmp." + std::to_string(ended_pid()) + ".0123456789abcdef";
  const std::string fresh = "config.toml.tmp." + std::to_string(ended_pid()) + ".fedcba9876543210";
  const std::string others[] = {
      fresh,
      "config.toml.tmp.1.short",
      "config.toml.tmp.x.0123456789abcdef",
      "other.toml.tmp",
      "other.toml.tmp." + std::to_string(ended_pid()) + ".0123456789abcdef",
      "config.toml.tmpx",
      "config.toml.tmp1-2",
      "backup.tmp2024-06",
      "notes.tmp1-2"};
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  for (const std::string& name : {old, std::string("config.toml.tmp")}) {
    std::ofstream(dir_ / name) << "token = \"left over\"\n";
  }
  const std::time_t then = std::time(nullptr) - 2 * 24 * 3600;
  const timespec times[2] = {{then, 0}, {then, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / old).c_str(), times, 0), 0);
  for (const std::string& name : others) {
    std::ofstream(dir_ / name) << "kept";
    if (name != fresh) {
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), times, 0), 0);
    }
  }
  ASSERT_TRUE(write_private_file(dir_ / "config.toml", "new\n", 0600));
  EXPECT_EQ(read(dir_ / "config.toml"), "new\n");
  std::set<std::string> expected(std::begin(others), std::end(others));
  expected.insert("config.toml");
  EXPECT_EQ(names(), expected);
}

// A file replaced for a service keeps its owner and group (a bootstrap file of root:vector 0640
// stays readable by the agent); the mode is the writer's. In a folder others may write into (as
// /tmp), the old file may be anyone's: the new one is the writer's own. Every writer that
// replaces a file passes here.
TEST_F(PrivateFile, AReplacedFileKeepsItsOwnerAndGroupWhereItsFolderIsClosed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  constexpr uid_t service_uid = 4321;
  constexpr gid_t service_gid = 5678;
  const struct {
    const char* what;
    std::function<Result<void>(const fs::path&)> write;
    unsigned mode;
  } writers[] = {
      {"write_private_file", [](const fs::path& p) { return write_private_file(p, "new", 0640); },
       0640},
      {"place_file",
       [](const fs::path& p) -> Result<void> {
         TRY(place_file(p, "new", 0600, WhenTaken::replace));
         return {};
       },
       0600},
  };
  for (const auto& w : writers) {
    for (const bool open_folder : {false, true}) {
      const std::string what = std::string(w.what) + (open_folder ? " in /tmp's manner" : "");
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      ::chmod(dir_.c_str(), open_folder ? 01777 : 0755);
      const fs::path target = dir_ / "bootstrap.toml";
      { std::ofstream(target) << "old"; }
      ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
      ASSERT_EQ(::chown(target.c_str(), service_uid, service_gid), 0);
      ASSERT_TRUE(w.write(target)) << what;
      struct stat st {};
      ASSERT_EQ(::lstat(target.c_str(), &st), 0);
      EXPECT_EQ(read(target), "new") << what;
      EXPECT_EQ(st.st_mode & 07777, w.mode) << what;
      EXPECT_EQ(st.st_uid, open_folder ? 0 : service_uid) << what;
      EXPECT_EQ(st.st_gid, open_folder ? ::getegid() : service_gid) << what;
    }
  }
}

// A user who may not give a file to its old owner keeps its group where the user is one of it, as
// `sed -i` does; where not even that is allowed, the file is the user's own.
TEST_F(PrivateFile, AUserKeepsTheGroupWhereTheOwnerCannotBeKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  constexpr uid_t user = 4321, other = 4322;
  constexpr gid_t shared = 5678, foreign = 5679;
  ::chmod(dir_.c_str(), 0755);
  ASSERT_EQ(::chown(dir_.c_str(), user, user), 0);
  for (const gid_t group : {shared, foreign}) {
    const fs::path target = dir_ / "agent.env";
    { std::ofstream(target) << "old"; }
    ASSERT_EQ(::chown(target.c_str(), other, group), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const gid_t groups[] = {shared};
      if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(100);
      ::_exit(write_private_file(target, "new", 0640) ? 0 : 101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << group;
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(st.st_uid, user) << group;
    EXPECT_EQ(st.st_gid, group == shared ? shared : user) << group;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << group;
  }
}

TEST_F(PrivateFile, AParentThatIsAFileFailsWithTheSystemError) {
  { std::ofstream(dir_ / "plain") << "x"; }
  const auto written = write_private_file(dir_ / "plain" / "config.toml", "x", 0600);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().full_text(), "Not a directory (os error 20)");
}

// Placing a file touches its own name alone: with `keep` whatever is at the name (a file, a
// link, a dangling link, a directory) stays and nothing is written; with `replace` it is
// replaced whole, a link never followed. Files beside it ("{name}.tmp" too) and the target of a
// link stay as they were, and no temporary file is left.
TEST_F(PrivateFile, PlacingAFileTouchesNoOtherEntry) {
  const fs::path outside = dir_ / "outside";
  const auto plant_file = [](const fs::path& p) { std::ofstream(p) << "mine"; };
  const auto plant_link = [&](const fs::path& p) { fs::create_symlink(outside, p); };
  const auto plant_dangling = [&](const fs::path& p) { fs::create_symlink(dir_ / "none", p); };
  const auto plant_dir = [](const fs::path& p) { fs::create_directory(p); };
  const auto plant_nothing = [](const fs::path&) {};
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
    WhenTaken when_taken;
    bool placed;
  } cases[] = {
      {"nothing, keep", plant_nothing, WhenTaken::keep, true},
      {"a file, keep", plant_file, WhenTaken::keep, false},
      {"a link, keep", plant_link, WhenTaken::keep, false},
      {"a dangling link, keep", plant_dangling, WhenTaken::keep, false},
      {"a directory, keep", plant_dir, WhenTaken::keep, false},
      {"nothing, replace", plant_nothing, WhenTaken::replace, true},
      {"a file, replace", plant_file, WhenTaken::replace, true},
      {"a link, replace", plant_link, WhenTaken::replace, true},
      {"a dangling link, replace", plant_dangling, WhenTaken::replace, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    { std::ofstream(outside) << "outside"; }
    { std::ofstream(dir_ / "sub" / "notes.tmp") << "user's"; }
    const fs::path target = dir_ / "sub" / "notes";
    c.plant(target);
    const std::set<std::string> before = names(dir_ / "sub");
    const auto type_before = fs::symlink_status(target).type();

    const auto placed = place_file(target, "NEW", 0640, c.when_taken);
    ASSERT_TRUE(placed) << c.what << ": " << placed.error().full_text();
    EXPECT_EQ(*placed, c.placed) << c.what;
    std::set<std::string> after = before;
    after.insert("notes");
    EXPECT_EQ(names(dir_ / "sub"), after) << c.what;
    EXPECT_EQ(read(dir_ / "sub" / "notes.tmp"), "user's") << c.what;
    EXPECT_EQ(read(outside), "outside") << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "none")) << c.what;
    if (c.placed) {
      EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular) << c.what;
      EXPECT_EQ(read(target), "NEW") << c.what;
      EXPECT_EQ(mode_of(target), 0640u) << c.what;
    } else {
      EXPECT_EQ(fs::symlink_status(target).type(), type_before) << c.what;
      if (type_before == fs::file_type::regular) {
        EXPECT_EQ(read(target), "mine") << c.what;
      }
    }
  }
}

// A path the user typed is written where it leads, as every command-line tool writes one: a file
// there, or at the end of the links there (each link's target read from the link's folder, a
// dangling one made), is replaced through a temporary beside it with the writer's mode, the links
// staying as they were; a pipe (a named one, or a pipe's end under /proc/self/fd) or a device gets
// the bytes as they are, keeping its kind and mode. Nothing else is touched: not the user's
// "{name}.tmp" beside a linked file, not the folder of a link. A directory there fails, as does a
// file open under /proc/self/fd after its removal, whose link names no file (nothing is made at
// the name its text shows).
TEST_F(PrivateFile, ATypedPathIsWrittenWhereItLeads) {
  enum class Shape {
    nothing,
    file,
    link,
    chain,
    dangling,
    linked_folder,
    directory,
    link_to_directory,
    named_pipe,
    pipe_end,
    link_to_pipe_end,
    open_file,
    removed_open_file,
    device
  };
  const struct {
    const char* what;
    Shape shape;
  } cases[] = {
      {"nothing there", Shape::nothing},
      {"a file", Shape::file},
      {"a link to a file elsewhere", Shape::link},
      {"a chain of links", Shape::chain},
      {"a dangling link", Shape::dangling},
      {"a file in a linked folder, reached by ..", Shape::linked_folder},
      {"a directory", Shape::directory},
      {"a link to a directory", Shape::link_to_directory},
      {"a named pipe with a reader", Shape::named_pipe},
      {"a pipe's write end", Shape::pipe_end},
      {"a link to a pipe's write end", Shape::link_to_pipe_end},
      {"an open file's /proc/self/fd", Shape::open_file},
      {"a removed open file's /proc/self/fd", Shape::removed_open_file},
      {"/dev/null", Shape::device},
  };
  for (const auto& c : cases) {
    for (const bool secret : {false, true}) {
      const std::string what = std::string(c.what) + (secret ? ", a secret" : "");
      fs::remove_all(dir_);
      fs::create_directories(dir_ / "here");
      fs::create_directories(dir_ / "elsewhere" / "deeper");
      const fs::path typed = dir_ / "here" / "out";
      const fs::path real = dir_ / "elsewhere" / "real";
      std::ofstream(dir_ / "elsewhere" / "real.tmp") << "user's";
      int pipe_ends[2] = {-1, -1};  // a pipe's ends; or, for an open file, [1] alone
      int reader = -1;
      fs::path written = typed;  // where the bytes must land as a file
      switch (c.shape) {
        case Shape::nothing: break;
        case Shape::file: std::ofstream(typed) << "old"; break;
        case Shape::link:
          std::ofstream(real) << "old";
          fs::create_symlink("../elsewhere/real", typed);
          written = real;
          break;
        case Shape::chain:
          std::ofstream(real) << "old";
          fs::create_symlink(real, dir_ / "elsewhere" / "deeper" / "second");
          fs::create_symlink("../elsewhere/deeper/second", typed);
          written = real;
          break;
        case Shape::dangling:
          fs::create_symlink("../elsewhere/real", typed);
          written = real;
          break;
        case Shape::linked_folder:
          // "deeper/.." is where the linked folder leads, then up: not "here" again.
          fs::create_directory_symlink(dir_ / "elsewhere" / "deeper", dir_ / "here" / "in");
          std::ofstream(real) << "old";
          fs::create_symlink("in/../real", typed);
          written = real;
          break;
        case Shape::directory: fs::create_directory(typed); break;
        case Shape::link_to_directory:
          fs::create_directory_symlink(dir_ / "elsewhere", typed);
          break;
        case Shape::named_pipe:
          ASSERT_EQ(::mkfifo(typed.c_str(), 0620), 0);
          ASSERT_EQ(::chmod(typed.c_str(), 0620), 0);
          reader = ::open(typed.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          ASSERT_GE(reader, 0);
          break;
        case Shape::pipe_end:
        case Shape::link_to_pipe_end: {
          ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);
          reader = pipe_ends[0];
          const fs::path end = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
          if (c.shape == Shape::link_to_pipe_end) fs::create_symlink(end, typed);
          break;
        }
        case Shape::open_file:
          std::ofstream(real) << "old";
          pipe_ends[1] = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
          ASSERT_GE(pipe_ends[1], 0);
          written = real;
          break;
        case Shape::removed_open_file:
          std::ofstream(real) << "old";
          pipe_ends[1] = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
          ASSERT_GE(pipe_ends[1], 0);
          fs::remove(real);
          break;
        case Shape::device: break;
      }
      const fs::path path = c.shape == Shape::pipe_end || c.shape == Shape::open_file ||
                                    c.shape == Shape::removed_open_file
                                ? fs::path("/proc/self/fd/" + std::to_string(pipe_ends[1]))
                            : c.shape == Shape::device ? fs::path("/dev/null")
                                                       : typed;
      const auto before_here = names(dir_ / "here");
      const auto write = [&]() -> Result<bool> {
        if (!secret) return place_typed_file(path, "NEW", Placing{.mode = 0644});
        TRY(write_typed_private_file(path, "NEW", 0600));
        return true;
      };
      const auto placed = write();
      if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
      if (c.shape == Shape::directory || c.shape == Shape::link_to_directory) {
        ASSERT_FALSE(placed) << what;
        EXPECT_EQ(placed.error().full_text(), "Is a directory (os error 21)") << what;
        EXPECT_EQ(names(dir_ / "here"), before_here) << what;
        continue;
      }
      if (c.shape == Shape::removed_open_file) {
        ASSERT_FALSE(placed) << what;
        EXPECT_EQ(placed.error().full_text(), "it leads to a file that no path names any more")
            << what;
        EXPECT_EQ(names(dir_ / "elsewhere"), (std::set<std::string>{"deeper", "real.tmp"})) << what;
        continue;
      }
      ASSERT_TRUE(placed) << what << ": " << placed.error().full_text();
      EXPECT_TRUE(*placed) << what;
      if (reader >= 0) {
        char buffer[16] = {};
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "NEW") << what;
        ::close(reader);
        if (c.shape == Shape::named_pipe) {
          EXPECT_EQ(fs::symlink_status(typed).type(), fs::file_type::fifo) << what;
          EXPECT_EQ(mode_of(typed), 0620u) << what;
        }
      } else if (c.shape == Shape::device) {
        EXPECT_EQ(fs::symlink_status("/dev/null").type(), fs::file_type::character) << what;
        EXPECT_EQ(mode_of("/dev/null"), 0666u) << what;
      } else {
        EXPECT_EQ(fs::symlink_status(written).type(), fs::file_type::regular) << what;
        EXPECT_EQ(read(written), "NEW") << what;
        EXPECT_EQ(mode_of(written), secret ? 0600u : 0644u) << what;
      }
      // The links stay as they were, and nothing else appears or goes.
      if (c.shape == Shape::link || c.shape == Shape::chain || c.shape == Shape::dangling ||
          c.shape == Shape::linked_folder || c.shape == Shape::link_to_pipe_end) {
        EXPECT_TRUE(fs::is_symlink(typed)) << what;
      }
      std::set<std::string> here = before_here;
      if (c.shape == Shape::nothing) here.insert("out");
      EXPECT_EQ(names(dir_ / "here"), here) << what;
      std::set<std::string> elsewhere = {"deeper", "real.tmp"};
      if (written == real) elsewhere.insert("real");
      EXPECT_EQ(names(dir_ / "elsewhere"), elsewhere) << what;
      EXPECT_EQ(read(dir_ / "elsewhere" / "real.tmp"), "user's") << what;
    }
  }
}

// A typed path that names one of the process's standard descriptors (a shell's `2>> log`, or
// `2> log` after what was written there), however it is spelled, means that descriptor: the bytes
// go through it after what was written there before and before what is
// written there after, and the file is never replaced (its inode and mode stay, nothing is made
// beside it). Through a pipe left non-blocking, the write waits for room.
TEST_F(PrivateFile, ATypedPathToTheProcesssOwnDescriptorIsWrittenThroughIt) {
  const struct {
    const char* what;
    const char* path;
    bool through_link;
  } spellings[] = {
      {"/dev/stderr", "/dev/stderr", false}, {"/proc/self/fd/2", "/proc/self/fd/2", false},
      {"/dev/fd/2", "/dev/fd/2", false},     {"a link to /dev/stderr", "/dev/stderr", true},
  };
  for (const auto& spelling : spellings) {
    for (const bool appended : {true, false}) {
      for (const auto& w : typed_writers) {
        const std::string what =
            std::string(spelling.what) + (appended ? ", 2>>" : ", 2>") + ", " + w.what;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path log = dir_ / "log";
        { std::ofstream(log) << "earlier\n"; }
        ASSERT_EQ(::chmod(log.c_str(), 0664), 0);
        fs::path path = spelling.path;
        if (spelling.through_link) {
          fs::create_symlink(path, dir_ / "to-it");
          path = dir_ / "to-it";
        }
        const int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC | (appended ? O_APPEND : O_TRUNC));
        ASSERT_GE(fd, 0) << what;
        if (!appended) {
          ASSERT_EQ(::write(fd, "first\n", 6), 6) << what;
        }
        struct stat before {};
        ASSERT_EQ(::fstat(fd, &before), 0);
        const std::set<std::string> names_before = names();
        // Standard error is the log while the writer runs, and written to once after it.
        const int saved = ::dup(STDERR_FILENO);
        ASSERT_GE(saved, 0);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        const auto written = w.write(path);
        const ssize_t later = ::write(STDERR_FILENO, "later\n", 6);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);

        ASSERT_TRUE(written) << what << ": " << written.error().full_text();
        EXPECT_EQ(later, 6) << what;
        EXPECT_EQ(read(log), std::string(appended ? "earlier\n" : "first\n") + "NEWlater\n")
            << what;
        struct stat after {};
        ASSERT_EQ(::lstat(log.c_str(), &after), 0) << what;
        EXPECT_EQ(after.st_ino, before.st_ino) << what;
        EXPECT_EQ(after.st_mode & 07777, 0664u) << what;
        EXPECT_EQ(names(), names_before) << what;
      }
    }
  }
  // Standard error a pipe that whoever shares it left non-blocking, given more than the pipe
  // holds at once: the write waits for its reader, and every byte arrives.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, 0), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const std::string many(1 << 20, 'x');
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);
  const auto placed = place_typed_file("/dev/stderr", many, Placing{.mode = 0600});
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  reader.join();
  ::close(ends[0]);
  ASSERT_TRUE(placed) << placed.error().full_text();
  EXPECT_EQ(received.size(), many.size());
  EXPECT_TRUE(received == many);
}

// A file the user names by its own name is that file, whatever descriptor the process was started
// with is open on it: a script that locks the file it then has replaced (`exec 9>> f; flock 9`,
// or `9<> f`), standard error sent to it, or a descriptor of another process (its parent's, as
// /proc/PPID/fd/N). The file is replaced whole, with the writer's mode and exactly what was
// written; the descriptor stays on the old file, and what is written through it after stays
// there. Named as a descriptor of its own (/dev/fd/9, /proc/PID/fd/9 with the process's own PID),
// the same descriptor is written through, as the caller set it up.
TEST_F(PrivateFile, AFileNamedByItsOwnNameIsReplacedWhateverDescriptorIsOpenOnIt) {
  const struct {
    const char* what;
    int fd;
    int flags;
    // "{pid}" is the writer's process, "{ppid}" its parent, "{old}" the parent's descriptor of
    // the file; empty: the file's own name.
    const char* path;
    bool through;          // written through the descriptor, else the file replaced
    const char* old_file;  // what the descriptor's file then holds: "old line\n" before
  } cases[] = {
      {"9>>, locked", 9, O_WRONLY | O_APPEND, "", false, "old line\nlater\n"},
      {"9<>, locked", 9, O_RDWR, "", false, "later\nne\n"},
      {"2>>", 2, O_WRONLY | O_APPEND, "", false, "old line\nlater\n"},
      {"2>", 2, O_WRONLY | O_TRUNC, "", false, "later\n"},
      {"9>>, named as the parent's /proc/PPID/fd/N", 9, O_WRONLY | O_APPEND,
       "/proc/{ppid}/fd/{old}", false, "old line\nlater\n"},
      {"9>>, named /dev/fd/9", 9, O_WRONLY | O_APPEND, "/dev/fd/9", true, "old line\nNEWlater\n"},
      {"9>>, named /proc/PID/fd/9", 9, O_WRONLY | O_APPEND, "/proc/{pid}/fd/9", true,
       "old line\nNEWlater\n"},
  };
  for (const auto& c : cases) {
    for (const auto& w : typed_writers) {
      const std::string what = std::string(c.what) + ", " + w.what;
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      const fs::path file = dir_ / "telegraf.env";
      { std::ofstream(file) << "old line\n"; }
      ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
      struct stat before {};
      ASSERT_EQ(::stat(file.c_str(), &before), 0);
      // The old file, as the descriptor keeps it.
      const int old_file = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(old_file, 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // As started by `exec 9>> telegraf.env; flock 9; …`.
        const int opened = ::open(file.c_str(), c.flags);
        if (opened < 0 || ::dup2(opened, c.fd) != c.fd || ::flock(c.fd, LOCK_EX) != 0) ::_exit(100);
        if (opened != c.fd) ::close(opened);
        remember_inherited_descriptors();
        std::string path = *c.path ? c.path : file.string();
        for (const auto& [name, value] :
             {std::pair{"{pid}", ::getpid()}, std::pair{"{ppid}", ::getppid()},
              std::pair{"{old}", old_file}}) {
          if (const auto at = path.find(name); at != std::string::npos) {
            path.replace(at, std::string_view(name).size(), std::to_string(value));
          }
        }
        const bool written = static_cast<bool>(w.write(path));
        const bool later = ::write(c.fd, "later\n", 6) == 6;
        ::_exit(written && later ? 0 : 101);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child) << what;
      ASSERT_TRUE(WIFEXITED(status)) << what;
      EXPECT_EQ(WEXITSTATUS(status), 0) << what;
      std::string kept(64, '\0');
      const ssize_t n = ::pread(old_file, kept.data(), kept.size(), 0);
      ::close(old_file);
      kept.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      struct stat after {};
      ASSERT_EQ(::lstat(file.c_str(), &after), 0) << what;
      EXPECT_EQ(names(), std::set<std::string>{"telegraf.env"}) << what;
      EXPECT_EQ(kept, c.old_file) << what;
      if (!c.through) {
        EXPECT_NE(after.st_ino, before.st_ino) << what;
        EXPECT_EQ(read(file), "NEW") << what;
        EXPECT_EQ(after.st_mode & 07777, 0600u) << what;
      } else {
        EXPECT_EQ(after.st_ino, before.st_ino) << what;
        EXPECT_EQ(after.st_mode & 07777, 0644u) << what;
      }
    }
  }
}

// As root, a replaced file keeps its owner and group only where no one else could have laid the
// way to it: every folder in which a name of the way was looked up (each folder on the way, the
// folder of every link followed) is closed as the file's own folder must be, or sticky with what
// was found in it root's, and every link is root's. A link another user put in a closed folder,
// any link in a folder others may add files to (a team's shared folder without the sticky bit), a
// folder on the way that is another user's link, or any folder in such a shared folder (a member
// may have put one of their own in the place of root's), makes the file root's own, also when it
// leads into that user's own folder to a file of theirs. Root's links and folders in closed
// folders, or in a sticky folder, keep the owner and group, also in a folder that is the file's
// owner's own.
TEST_F(PrivateFile, ATypedPathKeepsAnOwnerOnlyWhereNoOneElseCouldHaveLaidItsWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "files and links of other users need root";
  constexpr gid_t service = 5678;
  // The file's owner: root, for a service's group; or the member.
  enum class Owner { service, member };
  const struct {
    const char* what;
    const char* typed;    // below the test's folder
    const char* folder;   // a folder laid on the way, empty for none
    uid_t folder_owner;   // its owner (mode 0755)
    const char* link_at;  // the link laid, empty for none
    const char* link_to;
    uid_t link_owner;
    const char* file;  // the file replaced
    Owner owner;
    bool kept;
  } cases[] = {
      {"no link, a closed folder", "closed/svc.env", "", 0, "", "", 0, "closed/svc.env",
       Owner::service, true},
      {"root's link in a closed folder", "closed/link.env", "", 0, "closed/link.env", "svc.env", 0,
       "closed/svc.env", Owner::service, true},
      {"root's link into the owner's own folder", "closed/link.env", "", 0, "closed/link.env",
       "../eve/steal.env", 0, "eve/steal.env", Owner::member, true},
      {"another user's link in a closed folder", "closed/link.env", "", 0, "closed/link.env",
       "svc.env", member, "closed/svc.env", Owner::service, false},
      {"root's link in a shared folder", "team/link.env", "", 0, "team/link.env",
       "../closed/svc.env", 0, "closed/svc.env", Owner::service, false},
      {"another user's link in a shared folder, to their own file", "team/telegraf.env", "", 0,
       "team/telegraf.env", "../eve/steal.env", member, "eve/steal.env", Owner::member, false},
      {"another user's link as a folder on the way", "closed/in/svc.env", "", 0, "closed/in", ".",
       member, "closed/svc.env", Owner::service, false},
      {"another user's folder in a shared folder, their own file in it", "team/sub/telegraf.env",
       "team/sub", member, "", "", 0, "team/sub/telegraf.env", Owner::member, false},
      {"root's folder in a shared folder", "team/sub/svc.env", "team/sub", 0, "", "", 0,
       "team/sub/svc.env", Owner::service, false},
      {"root's link to a file in a shared folder's folder", "closed/link.env", "team/sub", 0,
       "closed/link.env", "../team/sub/svc.env", 0, "team/sub/svc.env", Owner::service, false},
      {"root's folder in a closed folder", "closed/sub/svc.env", "closed/sub", 0, "", "", 0,
       "closed/sub/svc.env", Owner::service, true},
      {"the owner's own folder in a closed folder", "closed/sub/steal.env", "closed/sub", member,
       "", "", 0, "closed/sub/steal.env", Owner::member, true},
      {"root's folder in a sticky shared folder", "sticky/sub/svc.env", "sticky/sub", 0, "", "", 0,
       "sticky/sub/svc.env", Owner::service, true},
      {"another user's folder in a sticky shared folder", "sticky/sub/steal.env", "sticky/sub",
       member, "", "", 0, "sticky/sub/steal.env", Owner::member, false},
      {"root's link in a sticky shared folder", "sticky/link.env", "", 0, "sticky/link.env",
       "../closed/svc.env", 0, "closed/svc.env", Owner::service, true},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(lay_shared_folders());
    if (*c.folder) {
      fs::create_directory(dir_ / c.folder);
      ASSERT_EQ(::chown((dir_ / c.folder).c_str(), c.folder_owner, c.folder_owner), 0);
      ASSERT_EQ(::chmod((dir_ / c.folder).c_str(), 0755), 0);
    }
    const fs::path file = dir_ / c.file;
    const uid_t owner = c.owner == Owner::service ? 0 : member;
    const gid_t group = c.owner == Owner::service ? service : team;
    { std::ofstream(file) << "old"; }
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (*c.link_at) {
      fs::create_symlink(c.link_to, dir_ / c.link_at);
      ASSERT_EQ(::lchown((dir_ / c.link_at).c_str(), c.link_owner, c.link_owner), 0);
    }

    const auto placed = place_typed_file(dir_ / c.typed, "NEW", Placing{.mode = 0640});
    ASSERT_TRUE(placed) << c.what << ": " << placed.error().full_text();
    EXPECT_EQ(read(file), "NEW") << c.what;
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_uid, c.kept ? owner : 0) << c.what;
    EXPECT_EQ(st.st_gid, c.kept ? group : ::getegid()) << c.what;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << c.what;
    if (*c.link_at) {
      EXPECT_TRUE(fs::is_symlink(dir_ / c.link_at)) << c.what;
    }
  }
}

// As root, a pipe, a socket or a device at the end of a typed path gets the bytes only where no one
// else could have laid it there: it is root's, and the whole way to it is closed as for a replaced
// file's owner (every folder a name was looked up in closed, or sticky with what was found in it
// root's; every link root's). Another user's, or one on a way another user could have laid (a
// shared folder, another user's folder or link), is refused before it is opened, saying why, and
// whoever reads the pipe gets nothing.
TEST_F(PrivateFile, APipeOrDeviceAtATypedPathGetsBytesOnlyWhereNoOneElseCouldHaveLaidIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "pipes, devices and links of other users need root";
  enum class Kind { pipe, socket, device };
  // Written into; refused as another user's; refused for its way.
  enum class Verdict { written, others, way };
  const struct {
    const char* what;
    const char* typed;  // below the test's folder, or absolute
    const char* at;     // where the pipe, socket or device is made, empty for none
    Kind kind;
    uid_t owner;
    const char* folder;   // root's folder (0755) laid on the way, empty for none
    const char* link_at;  // a link laid, empty for none
    const char* link_to;
    uid_t link_owner;
    Verdict verdict;
  } cases[] = {
      {"root's pipe in a closed folder", "closed/p", "closed/p", Kind::pipe, 0, "", "", "", 0,
       Verdict::written},
      {"root's pipe in a sticky shared folder", "sticky/p", "sticky/p", Kind::pipe, 0, "", "", "",
       0, Verdict::written},
      {"root's link in a closed folder to root's pipe in a sticky one", "closed/l", "sticky/p",
       Kind::pipe, 0, "", "closed/l", "../sticky/p", 0, Verdict::written},
      {"root's device in a closed folder", "closed/d", "closed/d", Kind::device, 0, "", "", "", 0,
       Verdict::written},
      {"/dev/null", "/dev/null", "", Kind::device, 0, "", "", "", 0, Verdict::written},
      {"another user's pipe in a sticky shared folder", "sticky/p", "sticky/p", Kind::pipe, member,
       "", "", "", 0, Verdict::others},
      {"another user's pipe in a closed folder", "closed/p", "closed/p", Kind::pipe, member, "", "",
       "", 0, Verdict::others},
      {"another user's pipe in a shared folder", "team/p", "team/p", Kind::pipe, member, "", "", "",
       0, Verdict::others},
      {"another user's link in a shared folder to their own pipe", "team/l", "eve/p", Kind::pipe,
       member, "", "team/l", "../eve/p", member, Verdict::others},
      {"another user's socket in a closed folder", "closed/s", "closed/s", Kind::socket, member, "",
       "", "", 0, Verdict::others},
      {"another user's device in a closed folder", "closed/d", "closed/d", Kind::device, member, "",
       "", "", 0, Verdict::others},
      {"root's pipe in a shared folder", "team/p", "team/p", Kind::pipe, 0, "", "", "", 0,
       Verdict::way},
      {"root's pipe in root's folder in a shared folder", "team/sub/p", "team/sub/p", Kind::pipe, 0,
       "team/sub", "", "", 0, Verdict::way},
      {"root's pipe in another user's folder", "eve/p", "eve/p", Kind::pipe, 0, "", "", "", 0,
       Verdict::way},
      {"root's pipe through another user's link in a closed folder", "closed/l", "closed/p",
       Kind::pipe, 0, "", "closed/l", "p", member, Verdict::way},
      {"root's pipe through root's link in a shared folder", "team/l", "closed/p", Kind::pipe, 0,
       "", "team/l", "../closed/p", 0, Verdict::way},
      {"root's device in a shared folder", "team/d", "team/d", Kind::device, 0, "", "", "", 0,
       Verdict::way},
  };
  for (const auto& w : typed_writers) {
    for (const auto& c : cases) {
      const std::string what = std::string(w.what) + ", " + c.what;
      ASSERT_NO_FATAL_FAILURE(lay_shared_folders());
      if (*c.folder) {
        fs::create_directory(dir_ / c.folder);
        ASSERT_EQ(::chmod((dir_ / c.folder).c_str(), 0755), 0);
      }
      const fs::path at = dir_ / c.at;
      int reader = -1;
      if (*c.at) {
        switch (c.kind) {
          case Kind::pipe:
            ASSERT_EQ(::mkfifo(at.c_str(), 0622), 0) << what;
            reader = ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0) << what;
            break;
          case Kind::socket: {
            const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(sock, 0) << what;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(at.native().size(), sizeof address.sun_path) << what;
            std::memcpy(address.sun_path, at.c_str(), at.native().size());
            ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
                << what;
            ::close(sock);
            break;
          }
          case Kind::device:
            // The null device under another name.
            ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0)
                << what << ": " << std::strerror(errno);
            break;
        }
        ASSERT_EQ(::lchown(at.c_str(), c.owner, c.owner), 0) << what;
      }
      if (*c.link_at) {
        fs::create_symlink(c.link_to, dir_ / c.link_at);
        ASSERT_EQ(::lchown((dir_ / c.link_at).c_str(), c.link_owner, c.link_owner), 0) << what;
      }

      const fs::path typed = c.typed[0] == '/' ? fs::path(c.typed) : dir_ / c.typed;
      const std::set<std::string> beside =
          *c.at ? names(at.parent_path()) : std::set<std::string>{};
      const auto written = w.write(typed);
      char received[16] = {};
      const ssize_t n = reader >= 0 ? ::read(reader, received, sizeof received) : 0;
      if (reader >= 0) ::close(reader);
      const std::string kind = c.kind == Kind::pipe     ? "pipe"
                               : c.kind == Kind::socket ? "socket"
                                                        : "device";
      switch (c.verdict) {
        case Verdict::written:
          EXPECT_TRUE(written) << what << ": " << written.error().full_text();
          if (c.kind == Kind::pipe) {
            EXPECT_EQ(std::string(received, n > 0 ? static_cast<std::size_t>(n) : 0), "NEW")
                << what;
          }
          break;
        case Verdict::others:
        case Verdict::way:
          EXPECT_FALSE(written) << what;
          EXPECT_EQ(written ? "(written)" : written.error().full_text(),
                    c.verdict == Verdict::others
                        ? "it leads to a " + kind + " of uid 65534, who would get what is " +
                              "written; name a file, or a " + kind + " of your own"
                        : "it leads to a " + kind + " on a way another user could have laid (a " +
                              "folder others may change, or their link), who would get what is " +
                              "written; name a file, or a " + kind +
                              " in folders only you or root may change")
              << what;
          EXPECT_LE(n, 0) << what << ": " << received;
          break;
      }
      // It stays what it was, and nothing is made beside it.
      if (*c.at) {
        struct stat st {};
        ASSERT_EQ(::lstat(at.c_str(), &st), 0) << what;
        EXPECT_EQ(st.st_uid, c.owner) << what;
        EXPECT_FALSE(S_ISREG(st.st_mode)) << what;
        EXPECT_EQ(names(at.parent_path()), beside) << what;
      }
    }
  }
}

// Another program saves the typed file (a temporary renamed over it) just after the writer first
// looked at the path: the writer still places its own file there, as the later of two saves, and
// leaves nothing behind. The file is the typed path's, or the one a link there leads to.
TEST_F(PrivateFile, AFileSavedMeanwhileByAnotherProgramIsReplaced) {
  for (const auto& w : typed_writers) {
    for (const bool through_link : {false, true}) {
      const std::string what = std::string(w.what) + (through_link ? ", through a link" : "");
      fs::remove_all(dir_);
      fs::create_directories(dir_ / "here");
      fs::create_directories(dir_ / "elsewhere");
      const fs::path typed = dir_ / "here" / "out.env";
      const fs::path file = through_link ? dir_ / "elsewhere" / "out.env" : typed;
      { std::ofstream(file) << "old"; }
      if (through_link) fs::create_symlink("../elsewhere/out.env", typed);
      const auto other_save = [&] {
        const fs::path theirs = file.parent_path() / "their-save";
        std::ofstream(theirs) << "theirs";
        fs::rename(theirs, file);
      };
      const auto run = ov::test::trace_first_look(
          typed, [&] { return w.write(typed); }, other_save);
      if (!run) GTEST_SKIP() << "this machine lets no process trace another";
      ASSERT_TRUE(run->acted) << what << ": the writer never named its path";
      EXPECT_EQ(run->failure, "") << what;
      EXPECT_EQ(read(file), "NEW") << what;
      EXPECT_EQ(names(dir_ / "here"), std::set<std::string>{"out.env"}) << what;
      EXPECT_EQ(names(dir_ / "elsewhere"),
                through_link ? std::set<std::string>{"out.env"} : std::set<std::string>{})
          << what;
      if (through_link) {
        EXPECT_TRUE(fs::is_symlink(typed)) << what;
      }
    }
  }
}

// A typed path whose last name only a folder can have is refused as a folder before anything is
// made for it: none of its missing folders appears.
TEST_F(PrivateFile, ANameOnlyAFolderCanHaveMakesNothing) {
  for (const char* typed :
       {"new/deeper/out.env/", "new/deeper/out.env/.", "new/deeper/out.env/.."}) {
    const auto written = write_typed_private_file(dir_ / typed, "NEW", 0600);
    ASSERT_FALSE(written) << typed;
    EXPECT_EQ(written.error().full_text(), "Is a directory (os error 21)") << typed;
    EXPECT_EQ(names(), std::set<std::string>{}) << typed;
  }
}

TEST_F(PrivateFile, PlacingNeedsAnExistingFolder) {
  const auto placed = place_file(dir_ / "missing" / "b.zip", "x", 0600, WhenTaken::keep);
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().full_text(), "No such file or directory (os error 2)");
  EXPECT_EQ(names(), std::set<std::string>{});
}

// Sets the inode flags of a file or folder as chattr does; false where they cannot be set.
bool set_inode_flags(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A file placed with `keep_mode` over one of the user's (logstash.yml, 0664) keeps that file's
// permission bits, whatever the umask; a new file gets the writer's mode.
TEST_F(PrivateFile, APlacedFileKeepsTheModeOfTheFileItReplaces) {
  const Placing placing{.mode = 0644, .keep_mode = true};
  const fs::path conf = dir_ / "logstash.yml";
  { std::ofstream(conf) << "old\n"; }
  ::chmod(conf.c_str(), 0664);
  ASSERT_TRUE(place_file(conf, "new\n", placing));
  EXPECT_EQ(read(conf), "new\n");
  EXPECT_EQ(mode_of(conf), 0664u);

  const fs::path fresh = dir_ / "orvelle.conf";
  ASSERT_TRUE(place_file(fresh, "x", placing));
  EXPECT_EQ(mode_of(fresh), 0644u);
  EXPECT_EQ(names(), (std::set<std::string>{"logstash.yml", "orvelle.conf"}));
}

// An immutable or append-only folder, or such a file at the name, is refused by its mark before
// anything is made, by every writer: no temporary is left (an append-only folder would keep one
// for good), the file keeps its bytes, and the refusal says how to clear the mark.
TEST_F(PrivateFile, AMarkedFolderOrFileIsRefusedByItsMarkWithNothingMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may mark a file immutable or append-only";
  const struct {
    const char* what;
    std::function<Result<void>(const fs::path&)> write;
  } writers[] = {
      {"write_private_file", [](const fs::path& p) { return write_private_file(p, "NEW", 0600); }},
      {"place_file",
       [](const fs::path& p) -> Result<void> {
         TRY(place_file(p, "NEW", 0600, WhenTaken::replace));
         return {};
       }},
      {"write_typed_private_file",
       [](const fs::path& p) { return write_typed_private_file(p, "NEW", 0600); }},
  };
  const struct {
    const char* what;
    bool on_folder;
    int flag;
    const char* refusal;
  } marks[] = {
      {"an immutable folder", true, FS_IMMUTABLE_FL,
       "its folder is immutable (chattr +i), so no file in it can be replaced until the mark is "
       "cleared (chattr -i)"},
      {"an append-only folder", true, FS_APPEND_FL,
       "its folder is append-only (chattr +a), so no file in it can be replaced until the mark is "
       "cleared (chattr -a)"},
      {"an immutable file", false, FS_IMMUTABLE_FL,
       "the file is immutable (chattr +i), so it cannot be replaced until the mark is cleared "
       "(chattr -i)"},
      {"an append-only file", false, FS_APPEND_FL,
       "the file is append-only (chattr +a), so it cannot be replaced until the mark is cleared "
       "(chattr -a)"},
  };
  const fs::path folder = dir_ / "marked";
  const fs::path file = folder / "f.conf";
  for (const auto& w : writers) {
    for (const auto& m : marks) {
      const std::string what = std::string(w.what) + ", " + m.what;
      fs::create_directories(folder);
      std::ofstream(file) << "OLD";
      const fs::path marked = m.on_folder ? folder : file;
      if (!set_inode_flags(marked, m.flag)) GTEST_SKIP() << "this file system keeps no marks";
      const auto written = w.write(file);
      const auto left = names(folder);
      ASSERT_TRUE(set_inode_flags(marked, 0)) << what;
      ASSERT_FALSE(written) << what;
      EXPECT_EQ(written.error().full_text(), m.refusal) << what;
      EXPECT_EQ(left, std::set<std::string>{"f.conf"}) << what;
      EXPECT_EQ(read(file), "OLD") << what;
      fs::remove_all(folder);
    }
  }
}

// A file begun and filled is not at its name until it is put: files filled together are placed
// together or not at all, and one filled but never put leaves its target and no temporary.
TEST_F(PrivateFile, AFilledFileIsPlacedOnlyWhenPut) {
  std::ofstream(dir_ / "a") << "OLD A";
  std::ofstream(dir_ / "b") << "OLD B";
  {
    auto a = PendingFile::begin(dir_ / "a", Placing{.mode = 0600});
    auto b = PendingFile::begin(dir_ / "b", Placing{.mode = 0600});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->fill("NEW A"));
    ASSERT_TRUE(b->fill("NEW B"));
    EXPECT_EQ(read(dir_ / "a"), "OLD A");
    EXPECT_EQ(read(dir_ / "b"), "OLD B");
    EXPECT_EQ(names().size(), 4u);  // the two files and their temporaries
    ASSERT_TRUE(a->put());
    EXPECT_FALSE(a->put());  // placed once only
  }
  EXPECT_EQ(read(dir_ / "a"), "NEW A");
  EXPECT_EQ(read(dir_ / "b"), "OLD B");
  EXPECT_EQ(names(), (std::set<std::string>{"a", "b"}));
}

// A file begun with room and a group is, before it is put, as it stays: its temporary has the
// group and the mode, and holds room for as much as the file it replaces (a block for a new
// one); once filled it holds its bytes alone, and it is placed so.
TEST_F(PrivateFile, AFileBegunWithRoomAndAGroupIsAsItStaysBeforeItIsPut) {
  // As root another group than the process's, so that the one given shows.
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getgid();
  std::ofstream(dir_ / "old") << std::string(10000, 'o');
  for (const char* name : {"old", "new"}) {
    auto pending =
        PendingFile::begin(dir_ / name, Placing{.mode = 0640, .group = group, .reserve = true});
    ASSERT_TRUE(pending) << pending.error().full_text();
    EXPECT_FALSE(pending->group_refused()) << name;
    fs::path temporary;
    for (const std::string& found : names()) {
      if (found != "old" && found != "new") temporary = dir_ / found;
    }
    struct stat st {};
    ASSERT_EQ(::stat(temporary.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_gid, group) << name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    if (std::string_view(name) == "old") {
      EXPECT_GE(st.st_size, 10000) << name;
    } else {
      EXPECT_GT(st.st_size, 0) << name;
    }
    ASSERT_TRUE(pending->fill("NEW"));
    ASSERT_EQ(::stat(temporary.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_size, 3) << name;
    ASSERT_TRUE(pending->put());
    EXPECT_EQ(read(dir_ / name), "NEW") << name;
    ASSERT_EQ(::stat((dir_ / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_gid, group) << name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }
  EXPECT_EQ(names(), (std::set<std::string>{"old", "new"}));
}

}  // namespace
}  // namespace ov::lib
