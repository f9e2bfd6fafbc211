// `agent enroll` judges every file it will write before its request: whatever the user's files
// alone decide (something in a file's place or in its folder's, a link where the file is the
// user's, a text the writer refuses) fails naming the file and what to do, with no request sent,
// so the enrolment token is not spent, and nothing on disk changed.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cmds/invocation.hpp"
#include "ov/commands/cmds/fleet/agent_args.hpp"
#include "ov/core/file_io.hpp"
#include "scratch_dir.hpp"

namespace ov::fleet {
namespace {

namespace fs = std::filesystem;
using cli::EnrollAgentKind;

// An answer with which each kind enrols.
std::string answer_of(EnrollAgentKind kind) {
  switch (kind) {
    case EnrollAgentKind::telegraf:
    case EnrollAgentKind::orvelle_agent: return R"({"token":"tok","instance_id":"i-1"})";
    case EnrollAgentKind::vector:
      return R"({"bootstrap":"[sources.o]\nAuthorization = \"Bearer v\"\n","instance_id":"v-1"})";
    case EnrollAgentKind::alloy:
      return R"({"bootstrap":"remotecfg {}\n","instance_id":"a-1","flags":["--x=1"]})";
    case EnrollAgentKind::logstash:
      return R"({"instance_id":"l-1",
        "environment":"# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/agent/v1/logstash/ovl_a/pipeline.conf\n# END orvelle\n",
        "settings_block":"# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"})";
  }
  return "{}";
}

// Every entry below `dir`, links not followed: its type and mode, its inode (a file replaced by
// an equal one is a change), and a file's bytes or a link's text.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    std::string what = fmt::format("{:o} {}", st.st_mode, st.st_ino);
    if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
    if (S_ISREG(st.st_mode)) what += " " + lib::read_file(entry.path()).value_or("(unreadable)");
    tree[entry.path().string()] = what;
  }
  return tree;
}

// How an enrolment is run: the kind and the arguments that choose its files.
struct Form {
  EnrollAgentKind kind;
  std::string out;  // --out, relative to the scratch folder; empty: installed under --root
};

// What each file is to the writer, which decides the shapes it is refused for.
enum class Role {
  out,       // --out: the path the user typed, followed where it leads
  own,       // the program's own file under --root (bootstrap, identity copy): a link is replaced
  users,     // a file of the user's or the package's that is replaced whole (a systemd drop-in)
  env,       // the service's environment file, rewritten from the user's text
  settings,  // logstash.yml, rewritten from the user's text
};

struct File {
  Form form;
  std::string rel;  // relative to the scratch folder
  Role role;
  // The first file judged in its folder: a shape of the folder is told for that file.
  bool first_in_folder = true;
};

