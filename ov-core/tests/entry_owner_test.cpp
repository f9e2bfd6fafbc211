#include "ov/core/entry_owner.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ov/core/file_lock.hpp"
#include "ov/core/private_file.hpp"

namespace ov::lib {
// Found by argument-dependent lookup, so that a failed comparison shows "uid:gid".
inline std::ostream& operator<<(std::ostream& out, const EntryOwner& o) {
  return out << o.uid << ":" << o.gid;
}

namespace {

namespace fs = std::filesystem;

EntryOwner owner_at(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {~0u, ~0u};
  return owner_of(st);
}

// What the process makes for a tree of another owner (a working copy's) takes that owner and
// group: a new file placed, a folder and a lock file made. A file it replaces keeps its own owner
// where it may, and a second name of a file of the process's, a lock file of the process's that
// was there before (one someone moved to the lock's name), or a file of someone else's, is never
// given.
TEST(EntryOwner, WhatIsMadeForATreeTakesItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving an entry to another user needs root";
  const EntryOwner tree{65534, 5678};
  char pattern[] = "/tmp/ov-entry-owner-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  { std::ofstream(dir / "users") << "old"; }
  ASSERT_EQ(::chown((dir / "users").c_str(), 65534, 4321), 0);
  { std::ofstream(dir / "roots") << "old"; }
  { std::ofstream(dir / "elsewhere") << ""; }
  ASSERT_EQ(::link((dir / "elsewhere").c_str(), (dir / "second-name.lock").c_str()), 0);
  { std::ofstream(dir / "already.lock") << ""; }
  ASSERT_EQ(::chmod((dir / "already.lock").c_str(), 0600), 0);
  { std::ofstream(dir / "someone-elses") << ""; }
  ASSERT_EQ(::chown((dir / "someone-elses").c_str(), 4321, 4321), 0);
  fs::create_directory(dir / "made");

  const Placing for_the_tree{.mode = 0644, .owner = tree};
  ASSERT_TRUE(place_file(dir / "new", "new", for_the_tree));
  ASSERT_TRUE(place_file(dir / "users", "new", for_the_tree));
  ASSERT_TRUE(place_file(dir / "roots", "new", for_the_tree));
  ASSERT_TRUE(try_lock_file(dir / "x.lock", tree));
  ASSERT_TRUE(try_lock_file(dir / "second-name.lock", tree));
  ASSERT_TRUE(try_lock_file(dir / "already.lock", tree));
  for (const char* name : {"made", "someone-elses"}) {
    const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << name;
    give_entry(fd, tree);
    ::close(fd);
  }

  const EntryOwner root{0, 0};
  const struct {
    const char* name;
    EntryOwner owner;
  } expected[] = {
      {"new", tree},
      {"users", {65534, 4321}},
      {"roots", root},
      {"x.lock", tree},
      {"second-name.lock", root},
      {"already.lock", root},  // there before the lock was taken: not made by it
      {"made", tree},
      {"someone-elses", {4321, 4321}},
  };
  for (const auto& e : expected) EXPECT_EQ(owner_at(dir / e.name), e.owner) << e.name;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ov::lib
