/*
 * Tests the working-copy path helpers. relative_path turns a path typed in some directory into one
 * relative to the root, or into an error naming the typed path as outside. The lexical helpers
 * normalize, relativize and split paths. path_selected decides whether a path lies under any entry
 * of a selection.
 */
#include "ov/commands/workcopy/paths.hpp"

#include <gtest/gtest.h>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {
namespace {

TEST(WorkcopyPaths, RelativePathFromAnyDirectory) {
  const WorkCopy wc{"/w/root", {}};
  struct Case {
    const char* cwd;
    const char* given;
    const char* want;  // nullptr: outside
  };
  // ".." from "layers" gives the empty text, which is the root itself; "/w/rootless" is outside
  // although its text starts with the root's.
  const Case cases[] = {
      {"/w/root/layers", "a.toml", "layers/a.toml"},
      {"/w/root/layers", "../routes/r.toml", "routes/r.toml"},
      {"/w/root/layers", ".", "layers"},
      {"/w/root/layers", "..", ""},
      {"/w/root", "a/../b.toml", "b.toml"},
      {"/w/root", "/w/root/x/y.toml", "x/y.toml"},
      {"/w/root/layers/", "a.toml", "layers/a.toml"},
      {"/w/root/layers", "../..", nullptr},
      {"/w/root", "../x.toml", nullptr},
      {"/w/root", "/w/rootless/a.toml", nullptr},
      {"/w/root", "/elsewhere/a.toml", nullptr},
      {"/", "../../w/root/a.toml", "a.toml"},
  };
  for (const auto& c : cases) {
    auto got = relative_path(wc, c.cwd, c.given);
    // The error names the path as it was given, not as resolved.
    if (!c.want) {
      ASSERT_FALSE(got) << c.given;
      EXPECT_EQ(got.error().full_text(),
                std::string(c.given) + " is outside the working copy /w/root");
    } else {
      ASSERT_TRUE(got) << c.given << ": " << got.error().full_text();
      EXPECT_EQ(*got, c.want) << c.cwd << " " << c.given;
    }
  }
}

TEST(WorkcopyPaths, LexicalHelpers) {
  EXPECT_EQ(normalize_path("/a/./b/../c"), "/a/c");
  // A ".." above "/" is dropped, which is how "../../w/root/a.toml" typed in "/" still reaches the
  // root.
  EXPECT_EQ(normalize_path("/../a"), "/a");
  EXPECT_EQ(normalize_path("a/../../b"), "b");
  EXPECT_EQ(relative_path_text("/r", "/r/a/b.toml"), "a/b.toml");
  // A path outside the given root comes back unchanged, and an empty root leaves it as it is.
  EXPECT_EQ(relative_path_text("/other", "/r/a.toml"), "/r/a.toml");
  EXPECT_EQ(relative_path_text("", "x/y"), "x/y");
  // A trailing slash gives no empty component, and a leading "/" is a component of its own.
  EXPECT_EQ(path_components("/a/b/"), (std::vector<std::string>{"/", "a", "b"}));
  // The invalid byte comes back as the UTF-8 replacement character.
  EXPECT_EQ(path_components(std::string("x/\xff.toml")),
            (std::vector<std::string>{"x", "\xef\xbf\xbd.toml"}));
}

TEST(WorkcopyPaths, Selection) {
  struct Case {
    const char* path;
    std::set<std::string> selection;
    bool want;
  };
  // An empty selection holds every path; a folder entry matches only whole components, so "layers"
  // does not hold "layers2/a.toml".
  const Case cases[] = {
      {"layers/a.toml", {}, true},
      {"layers/a.toml", {"layers"}, true},
      {"layers/a.toml", {"layers/"}, true},
      {"layers/a.toml", {"layers//"}, true},
      {"layers2/a.toml", {"layers"}, false},
      {"layers/a.toml", {"layers/a.toml"}, true},
      {"layers/b.toml", {"layers/a.toml"}, false},
      // The empty text is the root as typed ("." there): it holds every path.
      {"layers/a.toml", {""}, true},
      {"a.toml", {"layers", ""}, true},
      {"a.toml", {"b.toml", "a.toml"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(path_selected(c.path, c.selection), c.want) << c.path;
}

}  // namespace
}  // namespace ov::workcopy