// Every file each kind writes, in the order judged, with the client identity (and Logstash's
// CA bundle) given.
std::vector<File> every_file() {
  using K = EnrollAgentKind;
  const Form vector{K::vector, ""}, alloy{K::alloy, ""}, logstash{K::logstash, ""};
  return {
      {{K::telegraf, "o/t.env"}, "o/t.env", Role::out},
      {{K::telegraf, "o/t.plist"}, "o/t.plist", Role::out},
      {{K::orvelle_agent, "o/agent.env"}, "o/agent.env", Role::out},
      {{K::vector, "o/boot.toml"}, "o/boot.toml", Role::out},
      {{K::alloy, "o/boot.alloy"}, "o/boot.alloy", Role::out},
      {{K::logstash, "o/logstash.env"}, "o/logstash.env", Role::out},
      {vector, "root/etc/vector/orvelle.toml", Role::own},
      {vector, "root/etc/vector/orvelle/cert.pem", Role::own},
      {vector, "root/etc/vector/orvelle/key.pem", Role::own, false},
      {vector, "root/etc/default/vector", Role::env},
      {vector, "root/etc/systemd/system/vector.service.d/orvelle.conf", Role::users},
      {logstash, "root/etc/logstash/logstash.yml", Role::settings},
      {logstash, "root/etc/default/logstash", Role::env},
      {logstash, "root/etc/logstash/orvelle/cert.pem", Role::own},
      {logstash, "root/etc/logstash/orvelle/key.pem", Role::own, false},
      {logstash, "root/etc/logstash/orvelle/ca.pem", Role::own, false},
      {alloy, "root/etc/alloy/orvelle.alloy", Role::own},
      {alloy, "root/etc/alloy/orvelle/cert.pem", Role::own},
      {alloy, "root/etc/alloy/orvelle/key.pem", Role::own, false},
      {alloy, "root/etc/default/alloy", Role::env},
      {alloy, "root/etc/systemd/system/alloy.service.d/orvelle.conf", Role::users},
  };
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One way the user's files stand in the way of a file: it is set up on the file's path, and the
// refusal begins with `start` and ends with `end` (the path given in full where the text fixes
// it).
struct Shape {
  std::string name;
  std::function<bool(const File&)> applies;
  std::function<void(const fs::path& file)> make;
  std::function<std::string(const fs::path& file)> start;
  std::function<std::string(const fs::path& file)> end;
  std::string typed_suffix = {};  // what --out is given after the file's path
};

const std::string run_again = "and run the command again";
const std::string out_advice =
    "; give --out the path of a file, or move what stands in its way, " + run_again;
const std::string edit_advice = "; edit the file there " + run_again;
const std::string install_advice =
    "; clear what keeps it from being written there (where this user may not write there, run the "
    "command as root, with sudo), " +
    run_again + "\n";

bool installed(const File& f) { return f.role != Role::out; }
bool kept_text(const File& f) { return f.role == Role::env || f.role == Role::settings; }
bool env_file(const File& f) { return f.role == Role::env; }
bool logstash_env(const File& f) {
  return f.role == Role::env && f.form.kind == EnrollAgentKind::logstash;
}

std::vector<Shape> every_shape() {
  const auto starts_with_path = [](const fs::path& p) { return p.string() + ": "; };
  const auto edit = [](const fs::path&) { return edit_advice; };
  const auto text = [](std::string content) {
    return [content](const fs::path& p) { write_file(p, content); };
  };
  const auto linked = [](const fs::path& p) {
    return p.string() +
           " is a symbolic link, and the enrolment writes this file itself, not through a link";
  };
  const auto unlink = [](const fs::path&) {
    return ": put the file it links to in its place, or remove the link, " + run_again;
  };
  return {
      {"a folder at the file", installed, [](const fs::path& p) { write_file(p / "inside", "x"); },
       [](const fs::path& p) {
         return p.string() + " is a folder where the enrolment writes a file";
       },
       [](const fs::path&) { return ": move it out of the way " + run_again; }},
      {"a named pipe at the file", installed,
       [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       [](const fs::path& p) {
         return p.string() + " is a named pipe where the enrolment writes a file";
       },
       [](const fs::path&) { return ": move it out of the way " + run_again; }},
      {"a file where the file's folder is",
       [](const File& f) { return installed(f) && f.first_in_folder; },
       [](const fs::path& p) {
         fs::remove_all(p.parent_path());
         write_file(p.parent_path(), "x");
       },
       [](const fs::path& p) {
         return p.parent_path().string() +
                " is a file, not a folder, so the enrolment cannot write " + p.string() + " in it";
       },
       [](const fs::path&) { return ": move it out of the way " + run_again; }},
      {"a link to nothing where the file's folder is",
       [](const File& f) { return installed(f) && f.first_in_folder; },
       [](const fs::path& p) {
         fs::remove_all(p.parent_path());
         fs::create_directories(p.parent_path().parent_path());
         fs::create_symlink("nowhere", p.parent_path());
       },
       [](const fs::path& p) {
         return p.parent_path().string() +
                " is a symbolic link that leads to no folder, so the enrolment cannot write " +
                p.string() + " in it";
       },
       [](const fs::path&) { return ": make it lead to a folder, or remove it, " + run_again; }},
      // --out is the typed-path writer's to judge: it tells these shapes in its own words.
      {"a folder at --out", [](const File& f) { return f.role == Role::out; },
       [](const fs::path& p) { fs::create_directories(p); },
       [](const fs::path& p) { return "writing " + p.string() + ": Is a directory (os error 21)"; },
       [](const fs::path&) { return out_advice; }},
      {"--out ending in a slash", [](const File& f) { return f.role == Role::out; },
       [](const fs::path&) {},
       [](const fs::path& p) {
         return "writing " + p.string() + "/: Is a directory (os error 21)";
       },
       [](const fs::path&) { return out_advice; }, "/"},
      {"a file where --out's folder is", [](const File& f) { return f.role == Role::out; },
       [](const fs::path& p) { write_file(p.parent_path(), "x"); },
       [](const fs::path& p) {
         return "writing " + p.string() + ": Not a directory (os error 20)";
       },
       [](const fs::path&) { return out_advice; }},
      {"a link to nothing where --out's folder is",
       [](const File& f) { return f.role == Role::out; },
       [](const fs::path& p) { fs::create_symlink("nowhere", p.parent_path()); },
       [](const fs::path& p) {
         return "writing " + p.string() + ": Not a directory (os error 20)";
       },
       [](const fs::path&) { return out_advice; }},
      {"a link to a file at the file",
       [](const File& f) { return f.role == Role::users || kept_text(f); },
       [](const fs::path& p) {
         const fs::path target = p.parent_path() / "kept-by-a-tool";
         write_file(target, p.filename() == "logstash.yml" ? "pipeline.workers: 2\n" : "A=1\n");
         fs::create_symlink(target.filename(), p);
       },
       linked, unlink},
      {"a link to nothing at the file",
       [](const File& f) { return f.role == Role::users || kept_text(f); },
       [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink("nowhere", p);
       },
       linked, unlink},
      {"a value ending in a backslash at the end", env_file, text("A=1\nB=x\\\n"), starts_with_path,
       edit},
      {"a quote left open at the end", env_file, text("A=1\nB=\"x\n"), starts_with_path, edit},
      {"a NUL byte", env_file, text(std::string("A=1\0\n", 5)), starts_with_path, edit},
      {"a value continued over the managed block", logstash_env,
       text("A=x\\\n# BEGIN orvelle\nORVELLE_CONFIG_URL=u\n# END orvelle\nB=2\n"), starts_with_path,
       edit},
      {"a quote opened before the managed block and closed after", logstash_env,
       text("A=\"x\n# BEGIN orvelle\nORVELLE_CONFIG_URL=u\n# END orvelle\ny\"\n"), starts_with_path,
       edit},
      {"an END marker deleted by hand",
       [](const File& f) { return f.form.kind == EnrollAgentKind::logstash && kept_text(f); },
       text("A: 1\n# BEGIN orvelle\nORVELLE_CONFIG_URL=u\nB: 2\n"),
       [](const fs::path& p) { return p.string() + ": line 2: the managed block"; }, edit},
      {"a setting the platform owns", [](const File& f) { return f.role == Role::settings; },
       text("path.config: /etc/pipelines\n"),
       [](const fs::path& p) {
         return p.string() + ": path.config is set in logstash.yml; remove it, Orvelle sets it";
       },
       [](const fs::path&) { return std::string("remove it, Orvelle sets it"); }},
      {"no logstash.yml", [](const File& f) { return f.role == Role::settings; },
       [](const fs::path& p) { fs::remove(p); },
       [](const fs::path& p) {
         return p.string() + ": No such file or directory (os error 2); is Logstash installed?";
       },
       [](const fs::path&) { return std::string("; is Logstash installed?"); }},
  };
}

class EnrolPreflight : public ::testing::Test {
 protected:
  // The files every run starts from: the client identity and CA bundle given on the command
  // line, and the logstash.yml of an installed Logstash.
  void SetUp() override {
    write_file(scratch_.root / "c.pem", "CERT\n");
    write_file(scratch_.root / "k.pem", "KEY\n");
    write_file(scratch_.root / "ca.pem", "CA\n");
    write_file(scratch_.root / "root/etc/logstash/logstash.yml", "pipeline.workers: 2\n");
  }

  // Runs the enrolment with a listener that would enrol it; the exit code, the run kept.
  int enrol(const Form& form, const std::string& typed_suffix, testing::Invocation& run,
            const std::string& answer = {}) {
    cli::EnrollArgs args;
    args.agent = form.kind;
    args.token = "ove_single_use";
    args.hostname = "h1";
    args.agent_url = "https://listener.test";
    if (form.out.empty()) {
      args.root = "root";
      args.cert = "c.pem";
      args.key = "k.pem";
      if (form.kind == EnrollAgentKind::logstash) args.ca_cert = "ca.pem";
    } else {
      args.out = form.out + typed_suffix;
    }
    run.c.ctx.cwd = scratch_.root;
    run.transport->answer(200, answer.empty() ? answer_of(form.kind) : answer,
                          {{"content-type", "application/json"}});
    return run.execute(cli::AgentCommand{cli::AgentEnroll{std::move(args)}});
  }

  // The enrolment fails with a refusal that begins with `start` and ends with `end`, before its
  // request (the enrolment token is not spent), with nothing on disk changed.
  void expect_refused(const Form& form, const std::string& typed_suffix, const std::string& start,
                      const std::string& end, const std::string& where) {
    const auto before = tree_of(scratch_.root);
    testing::Invocation run("agent");
    EXPECT_EQ(enrol(form, typed_suffix, run), 1) << where;
    EXPECT_TRUE(run.c.err.starts_with(start)) << where << "\n"
                                              << run.c.err << "expected: " << start;
    EXPECT_TRUE(run.c.err.ends_with(end)) << where << "\n" << run.c.err << "expected: " << end;
    EXPECT_EQ(run.c.out, "") << where;
    EXPECT_TRUE(run.transport->requests.empty()) << where;
    EXPECT_EQ(tree_of(scratch_.root), before) << where;
  }

  // The files every run starts from, and nothing else the last run made.
  void start_again() {
    fs::remove_all(scratch_.root / "o");
    fs::remove_all(scratch_.root / "root");
    SetUp();
  }

  testing::ScratchDir scratch_{"enrol-preflight"};
};

TEST_F(EnrolPreflight, WhatTheUsersFilesAloneDecideFailsBeforeTheRequest) {
  const auto shapes = every_shape();
  const fs::path base = scratch_.root;
  int rows = 0;
  for (const File& file : every_file()) {
    for (const Shape& shape : shapes) {
      if (!shape.applies(file)) continue;
      ++rows;
      const fs::path path = base / file.rel;
      fs::remove(path);
      shape.make(path);
      const std::string where = file.rel + ": " + shape.name;
      expect_refused(file.form, shape.typed_suffix, "error: " + shape.start(path),
                     shape.end(path) + "\n", where);

      start_again();
    }
  }
  EXPECT_GT(rows, 80);
}

// Without anything in the way each form enrols: the table above is refused for its shapes alone.
// A link at the program's own files is replaced, as before, and --out follows one.
TEST_F(EnrolPreflight, EachFormEnrolsWhenNothingIsInTheWay) {
  for (const File& file : every_file()) {
    const fs::path path = scratch_.root / file.rel;
    if (file.role == Role::own || file.role == Role::out) {
      write_file(scratch_.root / "elsewhere", "OLD\n");
      fs::create_directories(path.parent_path());
      fs::create_symlink(scratch_.root / "elsewhere", path);
    }
    testing::Invocation run("agent");
    EXPECT_EQ(enrol(file.form, "", run), 0) << file.rel << ": " << run.c.err;
    EXPECT_EQ(run.transport->requests.size(), 1u) << file.rel;
    if (file.role == Role::own) {
      EXPECT_FALSE(fs::is_symlink(path)) << file.rel;
      EXPECT_EQ(lib::read_file(scratch_.root / "elsewhere").value_or(""), "OLD\n") << file.rel;
    }
    if (file.role == Role::out) {
      EXPECT_TRUE(fs::is_symlink(path)) << file.rel;
      EXPECT_NE(lib::read_file(scratch_.root / "elsewhere").value_or("OLD\n"), "OLD\n") << file.rel;
    }
    fs::remove_all(scratch_.root / "o");
    fs::remove_all(scratch_.root / "root");
    fs::remove(scratch_.root / "elsewhere");
    SetUp();
  }
}

// What the system, not the user's files, keeps from being written: a mark of chattr on the file
// or its folder, a read-only mount, a full file system. Laid as root on a path; `undo` (also when
// it goes) lifts every one laid, so the scratch folder can be removed.
class Obstacles {
 public:
  ~Obstacles() { undo(); }
  void undo() {
    for (const auto& [path, flags] : marked_) set_flags(path, 0);
    marked_.clear();
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    mounts_.clear();
  }
  // Marks the file or folder (FS_IMMUTABLE_FL, FS_APPEND_FL); false where it cannot be marked.
  bool mark(const fs::path& path, int flag) {
    if (!set_flags(path, flag)) return false;
    marked_.emplace_back(path, flag);
    return true;
  }
  // Mounts the folder on itself read-only.
  bool read_only(const fs::path& dir) {
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(dir);
    return ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  // Mounts a small file system of `kib` KiB on the folder, with the folder's files (not its
  // folders) as they were, and fills it when asked: no block is left.
  bool small_disk(const fs::path& dir, int kib, bool filled) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) files[entry.path().filename()] = *lib::read_file(entry.path());
    }
    const std::string options = fmt::format("size={}k,mode=0755", kib);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(dir);
    for (const auto& [name, text] : files) write_file(dir / name, text);
    if (!filled) return true;
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
    return true;
  }

 private:
  static bool set_flags(const fs::path& path, int flag) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = (flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flag;
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  std::vector<std::pair<fs::path, int>> marked_;
  std::vector<fs::path> mounts_;
};

// One such obstacle, laid on the file itself or on its folder (told for the first file judged
// there), and what the refusal says of it after "writing {path}: ".
struct Obstacle {
  std::string name;
  bool on_folder;
  std::function<bool(Obstacles&, const fs::path&)> lay;
  std::string cause;
};

// A mark of chattr (FS_IMMUTABLE_FL or FS_APPEND_FL) on the folder or the file.
Obstacle marked(bool on_folder, int flag) {
  const bool immutable = flag == FS_IMMUTABLE_FL;
  const std::string kind = immutable ? "immutable" : "append-only";
  const std::string mark = immutable ? "i" : "a";
  return {(immutable ? "an immutable " : "an append-only ") +
              std::string(on_folder ? "folder" : "file"),
          on_folder, [flag](Obstacles& o, const fs::path& p) { return o.mark(p, flag); },
          on_folder ? fmt::format("its folder is {} (chattr +{}), so no file in it can be replaced "
                                  "until the mark is cleared (chattr -{})",
                                  kind, mark, mark)
                    : fmt::format("the file is {} (chattr +{}), so it cannot be replaced until the "
                                  "mark is cleared (chattr -{})",
                                  kind, mark, mark)};
}

std::vector<Obstacle> every_obstacle() {
  return {
      marked(true, FS_IMMUTABLE_FL),
      marked(true, FS_APPEND_FL),
      marked(false, FS_IMMUTABLE_FL),
      marked(false, FS_APPEND_FL),
      {"a read-only mount", true,
       [](Obstacles& o, const fs::path& dir) { return o.read_only(dir); },
       "Read-only file system (os error 30)"},
      {"a full file system", true,
       [](Obstacles& o, const fs::path& dir) { return o.small_disk(dir, 64, true); },
       "No space left on device (os error 28)"},
  };
}

// The text a file of each role holds where an obstacle on the file needs one.
std::string old_text(const File& f) {
  switch (f.role) {
    case Role::env: return "A=1\n";
    case Role::settings: return "pipeline.workers: 2\n";
    case Role::users: return "[Service]\n";
    case Role::out:
    case Role::own: break;
  }
  return "OLD\n";
}

// As root, whatever of the system keeps a file from being written (a chattr mark on it or its
// folder, a read-only mount, a full disk) fails before the request, for every file of every
// installation and every --out, naming the file: the token is not spent, and nothing that was
// made to find it out (a temporary, a folder) is left.
TEST_F(EnrolPreflight, WhatTheSystemKeepsFromBeingWrittenFailsBeforeTheRequest) {
  if (::geteuid() != 0) GTEST_SKIP() << "marks, mounts and full disks are laid as root only";
  const fs::path base = scratch_.root;
  std::set<std::string> not_laid;
  for (const File& file : every_file()) {
    for (const Obstacle& obstacle : every_obstacle()) {
      if (obstacle.on_folder && !file.first_in_folder) continue;
      const fs::path path = base / file.rel;
      const std::string where = file.rel + ": " + obstacle.name;
      fs::create_directories(path.parent_path());
      if (!obstacle.on_folder && !fs::exists(path)) write_file(path, old_text(file));
      Obstacles laid;
      if (!obstacle.lay(laid, obstacle.on_folder ? path.parent_path() : path)) {
        not_laid.insert(obstacle.name);
      } else {
        expect_refused(file.form, "", "error: writing " + path.string() + ": " + obstacle.cause,
                       file.role == Role::out ? out_advice + "\n" : install_advice, where);
      }
      laid.undo();
      start_again();
    }
  }
  if (!not_laid.empty()) {
    GTEST_SKIP() << "this machine could not lay: " << fmt::format("{}", fmt::join(not_laid, ", "));
  }
}

// As root, a chattr mark or a read-only mount on the folder in which a missing folder of a file
// must be made fails before the request, naming that folder, what keeps it there and how to clear
// it, with nothing made: for --out and for an installation of each kind. An append-only folder
// would take the folder but never give it up again, should the enrolment go unwritten.
TEST_F(EnrolPreflight, AMarkOrAReadOnlyMountWhereAFolderMustBeMadeIsNamedBeforeTheRequest) {
  if (::geteuid() != 0) GTEST_SKIP() << "marks and mounts are laid as root only";
  const fs::path base = scratch_.root;
  using K = EnrollAgentKind;
  const struct {
    const char* what;
    Form form;
    const char* folder;  // the folder in which the file's first missing folder is made
    const char* file;    // the file told: the first begun whose folder is missing
    bool on_mount;       // no file begun before it lies in that folder's file system
  } cases[] = {
      {"--out", {K::telegraf, "o/new/t.env"}, "o", "o/new/t.env", true},
      {"Vector", {K::vector, ""}, "root/etc", "root/etc/vector/orvelle.toml", true},
      {"Alloy", {K::alloy, ""}, "root/etc", "root/etc/alloy/orvelle.alloy", true},
      // logstash.yml, in root/etc/logstash, is begun first.
      {"Logstash", {K::logstash, ""}, "root/etc", "root/etc/default/logstash", false},
  };
  const struct {
    const char* name;
    bool mount;
    std::function<bool(Obstacles&, const fs::path&)> lay;
    std::function<std::string(const std::string&)> cause;
  } obstacles[] = {
      {"an immutable folder", false,
       [](Obstacles& o, const fs::path& p) { return o.mark(p, FS_IMMUTABLE_FL); },
       [](const std::string& f) {
         return fmt::format(
             "{0} is immutable (chattr +i), so no folder can be made in it until "
             "the mark is cleared (chattr -i {0})",
             f);
       }},
      {"an append-only folder", false,
       [](Obstacles& o, const fs::path& p) { return o.mark(p, FS_APPEND_FL); },
       [](const std::string& f) {
         return fmt::format(
             "{0} is append-only (chattr +a), so a folder made in it could not be "
             "removed again should the file go unwritten; none is made until the "
             "mark is cleared (chattr -a {0})",
             f);
       }},
      {"a read-only mount", true, [](Obstacles& o, const fs::path& p) { return o.read_only(p); },
       [](const std::string& f) {
         return fmt::format(
             "{0} lies on a file system mounted read-only, so no folder can be "
             "made in it until it is mounted for writing (mount -o remount,rw {0})",
             f);
       }},
  };
  std::set<std::string> not_laid;
  for (const auto& c : cases) {
    for (const auto& obstacle : obstacles) {
      if (obstacle.mount && !c.on_mount) continue;
      const std::string where = std::string(c.what) + ": " + obstacle.name;
      const fs::path folder = base / c.folder;
      fs::create_directories(folder);
      Obstacles laid;
      if (!obstacle.lay(laid, folder)) {
        not_laid.insert(obstacle.name);
      } else {
        expect_refused(
            c.form, "",
            "error: writing " + (base / c.file).string() + ": " + obstacle.cause(folder.string()),
            c.form.out.empty() ? install_advice : out_advice + "\n", where);
      }
      laid.undo();
      start_again();
    }
  }
  if (!not_laid.empty()) {
    GTEST_SKIP() << "this machine could not lay: " << fmt::format("{}", fmt::join(not_laid, ", "));
  }
}

// A file the answer keeps from being written (a text larger than its file system holds) fails
// once the answer has come, and leaves every file as it was: none of the installation is placed,
// the files written before it in the order of the installation included, and no temporary or
// folder made for them stays. The refusal names the file, says that the host was enrolled and
// the token's use is spent, and what to do.
TEST_F(EnrolPreflight, AFileTheAnswerKeepsFromBeingWrittenLeavesEveryFileAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system is mounted as root only";
  std::string padding;
  for (int i = 0; i < 40; ++i) padding += "# " + std::string(1000, 'p') + "\\n";
  const struct {
    const char* what;
    Form form;
    const char* full;  // the folder of the small file system
    std::string answer;
    const char* file;  // the file told
  } cases[] = {
      {"Logstash's environment file, after logstash.yml",
       {EnrollAgentKind::logstash, ""},
       "root/etc/default",
       R"({"instance_id":"l-1","environment":"# BEGIN orvelle\nORVELLE_CONFIG_URL=u\n)" + padding +
           R"(# END orvelle\n","settings_block":"# BEGIN orvelle\nconfig.reload.automatic: true\n# END orvelle\n"})",
       "root/etc/default/logstash"},
      {"Vector's bootstrap to --out",
       {EnrollAgentKind::vector, "o/boot.toml"},
       "o",
       R"({"instance_id":"v-1","bootstrap":")" + padding + R"("})",
       "o/boot.toml"},
  };
  const fs::path base = scratch_.root;
  for (const auto& c : cases) {
    fs::create_directories(base / c.full);
    Obstacles laid;
    if (!laid.small_disk(base / c.full, 16, false)) {
      GTEST_SKIP() << "this machine could not mount a small file system";
    }
    const auto before = tree_of(base);
    testing::Invocation run("agent");
    EXPECT_EQ(enrol(c.form, "", run, c.answer), 1) << c.what;
    const std::string id = c.form.kind == EnrollAgentKind::logstash ? "l-1" : "v-1";
    EXPECT_EQ(run.c.err, "error: writing " + (base / c.file).string() +
                             ": No space left on device (os error 28); the host was enrolled as "
                             "instance " +
                             id +
                             ", so the enrolment token's use is spent: clear "
                             "what kept the file from being written, then enrol again with a token "
                             "that has a use left\n")
        << c.what;
    EXPECT_EQ(run.c.out, "") << c.what;
    EXPECT_EQ(run.transport->requests.size(), 1u) << c.what;
    EXPECT_EQ(tree_of(base), before) << c.what;
    laid.undo();
    start_again();
  }
}

