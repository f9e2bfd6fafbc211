// The paths a user types for the program to write, and the user's own files beside what the
// program writes, as the built program against the fake platform: every command that writes a
// file at a typed path writes it where the path leads (a link's target, a pipe, the program's own
// standard output as the shell set it up; a file named by its own name is that file, whatever
// descriptor is open on it), gives a file on a way another user could have laid (a link, a folder)
// to nobody but the user running it, writes into a pipe only where no one else could have laid it,
// and no writer takes a file of the user's for a leftover of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive_writer.hpp"
#include "platform_process.hpp"
#include "scratch_files.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::json_answer;
using ov::testing::read_scratch_file;
using ov::testing::write_scratch_file;

constexpr const char* finished_run = R"({"id": "sr1", "suite": "s1", "state": "finished",
    "result": "passed", "counts": {"cases": 1}, "cases": [
      {"test": "checkout", "state": "finished", "result": "passed"}]})";

// What a reader of a named pipe received: it reads without blocking, and stops once the writer
// has come and gone, or once the command has ended and nothing more came, or after a bound, so a
// pipe that no one ever writes into fails the test instead of hanging it.
class PipeReader {
 public:
  explicit PipeReader(const fs::path& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        thread_([this] { read_all(); }) {}
  ~PipeReader() { (void)take(); }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  bool opened() const { return fd_ >= 0; }
  // Everything read, once the command has ended.
  std::string take() {
    ended_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return received_;
  }

 private:
  void read_all() {
    if (fd_ < 0) return;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd p{fd_, POLLIN, 0};
      const bool was_ended = ended_;
      const int n = ::poll(&p, 1, 100);
      if (n > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
          received_.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
      }
      // The writer closed its end (a hang-up is told only once a writer has come), or the
      // command ended before this round without writing anything more.
      if (n > 0 && (p.revents & POLLHUP)) return;
      if (n == 0 && was_ended) return;
    }
  }

  int fd_;
  std::atomic<bool> ended_ = false;
  std::string received_;
  std::thread thread_;
};

