#include "ov/core/sudo_user.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ov/core/file_lock.hpp"
#include "ov/core/private_file.hpp"
#include "scoped_env.hpp"

namespace ov::lib {
namespace {

namespace fs = std::filesystem;

// Who owns an entry.
struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& o) { return out << o.uid << ":" << o.gid; }

Owner owner_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {~0u, ~0u};
  return {st.st_uid, st.st_gid};
}

// Root run through sudo for a user gives what it makes in a folder of theirs to them, with the
// folder's group: the owner-only folders of a file, the parents of a private folder (the folder
// itself stays root's, as root trusts only its own), a lock file, a new file placed for that user,
// and a file at a path typed on the command line with the folders made for it, owner-only or as
// `mkdir -p` makes them. Only a SUDO_UID that names the folder's owner does so; what lies
// elsewhere, what another writer places, a file it replaces (the user's, or root's of a service's
// group: its owner and group are kept, or not, by the owner rule alone, which keeps them here for
// the user's closed folder), a lock file of root's that was there before and a second name of a
// file of root's stay as they were.
TEST(SudoUser, WhatRootMakesInAFolderOfTheSudoUserIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  constexpr uid_t user = 65534;
  constexpr gid_t group = 5678, users_other_group = 4321, service_group = 4242;
  const struct {
    std::optional<std::string> sudo_uid;
    bool theirs;
  } cases[] = {
      {"65534", true},       {"065534", true},  {std::nullopt, false}, {"4321", false},
      {"0", false},          {"", false},       {"65534 ", false},     {" 65534", false},
      {"+65534", false},     {"-65534", false}, {"0x fffe", false},    {"4294967295", false},
      {"4294967296", false},
  };
  for (const auto& c : cases) {
    const std::string row = c.sudo_uid ? "SUDO_UID=\"" + *c.sudo_uid + "\"" : "no SUDO_UID";
    char pattern[] = "/tmp/ov-sudo-user-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path roots = pattern;
    ASSERT_EQ(::chmod(roots.c_str(), 0755), 0);
    const fs::path home = roots / "home";
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), user, group), 0);
    for (const char* name : {"roots", "typed-roots"}) {
      { std::ofstream(home / name) << "old"; }
      ASSERT_EQ(::chown((home / name).c_str(), 0, service_group), 0);
      ASSERT_EQ(::chmod((home / name).c_str(), 0640), 0);
    }
    { std::ofstream(home / "already.lock") << ""; }
    ASSERT_EQ(::chmod((home / "already.lock").c_str(), 0600), 0);
    { std::ofstream(home / "users") << "old"; }
    ASSERT_EQ(::chown((home / "users").c_str(), user, users_other_group), 0);
    { std::ofstream(roots / "elsewhere") << ""; }
    ASSERT_EQ(::link((roots / "elsewhere").c_str(), (home / "second-name.lock").c_str()), 0);

    {
      ov::testing::ScopedEnv env("SUDO_UID", c.sudo_uid);
      const Placing for_the_user{.mode = 0600, .sudo_user_owns = true};
      ASSERT_TRUE(create_private_directories(home / "a" / "b")) << row;
      ASSERT_TRUE(create_private_dir(home / "c" / "d")) << row;
      ASSERT_TRUE(try_lock_file(home / "x.lock")) << row;
      ASSERT_TRUE(try_lock_file(home / "second-name.lock")) << row;
      ASSERT_TRUE(try_lock_file(home / "already.lock")) << row;
      ASSERT_TRUE(place_file(home / "new", "new", for_the_user)) << row;
      ASSERT_TRUE(place_file(home / "roots", "new", for_the_user)) << row;
      ASSERT_TRUE(place_file(home / "users", "new", for_the_user)) << row;
      ASSERT_TRUE(place_file(home / "plain", "new", Placing{.mode = 0600})) << row;
      ASSERT_TRUE(create_private_directories(roots / "r" / "s")) << row;
      ASSERT_TRUE(write_typed_private_file(home / "typed" / "out.env", "x", 0600)) << row;
      ASSERT_TRUE(write_typed_private_file(roots / "typed.env", "x", 0600)) << row;
      ASSERT_TRUE(write_typed_private_file(home / "typed-roots", "x", 0600)) << row;
      ASSERT_TRUE(place_typed_file(home / "shots" / "deep" / "s.png", "x",
                                   Placing{.mode = 0600, .folders = MissingFolders::made}))
          << row;
    }

    const Owner root{0, 0};
    const Owner made = c.theirs ? Owner{user, group} : root;
    const Owner kept = c.theirs ? Owner{0, service_group} : root;
    const struct {
      fs::path path;
      Owner owner;
    } expected[] = {
        {home / "a", made},
        {home / "a" / "b", made},
        {home / "c", made},
        {home / "c" / "d", root},
        {home / "x.lock", made},
        {home / "already.lock", root},
        {roots / "elsewhere", root},
        {home / "new", made},
        // Kept where no one else could have laid it: the user's folder is closed to others, and
        // is root's own user's where sudo runs root for them.
        {home / "roots", kept},
        {home / "typed-roots", kept},
        {home / "users", {user, users_other_group}},
        {home / "plain", root},
        {roots / "r", root},
        {roots / "r" / "s", root},
        {home / "typed", made},
        {home / "typed" / "out.env", made},
        {roots / "typed.env", root},
        {home / "shots", made},
        {home / "shots" / "deep", made},
        {home / "shots" / "deep" / "s.png", made},
    };
    for (const auto& e : expected) {
      EXPECT_EQ(owner_of(e.path), e.owner) << row << ": " << e.path;
    }
    for (const fs::path& folder : {home / "a", home / "a" / "b", home / "c" / "d"}) {
      EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << row << ": " << folder;
    }
    fs::remove_all(roots);
  }
}

}  // namespace
}  // namespace ov::lib