// The files of the form's installation under --root, in the order they are begun and placed.
std::vector<File> files_of(EnrollAgentKind kind) {
  std::vector<File> files;
  for (const File& file : every_file()) {
    if (file.form.kind == kind && file.form.out.empty()) files.push_back(file);
  }
  return files;
}

std::string instance_of(EnrollAgentKind kind) {
  return nlohmann::json::parse(answer_of(kind))["instance_id"].get<std::string>();
}

const std::string token_spent =
    ", so the enrolment token's use is spent: clear what kept the file from being written, then "
    "enrol again with a token that has a use left\n";

// A second enrolment on a file system left with one free block, after a first one that placed
// every file: room for the new files beside the old ones is taken when each is begun, so the
// enrolment is either done or refused before its request (the token not spent) with nothing
// changed, naming the file and the room it needs. Each installation, and --out.
TEST_F(EnrolPreflight, ASecondEnrolmentOnANearlyFullDiskIsDoneOrRefusedBeforeTheRequest) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system is mounted as root only";
  const std::string install_advice =
      "; clear what keeps it from being written there (where this user may not write there, run "
      "the command as root, with sudo), " +
      run_again + "\n";
  const fs::path base = scratch_.root;
  const Form forms[] = {{EnrollAgentKind::vector, ""},
                        {EnrollAgentKind::alloy, ""},
                        {EnrollAgentKind::logstash, ""},
                        {EnrollAgentKind::vector, "o/boot.toml"},
                        {EnrollAgentKind::telegraf, "o/t.env"}};
  for (const Form& form : forms) {
    const std::string what = std::string(cli::enroll_agent_kind_text(form.kind)) +
                             (form.out.empty() ? " installed" : " to --out");
    const fs::path disk = base / (form.out.empty() ? "root" : "o");
    fs::create_directories(disk);
    Obstacles laid;
    if (!laid.small_disk(disk, 256, false)) {
      GTEST_SKIP() << "this machine could not mount a small file system";
    }
    SetUp();  // logstash.yml on the small file system
    {
      testing::Invocation first("agent");
      ASSERT_EQ(enrol(form, "", first), 0) << what << ": " << first.c.err;
    }
    // Every block taken but one.
    {
      const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      const std::string block(4096, 'x');
      off_t size = 0;
      for (ssize_t n = 0; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
      ASSERT_EQ(::ftruncate(fd, size - 4096), 0);
      ::close(fd);
      struct statvfs room {};
      ASSERT_EQ(::statvfs(disk.c_str(), &room), 0);
      ASSERT_EQ(room.f_bfree * room.f_frsize, 4096u) << what;
    }
    const auto before = tree_of(base);
    testing::Invocation run("agent");
    const int code = enrol(form, "", run);
    if (code == 0) {
      EXPECT_EQ(run.transport->requests.size(), 1u) << what;
      EXPECT_EQ(run.c.err, "") << what;
    } else {
      // Refused before the request, naming one of its files and the room it needs.
      EXPECT_EQ(code, 1) << what;
      EXPECT_TRUE(run.transport->requests.empty()) << what << ": " << run.c.err;
      EXPECT_EQ(tree_of(base), before) << what;
      bool named = false;
      for (const File& file : every_file()) {
        if (file.form.kind != form.kind || file.form.out != form.out) continue;
        const std::string start = "error: writing " + (base / file.rel).string() +
                                  ": No space left on device (os error 28): ";
        named = named || run.c.err.starts_with(start);
      }
      EXPECT_TRUE(named) << what << ": " << run.c.err;
      EXPECT_NE(run.c.err.find(" bytes"), std::string::npos) << what << ": " << run.c.err;
      EXPECT_TRUE(run.c.err.ends_with(form.out.empty() ? install_advice : out_advice + "\n"))
          << what << ": " << run.c.err;
    }
    laid.undo();
    start_again();
  }
}

