// `agent enroll` judges every file it will write before its request: whatever the user's files
// alone decide (something in a file's place or in its folder's, a link where the file is the
// user's, a text the writer refuses) fails naming the file and what to do, with no request sent,
// so the enrolment token is not spent, and nothing on disk changed.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
  int enrol(const Form& form, const std::string& typed_suffix, testing::Invocation& run) {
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
    run.transport->answer(200, answer_of(form.kind), {{"content-type", "application/json"}});
    return run.execute(cli::AgentCommand{cli::AgentEnroll{std::move(args)}});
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
      const auto before = tree_of(base);

      testing::Invocation run("agent");
      EXPECT_EQ(enrol(file.form, shape.typed_suffix, run), 1) << where;
      const std::string start = "error: " + shape.start(path);
      const std::string end = shape.end(path) + "\n";
      EXPECT_TRUE(run.c.err.starts_with(start)) << where << "\n"
                                                << run.c.err << "expected: " << start;
      EXPECT_TRUE(run.c.err.ends_with(end)) << where << "\n" << run.c.err << "expected: " << end;
      EXPECT_EQ(run.c.out, "") << where;
      // The enrolment token was not spent.
      EXPECT_TRUE(run.transport->requests.empty()) << where;
      EXPECT_EQ(tree_of(base), before) << where;

      fs::remove_all(base / "o");
      fs::remove_all(base / "root");
      SetUp();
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

}  // namespace
}  // namespace ov::fleet