class UserPathsProcess : public ov::testing::PlatformProcessTest {
 protected:
  void SetUp() override {
    PlatformProcessTest::SetUp();
    platform_.on("GET", "/api/v1/suite-runs/sr1", json_answer(finished_run));
    platform_.on("POST", "/api/v1/suite-runs", json_answer(finished_run, 201));
    platform_.on("GET", "/api/v1/suite-runs/sr1/junit", Answer{200, {}, "<testsuites id=\"j\"/>"});
    platform_.on("GET", "/api/v1/suite-runs/sr1/report", Answer{200, {}, "<html>report</html>"});
    platform_.on("GET", "/api/v1/hosts/ea1",
                 json_answer(R"({"name":"ea1","agents":[{"id":"e1","kind":"elastic-agent"}]})"));
    platform_.on("GET", "/api/v1/agents/e1/diagnostics",
                 json_answer(R"({"items":[{"action_id":"d1","file_name":"bundle.zip"}]})"));
    platform_.on("GET", "/api/v1/agents/e1/diagnostics/d1/bundle",
                 Answer{200, {{"content-type", "application/zip"}}, "PK-BUNDLE-BYTES"});
    // "SHOT-BYTES" in Base64.
    platform_.on(
        "POST", "/api/v1/explore-sessions",
        json_answer(R"({"session":{"id":"s1","runner":{"name":"lab"}},)"
                    R"("result":"passed","title":"Shop","screenshot":"U0hPVC1CWVRFUw=="})"));
    platform_.on("POST", "/api/v1/explore-sessions/s1/do",
                 json_answer(R"({"result":"passed","screenshot":"U0hPVC1CWVRFUw=="})"));
    platform_.on("POST", "/agent/v1/telegraf/enroll",
                 json_answer(R"({"token":"t-cred","instance_id":"i-1",
                   "env":"TELEGRAF_CONTROLLER_TOKEN=t-cred\nORVELLE_INSTANCE_ID=i-1\n"})"));
    platform_.on("POST", "/agent/v1/orvelle-agent/enroll",
                 json_answer(R"({"token":"a-cred","instance_id":"i-2"})"));
    platform_.on("POST", "/agent/v1/vector/enroll",
                 json_answer(R"({"bootstrap":"[sources.o]\nAuthorization = \"Bearer v-cred\"\n",
                   "instance_id":"v-1"})"));
    platform_.on("POST", "/agent/v1/logstash/enroll", json_answer(R"({"instance_id":"l-1",
                   "environment":"# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p.conf\n# END orvelle\n",
                   "settings_block":"# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"})"));
    platform_.on(
        "POST", "/agent/v1/alloy/enroll",
        json_answer(R"({"bootstrap":"remotecfg { id = \"a-1\" }\n","instance_id":"a-1"})"));
  }

  // `agent enroll KIND` with its token, listener and host name, and these arguments.
  std::vector<std::string> enroll(const std::string& kind, std::vector<std::string> more) const {
    std::vector<std::string> args = {"agent",         "enroll",     kind,
                                     "--token",       "ove_e",      "--agent-url",
                                     platform_.url(), "--hostname", "h1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // A command that writes a file at a path the user typed.
  struct Writer {
    const char* what;
    std::vector<std::string> args;  // "@" is the typed path
    std::string bytes;
    unsigned mode;
    // The request whose answer the file is made of ("{method} {path}"); empty where the file comes
    // in the answer to the command's own request.
    std::string fetch = {};
  };
  // Every such command, with what it writes and the mode of the file it places.
  std::vector<Writer> writers() const {
    const std::string telegraf_env = "TELEGRAF_CONTROLLER_TOKEN=t-cred\nORVELLE_INSTANCE_ID=i-1\n";
    return {
        {"suite run-show --junit",
         {"suite", "run-show", "sr1", "--junit", "@"},
         "<testsuites id=\"j\"/>",
         0644,
         "GET /api/v1/suite-runs/sr1/junit"},
        {"suite run-show --report",
         {"suite", "run-show", "sr1", "--report", "@"},
         "<html>report</html>",
         0644,
         "GET /api/v1/suite-runs/sr1/report"},
        {"suite run --junit",
         {"suite", "run", "s1", "--junit", "@"},
         "<testsuites id=\"j\"/>",
         0644,
         "GET /api/v1/suite-runs/sr1/junit"},
        {"suite run --report",
         {"suite", "run", "s1", "--report", "@"},
         "<html>report</html>",
         0644,
         "GET /api/v1/suite-runs/sr1/report"},
        {"agent enroll telegraf --out", enroll("telegraf", {"--out", "@"}), telegraf_env, 0640,
         "POST /agent/v1/telegraf/enroll"},
        {"agent enroll orvelle-agent --out", enroll("orvelle-agent", {"--out", "@"}),
         "ORVELLE_SERVER_URL=" + platform_.url() +
             "\nORVELLE_AGENT_TOKEN=a-cred\nORVELLE_INSTANCE_ID=i-2\n",
         0640, "POST /agent/v1/orvelle-agent/enroll"},
        {"agent enroll vector --out", enroll("vector", {"--out", "@"}),
         "[sources.o]\nAuthorization = \"Bearer v-cred\"\n", 0640, "POST /agent/v1/vector/enroll"},
        {"agent enroll logstash --out", enroll("logstash", {"--out", "@"}),
         "# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p.conf\n# END orvelle\n", 0640,
         "POST /agent/v1/logstash/enroll"},
        {"agent enroll alloy --out", enroll("alloy", {"--out", "@"}),
         "remotecfg { id = \"a-1\" }\n", 0640, "POST /agent/v1/alloy/enroll"},
        {"agent diagnostics download --out",
         {"agent", "diagnostics", "download", "ea1", "d1", "--out", "@"},
         "PK-BUNDLE-BYTES",
         0600,
         "GET /api/v1/agents/e1/diagnostics/d1/bundle"},
        {"test explore start --screenshot",
         {"test", "explore", "start", "--app", "Calc", "--screenshot", "@"},
         "SHOT-BYTES",
         0600},
        {"test explore snapshot --screenshot",
         {"test", "explore", "snapshot", "--session", "s1", "--screenshot", "@"},
         "SHOT-BYTES",
         0600},
        {"test explore do --screenshot",
         {"test", "explore", "do", "app.click()", "--session", "s1", "--screenshot", "@"},
         "SHOT-BYTES",
         0600},
    };
  }

  // The arguments with the typed path in place of "@".
  static std::vector<std::string> typed_in(std::vector<std::string> args, const fs::path& typed) {
    for (auto& a : args)
      if (a == "@") a = typed.string();
    return args;
  }

  // The member of a team, who may lay links, folders and pipes where the team may write, and the
  // team's group.
  static constexpr uid_t member = 65534;
  static constexpr gid_t team = 65534;

  // A fresh working folder with the folders of the tests of other users' ways: "team" (root's,
  // the team's group may add to it), "eve" (the member's own), "sticky" (anyone may add to it, as
  // /tmp) and "closed" (root's, no one else may add to it).
  void lay_shared_folders() const {
    fs::remove_all(work());
    for (const char* folder : {"team", "eve", "sticky", "closed"}) {
      fs::create_directories(work() / folder);
    }
    ASSERT_EQ(::chown((work() / "team").c_str(), 0, team), 0);
    ASSERT_EQ(::chmod((work() / "team").c_str(), 0770), 0);
    ASSERT_EQ(::chown((work() / "eve").c_str(), member, team), 0);
    ASSERT_EQ(::chmod((work() / "eve").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((work() / "sticky").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((work() / "closed").c_str(), 0755), 0);
  }

  // Sets a file's times two days into the past, past the age at which an earlier version's
  // leftover would be taken.
  static void make_old(const fs::path& path) {
    const std::time_t then = std::time(nullptr) - 2 * 24 * 3600;
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
};

// The target of the link at `p`, or "(no link)".
std::string link_text(const fs::path& p) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(p, ec);
  return ec ? "(no link)" : target.string();
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Every command that writes a file at a path the user typed, with the paths that lead elsewhere:
// a link to a file in another folder (the file there is replaced with the writer's mode, the link
// stays, no temporary is left in either folder), a link to a pipe's write end (/dev/stdout, a pipe
// here: the bytes come out on standard output), a named pipe with a reader (the reader gets the
// bytes and the pipe stays), a link to /dev/stdout where the shell appends standard output to a
// file (the user's earlier lines stay, and the bytes come among the command's own output, in the
// order a pipe shows it), a link to /dev/fd/3 where the shell appends descriptor 3 to a file (the
// bytes follow the earlier lines there, and do not come out on standard output), the file's own
// name while a script holds it locked on a descriptor (`exec 9>> f; flock 9`, or `9<> f`: the
// file is replaced all the same, with the writer's mode and nothing but its bytes), and a path
// ending in "/" (refused as a folder's, and no folder is made for it).
TEST_F(UserPathsProcess, ATypedPathIsWrittenWhereItLeads) {
  enum class Shape {
    link_to_file,
    link_to_pipe_end,
    named_pipe,
    stdout_appended,
    fd3_appended,
    locked_appended,
    locked_read_write,
    folder_name
  };
  const struct {
    Shape shape;
    const char* what;
  } shapes[] = {
      {Shape::link_to_file, "a link to a file"},
      {Shape::link_to_pipe_end, "a link to /dev/stdout, a pipe"},
      {Shape::named_pipe, "a named pipe"},
      {Shape::stdout_appended, "a link to /dev/stdout, appended to a file"},
      {Shape::fd3_appended, "a link to /dev/fd/3, appended to a file"},
      {Shape::locked_appended, "the file's own name, open as 9>> and locked"},
      {Shape::locked_read_write, "the file's own name, open as 9<> and locked"},
      {Shape::folder_name, "a path ending in /"},
  };
  // flock(1), where the machine has it (the lock changes nothing the program does).
  std::string lock = ":";
  for (const char* found : {"/usr/bin/flock", "/bin/flock"}) {
    if (fs::exists(found)) {
      lock = std::string(found) + " 9";
      break;
    }
  }
  const std::string earlier = "# the user's own line\n";
  for (const Writer& w : writers()) {
    for (const auto& [shape, shape_text] : shapes) {
      const std::string what = std::string(w.what) + ", " + shape_text;
      fs::remove_all(work());
      fs::create_directories(work() / "out");
      write_scratch_file(work() / "elsewhere/real.dat", "old");
      const fs::path log = work() / "log";
      write_scratch_file(log, earlier);
      fs::path typed = work() / "out" / "typed.dat";
      std::optional<PipeReader> reader;
      switch (shape) {
        case Shape::link_to_file: fs::create_symlink("../elsewhere/real.dat", typed); break;
        case Shape::link_to_pipe_end:
        case Shape::stdout_appended: fs::create_symlink("/dev/stdout", typed); break;
        case Shape::fd3_appended: fs::create_symlink("/dev/fd/3", typed); break;
        case Shape::named_pipe:
          ASSERT_EQ(::mkfifo(typed.c_str(), 0600), 0) << what;
          reader.emplace(typed);
          ASSERT_TRUE(reader->opened()) << what;
          break;
        case Shape::locked_appended:
        case Shape::locked_read_write:
          write_scratch_file(typed, earlier);
          ASSERT_EQ(::chmod(typed.c_str(), 0604), 0);
          break;
        case Shape::folder_name: typed = work() / "out" / "new" / "typed.dat/"; break;
      }
      const std::vector<std::string> args = typed_in(w.args, typed);
      ProcessResult r;
      // What the command prints when its standard output is a pipe, the typed path leading there.
      ProcessResult piped;
      if (shape == Shape::stdout_appended || shape == Shape::fd3_appended) {
        if (shape == Shape::stdout_appended) piped = run(args);
        // As a shell runs it: `orvellectl … >> log` or `orvellectl … 3>> log`.
        auto o = options(args);
        o.args.insert(o.args.begin(), {"-c",
                                       std::string("exec \"$0\" \"$@\" ") +
                                           (shape == Shape::stdout_appended ? ">>" : "3>>") + " '" +
                                           log.string() + "'",
                                       ORVELLECTL_BIN});
        r = ov::test::run_process("/bin/sh", o);
      } else if (shape == Shape::locked_appended || shape == Shape::locked_read_write) {
        // As a script runs it: `exec 9>> typed.dat; flock 9; orvellectl … --out typed.dat`.
        auto o = options(args);
        o.args.insert(o.args.begin(),
                      {"-c",
                       std::string("exec 9") + (shape == Shape::locked_appended ? ">>" : "<>") +
                           " '" + typed.string() + "' && " + lock + " && exec \"$0\" \"$@\"",
                       ORVELLECTL_BIN});
        r = ov::test::run_process("/bin/sh", o);
      } else {
        r = run(args);
      }
      const std::string received = reader ? reader->take() : std::string();
      if (shape == Shape::folder_name) {
        EXPECT_EQ(r.exit_code, 1) << what;
        EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(std::distance(fs::directory_iterator(work() / "out"), {}), 0) << what;
        continue;
      }
      EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
      switch (shape) {
        case Shape::link_to_file:
          EXPECT_EQ(read_scratch_file(work() / "elsewhere/real.dat"), w.bytes) << what;
          EXPECT_EQ(mode_of(work() / "elsewhere/real.dat"), w.mode) << what;
          EXPECT_EQ(link_text(typed), "../elsewhere/real.dat") << what;
          break;
        case Shape::link_to_pipe_end:
          EXPECT_NE(r.out.find(w.bytes), std::string::npos) << what << ":\n" << r.out;
          EXPECT_EQ(link_text(typed), "/dev/stdout") << what;
          break;
        case Shape::named_pipe:
          EXPECT_EQ(received, w.bytes) << what;
          EXPECT_EQ(fs::symlink_status(typed).type(), fs::file_type::fifo) << what;
          break;
        case Shape::stdout_appended:
          EXPECT_EQ(piped.exit_code, 0) << what << ": " << piped.err;
          EXPECT_NE(piped.out.find(w.bytes), std::string::npos) << what << ":\n" << piped.out;
          EXPECT_EQ(read_scratch_file(log), earlier + piped.out) << what;
          EXPECT_EQ(link_text(typed), "/dev/stdout") << what;
          break;
        case Shape::fd3_appended:
          EXPECT_EQ(read_scratch_file(log), earlier + w.bytes) << what;
          EXPECT_EQ(r.out.find(w.bytes), std::string::npos) << what << ":\n" << r.out;
          EXPECT_EQ(link_text(typed), "/dev/fd/3") << what;
          break;
        case Shape::locked_appended:
        case Shape::locked_read_write:
          EXPECT_EQ(read_scratch_file(typed), w.bytes) << what;
          EXPECT_EQ(mode_of(typed), w.mode) << what;
          break;
        case Shape::folder_name: break;
      }
      // Nothing else appears in either folder.
      EXPECT_EQ(std::distance(fs::directory_iterator(work() / "out"), {}), 1) << what;
      EXPECT_EQ(std::distance(fs::directory_iterator(work() / "elsewhere"), {}), 1) << what;
    }
  }
}

// As root, every command that writes a file at a typed path keeps a replaced file's owner only
// where no one else could have laid the way to it. In a folder the group may add files to (a
// team's shared folder), a member of the group put a link to a file of their own in a folder of
// their own, or a folder of their own with a file of theirs in it in the place of root's: the file
// the command leaves is root's, never the member's, so no credential or report is handed to that
// user; the link stays. In a sticky shared folder (as /tmp), a member's folder is theirs alike.
// Where every folder on the way is closed (root's, written by no one else), the file keeps its
// owner and group.
TEST_F(UserPathsProcess, AReplacedFileKeepsItsOwnerOnlyWhereNoOneElseCouldHaveLaidItsWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "laying another user's link and files needs root";
  constexpr gid_t service = 5678;
  const struct {
    const char* what;
    const char* typed;   // below the working folder
    const char* file;    // the file there, replaced
    const char* folder;  // a folder of the file's owner laid on the way, empty for none
    const char* link;    // the member's link at the typed path to the file, empty for none
    bool members;        // the file is the member's (else root's, of a service's group)
    bool kept;
  } layouts[] = {
      {"a member's link in a shared folder", "team/typed.dat", "eve/steal.dat", "",
       "../eve/steal.dat", true, false},
      {"a member's folder in a shared folder", "team/sub/typed.dat", "team/sub/typed.dat",
       "team/sub", "", true, false},
      {"a member's folder in a sticky shared folder", "sticky/sub/typed.dat",
       "sticky/sub/typed.dat", "sticky/sub", "", true, false},
      {"root's folder in a closed folder", "closed/sub/typed.dat", "closed/sub/typed.dat",
       "closed/sub", "", false, true},
  };
  for (const Writer& w : writers()) {
    for (const auto& l : layouts) {
      const std::string what = std::string(w.what) + ", " + l.what;
      ASSERT_NO_FATAL_FAILURE(lay_shared_folders());
      const uid_t owner = l.members ? member : 0;
      const gid_t group = l.members ? team : service;
      if (*l.folder) {
        fs::create_directories(work() / l.folder);
        ASSERT_EQ(::chown((work() / l.folder).c_str(), owner, group), 0);
        ASSERT_EQ(::chmod((work() / l.folder).c_str(), 0755), 0);
      }
      const fs::path file = work() / l.file;
      write_scratch_file(file, "old");
      ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
      const fs::path typed = work() / l.typed;
      if (*l.link) {
        fs::create_symlink(l.link, typed);
        ASSERT_EQ(::lchown(typed.c_str(), member, team), 0);
      }

      const ProcessResult r = run(typed_in(w.args, typed));
      EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
      EXPECT_EQ(read_scratch_file(file), w.bytes) << what;
      struct stat st {};
      ASSERT_EQ(::lstat(file.c_str(), &st), 0) << what;
      EXPECT_EQ(st.st_uid, l.kept ? owner : 0u) << what;
      EXPECT_EQ(st.st_gid, l.kept ? group : ::getegid()) << what;
      EXPECT_EQ(st.st_mode & 07777, w.mode) << what;
      if (*l.link) {
        EXPECT_EQ(link_text(typed), l.link) << what;
      }
    }
  }
}

// Every command that writes a file at a typed path writes into a pipe only where no one else could
// have laid it there. As root: another user's pipe in a sticky shared folder (as /tmp), one that a
// member of a team put in the place of root's file in the team's shared folder, or one reached
// through a member's link there; as a user without root, another user's pipe in a sticky shared
// folder. The command fails naming the path and what to do, before the request that brings the
// file's bytes (an enrolment's, whose token is then unspent), and the reader of the pipe gets
// nothing. The user's own pipe, root's in a closed folder, the program's own standard output and
// /dev/null take the bytes as before; so does, to root run through sudo, the pipe of the user it
// runs for in their folders (their home in /tmp too), which is theirs as the user's own is.
TEST_F(UserPathsProcess, APipeGetsBytesOnlyWhereNoOneElseCouldHaveLaidIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "laying another user's pipe and link needs root";
  constexpr uid_t stranger = 4321;
  const struct {
    const char* what;
    const char* typed;  // below the working folder, or absolute
    const char* pipe;   // the named pipe, below the working folder; empty for none
    uid_t owner;
    const char* link;  // the member's link at the typed path, to the pipe; empty for none
    bool written;
    bool as_member = false;  // the program runs as the member, not as root
    // The program runs as root through sudo for this SUDO_UID; empty: not through sudo.
    const char* sudo_uid = "";
  } layouts[] = {
      {"another user's pipe in a sticky shared folder", "sticky/telegraf.env",
       "sticky/telegraf.env", member, "", false},
      {"a member's pipe in the place of root's file in a shared folder", "team/telegraf.env",
       "team/telegraf.env", member, "", false},
      {"a member's link in a shared folder to their pipe", "team/telegraf.env", "eve/p", member,
       "../eve/p", false},
      {"root's pipe in a closed folder", "closed/telegraf.env", "closed/telegraf.env", 0, "", true},
      {"the program's standard output", "/dev/stdout", "", 0, "", true},
      {"/dev/null", "/dev/null", "", 0, "", true},
      {"as a user, another user's pipe in a sticky shared folder", "sticky/telegraf.env",
       "sticky/telegraf.env", stranger, "", false, true},
      {"as a user, the user's own pipe in a sticky shared folder", "sticky/telegraf.env",
       "sticky/telegraf.env", member, "", true, true},
      {"as root for the member, their pipe in their folder", "eve/telegraf.env", "eve/telegraf.env",
       member, "", true, false, "65534"},
      {"as root for the member, their pipe in their closed home in a sticky shared folder",
       "sticky/home/telegraf.env", "sticky/home/telegraf.env", member, "", true, false, "65534"},
      {"as root for the member, their link in their folder to their pipe", "eve/telegraf.env",
       "eve/p", member, "p", true, false, "65534"},
      {"as root for another user, the member's pipe in their folder", "eve/telegraf.env",
       "eve/telegraf.env", member, "", false, false, "4321"},
      {"as root not through sudo, the member's pipe in their folder", "eve/telegraf.env",
       "eve/telegraf.env", member, "", false},
  };
  for (const Writer& w : writers()) {
    for (const auto& l : layouts) {
      const std::string what = std::string(w.what) + ", " + l.what;
      ASSERT_NO_FATAL_FAILURE(lay_shared_folders());
      std::optional<PipeReader> reader;
      if (*l.pipe) {
        const fs::path pipe = work() / l.pipe;
        // A home of the pipe's owner that no one else may enter.
        if (!fs::exists(pipe.parent_path())) {
          fs::create_directory(pipe.parent_path());
          ASSERT_EQ(::chown(pipe.parent_path().c_str(), l.owner, team), 0) << what;
          ASSERT_EQ(::chmod(pipe.parent_path().c_str(), 0700), 0) << what;
        }
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0622), 0) << what;
        ASSERT_EQ(::chmod(pipe.c_str(), 0622), 0) << what;
        ASSERT_EQ(::chown(pipe.c_str(), l.owner, team), 0) << what;
        reader.emplace(pipe);
        ASSERT_TRUE(reader->opened()) << what;
      }
      const fs::path typed = l.typed[0] == '/' ? fs::path(l.typed) : work() / l.typed;
      if (*l.link) {
        fs::create_symlink(l.link, typed);
        ASSERT_EQ(::lchown(typed.c_str(), member, team), 0) << what;
      }
      take_requests();

      auto o = options(typed_in(w.args, typed));
      if (l.as_member) o.as_user = ov::test::nobody;
      if (*l.sudo_uid) o.env["SUDO_UID"] = l.sudo_uid;
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      const std::string received = reader ? reader->take() : std::string();
      std::vector<std::string> sent;
      for (const auto& request : take_requests()) {
        sent.push_back(request.method + " " + request.path);
      }
      if (l.written) {
        EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
        if (reader) {
          EXPECT_EQ(received, w.bytes) << what;
        }
        if (typed == "/dev/stdout") {
          EXPECT_NE(r.out.find(w.bytes), std::string::npos) << what << ":\n" << r.out;
        }
        continue;
      }
      EXPECT_EQ(r.exit_code, 1) << what << ": " << r.err;
      EXPECT_EQ(received, "") << what;
      EXPECT_NE(r.err.find(typed.string()), std::string::npos) << what << ": " << r.err;
      EXPECT_NE(r.err.find(": it leads to a pipe "), std::string::npos) << what << ": " << r.err;
      EXPECT_NE(r.err.find("who would get what is written; name a file, or a pipe "),
                std::string::npos)
          << what << ": " << r.err;
      if (!w.fetch.empty()) {
        const bool fetched = std::find(sent.begin(), sent.end(), w.fetch) != sent.end();
        EXPECT_FALSE(fetched) << what << ": " << w.fetch << " was sent";
      }
    }
  }
}

// Root run through sudo writes at a typed path into the terminal of the user it runs for (their
// `sudo orvellectl … --out /dev/pts/N`), as into the user's own; the terminal of anyone else, or
// of the user where root runs for someone else or not through sudo, is refused before the
// enrolment's request.
TEST_F(UserPathsProcess, RootThroughSudoWritesIntoTheTerminalOfItsUserOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a terminal to another user needs root";
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    GTEST_SKIP() << "this machine gives no pseudo-terminal: " << std::strerror(errno);
  }
  const fs::path terminal = ::ptsname(master);
  ASSERT_EQ(::chown(terminal.c_str(), member, team), 0);
  ASSERT_EQ(::chmod(terminal.c_str(), 0620), 0);
  const std::string bytes = "TELEGRAF_CONTROLLER_TOKEN=t-cred\nORVELLE_INSTANCE_ID=i-1\n";
  const struct {
    const char* what;
    const char* sudo_uid;  // empty: not through sudo
    bool written;
  } rows[] = {
      {"root for the terminal's user", "65534", true},
      {"root for another user", "4321", false},
      {"root not through sudo", "", false},
  };
  for (const auto& row : rows) {
    take_requests();
    auto o = options(enroll("telegraf", {"--out", terminal.string()}));
    if (*row.sudo_uid) o.env["SUDO_UID"] = row.sudo_uid;
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    // What reached the terminal, its line feeds as written.
    std::string received;
    char buffer[4096];
    for (pollfd ready{master, POLLIN, 0}; ::poll(&ready, 1, 100) > 0;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    std::erase(received, '\r');
    const auto sent = take_requests();
    if (row.written) {
      EXPECT_EQ(r.exit_code, 0) << row.what << ": " << r.err;
      EXPECT_EQ(received, bytes) << row.what;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << row.what << ": " << r.err;
    EXPECT_NE(r.err.find(": it leads to a device of uid 65534, who would get what is written"),
              std::string::npos)
        << row.what << ": " << r.err;
    EXPECT_EQ(received, "") << row.what;
    EXPECT_TRUE(sent.empty()) << row.what;
  }
  ::close(master);
}

// What root run through sudo writes at a typed path in a folder of the user it runs for is that
// user's, as what it writes in their working copy or their home is: every typed writer's new
// file there takes the folder's owner and group. Root run for someone else, or not through sudo,
// keeps the file its own.
TEST_F(UserPathsProcess, RootThroughSudoLeavesANewFileInItsUsersFolderTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as root for another user needs root";
  const struct {
    const char* what;
    const char* sudo_uid;  // empty: not through sudo
    uid_t uid;
    gid_t gid;
  } rows[] = {
      {"root for the folder's user", "65534", member, team},
      {"root for another user", "4321", 0, 0},
      {"root not through sudo", "", 0, 0},
  };
  for (const Writer& w : writers()) {
    for (const auto& row : rows) {
      const std::string what = std::string(w.what) + ", " + row.what;
      ASSERT_NO_FATAL_FAILURE(lay_shared_folders());
      const fs::path typed = work() / "eve" / "result";
      auto o = options(typed_in(w.args, typed));
      if (*row.sudo_uid) o.env["SUDO_UID"] = row.sudo_uid;
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      ASSERT_EQ(r.exit_code, 0) << what << ": " << r.err;
      struct stat st {};
      ASSERT_EQ(::lstat(typed.c_str(), &st), 0) << what;
      EXPECT_EQ(st.st_uid, row.uid) << what;
      EXPECT_EQ(st.st_gid, row.gid) << what;
      EXPECT_EQ(st.st_mode & 07777, w.mode) << what;
    }
  }
}

// Root at a typed path in a folder of the user it runs for through sudo: a file it replaces keeps
// its owner and group as the owner rule alone says, with SUDO_UID as without it (root's of a
// service's group in the user's folder, closed to others, stays so, and the service still reads
// it); only what it makes new there is the user's: the file and every folder made for it. Root run
// for someone else, or not through sudo, keeps what it makes its own, and replaces the file as its
// own too, as the user could have laid the old one in their folder.
TEST_F(UserPathsProcess, RootThroughSudoKeepsAReplacedFilesOwnerAndGivesItsUserWhatItMakes) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as root for another user needs root";
  constexpr gid_t service = 4242;
  const struct {
    const char* what;
    const char* sudo_uid;  // empty: not through sudo
    bool for_the_user;
  } rows[] = {
      {"root for the folder's user", "65534", true},
      {"root for another user", "4321", false},
      {"root not through sudo", "", false},
  };
  for (const Writer& w : writers()) {
    for (const auto& row : rows) {
      const std::string what = std::string(w.what) + ", " + row.what;
      ASSERT_NO_FATAL_FAILURE(lay_shared_folders());
      const auto run_at = [&](const fs::path& typed) {
        auto o = options(typed_in(w.args, typed));
        if (*row.sudo_uid) o.env["SUDO_UID"] = row.sudo_uid;
        return ov::test::run_process(ORVELLECTL_BIN, o);
      };

      const fs::path replaced = work() / "eve" / "kept";
      write_scratch_file(replaced, "old");
      ASSERT_EQ(::chown(replaced.c_str(), 0, service), 0);
      ASSERT_EQ(::chmod(replaced.c_str(), 0640), 0);
      ProcessResult r = run_at(replaced);
      ASSERT_EQ(r.exit_code, 0) << what << ": " << r.err;
      EXPECT_EQ(read_scratch_file(replaced), w.bytes) << what;
      struct stat st {};
      ASSERT_EQ(::lstat(replaced.c_str(), &st), 0) << what;
      EXPECT_EQ(st.st_uid, 0u) << what << ": the replaced file";
      EXPECT_EQ(st.st_gid, row.for_the_user ? service : 0u) << what << ": the replaced file";
      EXPECT_EQ(st.st_mode & 07777, w.mode) << what << ": the replaced file";

      // A diagnostics bundle's --out names a file in a folder that must exist.
      const std::vector<std::string> made_new =
          w.args[1] == "diagnostics"
              ? std::vector<std::string>{"result"}
              : std::vector<std::string>{"new", "new/deep", "new/deep/result"};
      r = run_at(work() / "eve" / made_new.back());
      ASSERT_EQ(r.exit_code, 0) << what << ": " << r.err;
      for (const std::string& made : made_new) {
        ASSERT_EQ(::lstat((work() / "eve" / made).c_str(), &st), 0) << what << ": " << made;
        EXPECT_EQ(st.st_uid, row.for_the_user ? member : 0u) << what << ": " << made;
        EXPECT_EQ(st.st_gid, row.for_the_user ? team : 0u) << what << ": " << made;
      }
    }
  }
}

// The user's files whose names look like an earlier version's temporaries stay, however old,
// beside every file the program writes: in a result folder, beside an enrolment's --out, and in a
// working copy that a pull rewrites. What the program itself left there (a temporary of its own
// scheme that no writer holds, and the exact name the earlier writer of enrolment files gave the
// file it wrote) is removed.
TEST_F(UserPathsProcess, TheUsersFilesBesideWhatIsWrittenStay) {
  const std::vector<std::string> users = {"report.tmp2024-06", "notes.tmp1-2",
                                          "db.tmp20240101-1200", "backup.tmp2024-06",
                                          "a.xml.tmp.1.0123456789abcdef"};
  const std::string own = ".orvelle-0123456789abcdef.tmp";
  const auto plant = [&](const fs::path& dir, const std::vector<std::string>& extra) {
    for (const auto& name : users) {
      write_scratch_file(dir / name, "mine: " + name);
      make_old(dir / name);
    }
    for (const auto& name : extra) {
      write_scratch_file(dir / name, "left over");
      make_old(dir / name);
    }
  };
  const auto expect_kept = [&](const fs::path& dir, const std::vector<std::string>& gone,
                               const std::string& what) {
    for (const auto& name : users)
      EXPECT_EQ(read_scratch_file(dir / name), "mine: " + name) << what << ": " << name;
    for (const auto& name : gone) EXPECT_FALSE(fs::exists(dir / name)) << what << ": " << name;
  };

  // A result folder.
  plant(work() / "out", {own});
  ProcessResult r =
      run({"suite", "run-show", "sr1", "--junit", "out/a.xml", "--report", "out/r.html"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_scratch_file(work() / "out/a.xml"), "<testsuites id=\"j\"/>");
  expect_kept(work() / "out", {own}, "result folder");

  // Beside an enrolment's --out.
  const std::string earlier = "out.env.tmp." + std::to_string(::getpid()) + ".0123456789abcdef";
  plant(work() / "D", {own, "out.env.tmp", earlier});
  r = run(enroll("telegraf", {"--out", "D/out.env"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expect_kept(work() / "D", {own, "out.env.tmp", earlier}, "enrolment --out");

  // A working copy that a pull rewrites.
  platform_.on("GET", "/api/v1/spec/revisions/1/archive",
               Answer{200,
                      {{"content-type", "application/gzip"}},
                      ov::testing::archive_of({{"routes/r.toml", "r = 1\n"}})});
  platform_.on("GET", "/api/v1/spec/revisions/2/archive",
               Answer{200,
                      {{"content-type", "application/gzip"}},
                      ov::testing::archive_of({{"routes/r.toml", "r = 2\n"}})});
  r = run({"spec", "pull", "wc", "--revision", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  plant(work() / "wc/routes", {own});
  auto pull = options({"spec", "pull", "--revision", "2"});
  pull.cwd = (work() / "wc").string();
  r = ov::test::run_process(ORVELLECTL_BIN, pull);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_scratch_file(work() / "wc/routes/r.toml"), "r = 2\n");
  expect_kept(work() / "wc/routes", {own}, "working copy");
}

}  // namespace
