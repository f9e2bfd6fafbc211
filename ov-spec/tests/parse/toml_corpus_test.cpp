// The TOML reader over public corpora: the toml-test suite of TOML 1.0 and the Cargo manifests
// of the crates the native build fetches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ov/core/file_io.hpp"
#include "ov/core/json_text.hpp"
#include "ov/spec/loader.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::parse {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Root of the toml-test corpus under the build's shared directory; the corpus tests skip when it
// is absent.
const fs::path toml_test = fs::path(OV_SHARED_DIR) / "corpus/toml-test/tests";

// The same kind and value: 1, 1u and 1.0 differ (nlohmann's == would call them equal).
bool strictly_equal(const json& a, const json& b) {
  // Comparing type() first tells signed, unsigned and float numbers apart. Objects are walked in
  // step, which works because nlohmann's default object keeps keys sorted.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!strictly_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !strictly_equal(*ia, *ib)) return false;
    return true;
  }
  return a == b;
}

// The value toml-test's typed JSON stands for, or the reader's refusal of the first date-time
// or non-finite float met in the reader's walk ("datetime" or "nan").
struct Expected {
  json value;
  std::string refusal;
};

bool is_typed_leaf(const json& v) {
  // toml-test writes every scalar as an object holding exactly a string type and a string value.
  return v.is_object() && v.size() == 2 && v.contains("type") && v.contains("value") &&
         v["type"].is_string() && v["value"].is_string();
}

void untype(const json& typed, json& out, std::string& refusal) {
  // refusal is shared by the whole walk, so once it is set every call returns at once and out is
  // left partial.
  if (!refusal.empty()) return;
  if (is_typed_leaf(typed)) {
    const std::string type = typed["type"];
    const std::string text = typed["value"];
    if (type == "string") {
      out = text;
    } else if (type == "integer") {
      const long long n = std::stoll(text);
      // Non-negative integers become unsigned and negative ones signed, since strictly_equal tells
      // the two apart.
      out = n >= 0 ? json(static_cast<std::uint64_t>(n)) : json(static_cast<std::int64_t>(n));
    } else if (type == "bool") {
      out = text == "true";
    } else if (type == "float") {
      const double d = std::strtod(text.c_str(), nullptr);
      // An infinite or NaN float marks the document as one the reader must refuse with its nan
      // message.
      if (!std::isfinite(d) || text.find("nan") != std::string::npos)
        refusal = "nan";
      else
        out = d;
    } else {
      // Any other type is a toml-test date or time kind, which the reader refuses.
      refusal = "datetime";
    }
    return;
  }
  if (typed.is_array()) {
    out = json::array();
    for (const auto& element : typed) {
      json converted;
      untype(element, converted, refusal);
      if (!refusal.empty()) return;
      out.push_back(std::move(converted));
    }
    return;
  }
  // Anything that is neither a typed leaf nor an array is a table, untyped member by member.
  out = json::object();
  for (const auto& [key, member] : typed.items()) {
    json converted;
    untype(member, converted, refusal);
    if (!refusal.empty()) return;
    out[key] = std::move(converted);
  }
}

std::vector<std::string> listed(std::string_view prefix) {
  // Reads the corpus list of TOML 1.0 files and keeps the .toml entries under the prefix; a
  // missing list gives no files, and the tests then fail.
  std::vector<std::string> out;
  std::ifstream list(toml_test / "files-toml-1.0.0");
  for (std::string line; std::getline(list, line);)
    if (line.starts_with(prefix) && line.ends_with(".toml")) out.push_back(line);
  return out;
}

TEST(TomlCorpus, ValidDocumentsGiveTheirValue) {
  if (!fs::exists(toml_test)) GTEST_SKIP() << "no toml-test corpus";
  const auto files = listed("valid/");
  ASSERT_FALSE(files.empty());
  for (const auto& name : files) {
    SCOPED_TRACE(name);
    auto text = lib::read_file(toml_test / name);
    // Each valid document has its expected typed JSON beside it, under the same name with a .json
    // extension.
    auto typed = lib::read_file(toml_test / fs::path(name).replace_extension(".json"));
    ASSERT_TRUE(text && typed);
    Expected want;
    untype(json::parse(*typed), want.value, want.refusal);
    auto read = parse_document(*text);
    // Documents holding nan, inf or a date-time must be refused with these messages instead of
    // being read.
    if (want.refusal == "nan") {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message, "nan and inf are not allowed");
    } else if (want.refusal == "datetime") {
      ASSERT_FALSE(read);
      EXPECT_TRUE(read.error().message.starts_with("datetime ")) << read.error().message;
    } else {
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_TRUE(strictly_equal(*read, want.value))
          << ov::json::to_compact(*read) << "\n" << ov::json::to_compact(want.value);
    }
  }
}

TEST(TomlCorpus, InvalidDocumentsAreSyntaxErrors) {
  if (!fs::exists(toml_test)) GTEST_SKIP() << "no toml-test corpus";
  const auto files = listed("invalid/");
  ASSERT_FALSE(files.empty());
  for (const auto& name : files) {
    SCOPED_TRACE(name);
    auto text = lib::read_file(toml_test / name);
    ASSERT_TRUE(text);
    // Invalid documents go through the full loader and must fail as syntax errors, before any
    // schema check.
    auto loaded = spec::load_file("a.toml", *text);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().front().code, "spec.syntax") << loaded.error().front().message;
  }
}

TEST(TomlCorpus, CargoManifestsConvert) {
  const char* home = std::getenv("CARGO_HOME");
  // The registry lies under CARGO_HOME, or under .cargo in HOME when CARGO_HOME is unset.
  const fs::path cargo = home ? fs::path(home) : fs::path(std::getenv("HOME") ?: "") / ".cargo";
  const fs::path sources = cargo / "registry/src";
  if (!fs::exists(sources)) GTEST_SKIP() << "no cargo registry sources";
  std::size_t count = 0;
  // Walks registry/src/<index>/<crate> and parses both manifest names found there; a failure is
  // reported but the walk goes on.
  for (const auto& index : fs::directory_iterator(sources)) {
    for (const auto& crate : fs::directory_iterator(index.path())) {
      for (const char* manifest : {"Cargo.toml", "Cargo.toml.orig"}) {
        const fs::path path = crate.path() / manifest;
        if (!fs::exists(path)) continue;
        auto text = lib::read_file(path);
        ASSERT_TRUE(text) << path;
        auto read = parse_document(*text);
        EXPECT_TRUE(read) << path << ": " << (read ? "" : read.error().message);
        ++count;
      }
    }
  }
  if (count == 0) GTEST_SKIP() << "no manifests";
}

}  // namespace
}  // namespace ov::parse