// A listener that, while it holds the request, lets `meanwhile` change the disk.
class ListenerMeanwhile : public testing::FakeTransport {
 public:
  explicit ListenerMeanwhile(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {}
  Result<api::ApiResponse> send(api::ApiRequest request) override {
    meanwhile_();
    return FakeTransport::send(std::move(request));
  }

 private:
  std::function<void()> meanwhile_;
};

// A rename the system refuses once the answer has come (a folder put at the name of the K-th
// file during the request) leaves the files before it placed, as an uninterrupted run leaves
// them, and every file after it as it was; the refusal names the file, the files placed before it
// and those not, the instance enrolled and that the token's use is spent.
TEST_F(EnrolPreflight, ARenameRefusedAfterOthersNamesTheFilesPlacedAndThoseNot) {
  const fs::path base = scratch_.root;
  for (const EnrollAgentKind kind :
       {EnrollAgentKind::vector, EnrollAgentKind::alloy, EnrollAgentKind::logstash}) {
    const std::vector<File> files = files_of(kind);
    const Form form{kind, ""};
    // What an uninterrupted run leaves.
    std::vector<std::string> done;
    {
      testing::Invocation run("agent");
      ASSERT_EQ(enrol(form, "", run), 0) << run.c.err;
      for (const File& file : files) done.push_back(lib::read_file(base / file.rel).value_or(""));
      fs::remove_all(base / "root");
      SetUp();
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
      const std::string what = files[k].rel;
      std::vector<std::optional<std::string>> before;
      for (const File& file : files) {
        auto text = lib::read_file(base / file.rel);
        before.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
      }
      testing::Invocation run("agent");
      auto listener = std::make_shared<ListenerMeanwhile>([&] {
        fs::remove(base / files[k].rel);
        write_file(base / files[k].rel / "in", "x");
      });
      run.transport = listener;
      run.c.ctx.transport = listener;
      EXPECT_EQ(enrol(form, "", run), 1) << what;
      EXPECT_EQ(run.transport->requests.size(), 1u) << what;
      const auto names = [&](std::size_t from, std::size_t to) {
        std::vector<std::string> paths;
        for (std::size_t j = from; j < to; ++j) paths.push_back((base / files[j].rel).string());
        return fmt::format("{}", fmt::join(paths, ", "));
      };
      std::string expected =
          "error: writing " + (base / files[k].rel).string() + ": Is a directory (os error 21)";
      if (k > 0) {
        expected +=
            "; placed before it: " + names(0, k) + "; not placed: " + names(k, files.size());
      }
      expected += "; the host was enrolled as instance " + instance_of(kind) + token_spent;
      EXPECT_EQ(run.c.err, expected) << what;
      for (std::size_t j = 0; j < files.size(); ++j) {
        if (j < k) {
          EXPECT_EQ(lib::read_file(base / files[j].rel).value_or("(none)"), done[j])
              << what << ": " << files[j].rel;
        } else if (j > k) {
          auto text = lib::read_file(base / files[j].rel);
          EXPECT_EQ(text ? std::optional<std::string>(*text) : std::nullopt, before[j])
              << what << ": " << files[j].rel;
        }
      }
      for (const auto& entry : fs::recursive_directory_iterator(base / "root")) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
      }
      fs::remove_all(base / "root");
      SetUp();
    }
  }
}

}  // namespace
}  // namespace ov::fleet
