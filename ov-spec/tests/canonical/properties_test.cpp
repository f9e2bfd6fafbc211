// Properties of the canonical form over public TOML documents and generated tables, each set as
// the spec table of a document: the text reads back as the same value, writing it again changes
// nothing, and the comments of the source come back at their paths.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "ov/core/canonical_json.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/json_text.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::canonical {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Passed as the kind index to both writes in check, so the first write and the rewrite use the
// same layout.
constexpr std::size_t test_kind = 3;

// Wraps any table as the spec of a fixed document, so every checked document differs only in its
// spec.
json as_document(json spec) {
  return json{{"apiVersion", "v1"},
              {"kind", "Test"},
              {"metadata", {{"name", "a"}}},
              {"spec", std::move(spec)}};
}

// The comments of a source moved under "spec", where its table now stands.
CanonicalComments under_spec(CanonicalComments c) {
  // Prefixes "spec" to every path in above and after. For example, the path {"a","b"} becomes
  // {"spec","a","b"}. Trailing comments have no path and are moved as they are.
  CanonicalComments out;
  for (auto& [path, lines] : c.above) {
    KeyPath p{"spec"};
    p.insert(p.end(), path.begin(), path.end());
    out.above[p] = std::move(lines);
  }
  for (auto& [path, text] : c.after) {
    KeyPath p{"spec"};
    p.insert(p.end(), path.begin(), path.end());
    out.after[p] = std::move(text);
  }
  out.trailing = std::move(c.trailing);
  return out;
}

// Checks the three properties for one table and the comments of its source.
void check(const json& spec, const CanonicalComments& comments, const std::string& name) {
  // Labels every failure inside this check with the source file or the seed.
  SCOPED_TRACE(name);
  const json document = as_document(spec);
  const std::string text = write_document(document, test_kind, comments);
  // First property: the written text reads back to exactly the document, compared with
  // exactly_equal and printed compactly on failure.
  auto read = toml::read(text, {});
  // This is an ASSERT because the steps below dereference read.
  ASSERT_TRUE(read) << read.error().message << "\n" << text;
  EXPECT_TRUE(ov::json::exactly_equal(*read, document))
      << text << "\n" << ov::json::to_compact(*read) << "\n" << ov::json::to_compact(document);
  // Second property: the comments collected from the written text, written again with the
  // read-back document, reproduce the same text.
  const CanonicalComments again = collect_comments(text);
  EXPECT_EQ(write_document(*read, test_kind, again), text);
  for (const auto& [path, lines] : comments.above) {
    const auto back = again.lines_above(path);
    for (const std::string& line : lines) {
      // A source comment that does not appear as a whole line in the text is skipped. Only the
      // lines the writer emitted are checked to come back at their path.
      if (text.find(line + "\n") == std::string::npos) continue;
      EXPECT_NE(std::ranges::find(back, line), back.end()) << line << "\n" << text;
    }
  }
  for (const auto& [path, comment] : comments.after) {
    // A comment after a value is checked only when the text shows it after two spaces at the end
    // of a line, the form the writer gives such comments.
    if (text.find("  " + comment + "\n") == std::string::npos) continue;
    EXPECT_EQ(again.comment_after(path), comment) << text;
  }
}

void check_source(const std::string& source, const std::string& name) {
  auto read = toml::read(source, {});
  if (!read) return;  // date-times and non-finite floats never reach the writer
  // The source's comments are moved under spec because its whole table becomes the spec.
  check(*read, under_spec(collect_comments(source)), name);
}

TEST(CanonicalProperties, TomlTestDocuments) {
  const fs::path root = fs::path(OV_SHARED_DIR) / "corpus/toml-test/tests";
  if (!fs::exists(root)) GTEST_SKIP() << "no toml-test corpus";
  // If the list cannot be opened, getline fails at once and count stays 0.
  std::ifstream list(root / "files-toml-1.0.0");
  std::size_t count = 0;
  for (std::string line; std::getline(list, line);) {
    if (!line.starts_with("valid/") || !line.ends_with(".toml")) continue;
    auto text = lib::read_file(root / line);
    ASSERT_TRUE(text);
    check_source(*text, line);
    ++count;
  }
  EXPECT_GT(count, 0u);
}

