#include "ov/spec/loader.hpp"

#include <gtest/gtest.h>

#include "spec_files.hpp"

namespace ov::spec::testing {
namespace {

TEST(SpecPath, Rule) {
  const std::string at_limit = std::string(1019, 'a') + ".toml";
  struct Case {
    std::string path;
    bool ok;
  };
  const Case cases[] = {
      {"layers/cpu.toml", true},
      {"a b/caf\xC3\xA9:1.toml", true},
      {at_limit, true},
      {"a" + at_limit, false},
      {"/layers/cpu.toml", false},
      {"layers//cpu.toml", false},
      {"layers/.hidden/cpu.toml", false},
      {"./cpu.toml", false},
      {"../cpu.toml", false},
      {"layers/.toml", false},
      {".toml", false},
      {"toml", false},
      {"layers\\cpu.toml", false},
      {"layers/cpu.TOML", false},
      {"layers/cpu.toml ", false},
      {"layers/c\tpu.toml", false},
      {"layers/c\x7Fpu.toml", false},
      {"layers/c\xC2\x85pu.toml", false},
      {"layers/c\xC2\xA0pu.toml", true},
      {"layers/cpu.toml/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_spec_path(c.path), c.ok) << c.path;
}

TEST(LoadFile, OneDiagnosticPerFailedStep) {
  const std::string env = document("Environment", "");
  struct Case {
    std::string path;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"a\tb.toml", env, "spec.invalid_path: invalid spec path \"a\\tb.toml\""},
      {"a.toml", "", "spec.schema: missing apiVersion"},
      {"a.toml", "a = 1\nb = 2\nc = = 3", ""},
      {"a.toml", "= 1", ""},
      {"a.toml", "d = 1979-05-27",
       "spec.syntax: datetime 1979-05-27 is not supported; quote it as a string"},
      {"a.toml", env, "spec {}"},
  };
  for (const auto& c : cases) {
    if (c.want.empty()) continue;
    EXPECT_EQ(load_outcome(c.text, c.path), c.want) << c.text;
  }
}

TEST(LoadFile, DiagnosticFields) {
  auto failed = load_file("layers/a.toml", "a = 1\nb = 2\nc = = 3");
  ASSERT_FALSE(failed);
  ASSERT_EQ(failed.error().size(), 1u);
  const Diagnostic& d = failed.error().front();
  EXPECT_EQ(d.code, "spec.syntax");
  EXPECT_EQ(d.line, 3u);
  EXPECT_EQ(d.file, "layers/a.toml");
  EXPECT_EQ(d.level, Level::syntax);
  EXPECT_EQ(d.severity, Severity::error);
  EXPECT_FALSE(d.path || d.host || d.agent_kind || d.agent_version || d.artifact_hash || d.secret);

  auto first_byte = load_file("a.toml", "= 1");
  ASSERT_FALSE(first_byte);
  EXPECT_EQ(first_byte.error().front().line, 1u);

  auto schema = load_file("a.toml", "");
  ASSERT_FALSE(schema);
  EXPECT_FALSE(schema.error().front().line);
}

TEST(LoadFile, SpecFileAndCheckFile) {
  const std::string text = document("Environment", "[spec]\nvalues = {a = 1}");
  auto loaded = load_file("environments/a.toml", text);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->path, "environments/a.toml");
  EXPECT_EQ(loaded->object.kind, types::SpecKind::Environment);
  EXPECT_EQ(loaded->object.metadata.name, "a");
  auto canonical = check_file("environments/a.toml", text);
  ASSERT_TRUE(canonical);
  EXPECT_EQ(*canonical, loaded->canonical);
  EXPECT_FALSE(check_file("/abs.toml", text));
}

}  // namespace
}  // namespace ov::spec::testing