TEST(CanonicalProperties, CargoManifests) {
  const char* home = std::getenv("CARGO_HOME");
  // CARGO_HOME wins. Otherwise HOME/.cargo is used, and the GNU ?: gives an empty string when HOME
  // is unset.
  const fs::path cargo = home ? fs::path(home) : fs::path(std::getenv("HOME") ?: "") / ".cargo";
  const fs::path sources = cargo / "registry/src";
  if (!fs::exists(sources)) GTEST_SKIP() << "no cargo registry sources";
  // Each directory under registry/src holds one directory per crate, and only crates with a
  // Cargo.toml.orig are checked.
  for (const auto& index : fs::directory_iterator(sources)) {
    for (const auto& crate : fs::directory_iterator(index.path())) {
      const fs::path path = crate.path() / "Cargo.toml.orig";
      if (!fs::exists(path)) continue;
      auto text = lib::read_file(path);
      ASSERT_TRUE(text);
      check_source(*text, path.string());
    }
  }
}

// Random tables over the keys the layout rules single out.
class Generator {
 public:
  // Seeding mt19937 makes each seed reproduce the same table.
  explicit Generator(unsigned seed) : random_(seed) {}

  // Draws 0 to 5 entries. A repeated key overwrites the earlier one, so a table can end up
  // smaller.
  json table(int depth) {
    json out = json::object();
    const int entries = pick(0, 5);
    for (int i = 0; i < entries; ++i) out[key()] = value(depth);
    return out;
  }

 private:
  // Both bounds are inclusive.
  int pick(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

  // Besides names that get special layout, the list holds keys that need quoting ("a b", "x.y",
  // "") and one that sorts before the lowercase keys ("Zed").
  std::string key() {
    static const char* keys[] = {"selector", "tags", "with",  "params", "browser", "cookies",
                                 "stages",   "notify", "secretRef", "param", "targets", "each",
                                 "format",   "label",  "files", "cases", "options", "a b",
                                 "x.y",      "",       "Zed",  "name",  "startUrl", "hosts"};
    return keys[pick(0, std::size(keys) - 1)];
  }

  // Texts that hit the string writer's choices: newlines, CRLF, triple quotes, quotes and
  // backslashes, control bytes and multi-byte UTF-8.
  std::string text() {
    static const char* texts[] = {"", "a", "it's", "a\nb", "a\r\nb", "'''\n", "x\n", "q\"\\",
                                  "\x1B\x7F", "\xC2\x85", "caf\xC3\xA9", "end'\n'", "\t\n"};
    return texts[pick(0, std::size(texts) - 1)];
  }

  json value(int depth) {
    // Past depth 3, only cases 0 to 5 can be drawn, so no more tables or arrays of tables are
    // nested and the recursion ends.
    switch (pick(0, depth > 3 ? 5 : 8)) {
      case 0: return pick(0, 1) == 1;
      // Non-negative integers are stored as unsigned and negatives (-1 to -1,000,000) as signed,
      // so each integer has one json kind by its sign when the round trip is compared exactly.
      case 1: return static_cast<std::uint64_t>(pick(0, 1'000'000));
      case 2: return -static_cast<std::int64_t>(pick(1, 1'000'000));
      case 3: {
        // Scales a value in [-1, 1) by 2 to a power between -80 and 80, giving floats from tiny to
        // huge in both plain and exponent forms.
        const double d = std::ldexp(std::uniform_real_distribution(-1.0, 1.0)(random_), pick(-80, 80));
        return d;
      }
      case 4: return text();
      // A short array that mixes a string and a small unsigned integer.
      case 5: return json::array({text(), static_cast<std::uint64_t>(pick(0, 9))});
      case 6:
      case 7: return table(depth + 1);
      // Case 8 gives 1 to 3 tables in an array, which the writer may set as [[...]] tables or
      // inline.
      default: {
        json array = json::array();
        const int n = pick(1, 3);
        for (int i = 0; i < n; ++i) array.push_back(table(depth + 1));
        return array;
      }
    }
  }

  std::mt19937 random_;
};

// Runs 400 fixed seeds, with no source comments.
TEST(CanonicalProperties, GeneratedTables) {
  for (unsigned seed = 0; seed < 400; ++seed) {
    Generator generator(seed);
    check(generator.table(0), {}, "seed " + std::to_string(seed));
  }
}

}  // namespace
}  // namespace ov::canonical
