#include "ov/commands/arg_readers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace ov {
namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/ov-args-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path write(const std::string& name, const std::string& content) {
    std::ofstream(path / name, std::ios::binary) << content;
    return path / name;
  }
  std::filesystem::path path;
};

TEST(KeyValueArgs, LastKeyWinsAndKeysAreOrdered) {
  auto m = cmd::parse_key_value_args({"tier=web", "env=prod", "env=staging", "a=b=c", "k="});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, (std::map<std::string, std::string>{
                    {"a", "b=c"}, {"env", "staging"}, {"k", ""}, {"tier", "web"}}));
  EXPECT_TRUE(cmd::parse_key_value_args({})->empty());
  for (const std::string bad : {"=x", "novalue"}) {
    auto e = cmd::parse_key_value_args({"ok=1", bad});
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().full_text(), "expected KEY=VALUE, got " + bad);
    EXPECT_EQ(exit_code(e.error()), 2);
  }
}

TEST(SelectorArg, ParseErrorsAreUsageErrors) {
  EXPECT_TRUE(selector::parse_selector_arg("env=prod,tier in (web)").has_value());
  auto bad = selector::parse_selector_arg("tier in (web");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().full_text().starts_with("invalid selector: ")) << bad.error().full_text();
  EXPECT_EQ(exit_code(bad.error()), 2);
}

TEST(FileArgs, JsonAndTextFiles) {
  TempDir dir;
  EXPECT_EQ(file::read_json_file(dir.write("n.json", " 42\n")).value(), 42);
  EXPECT_EQ(file::read_text_file(dir.write("t.txt", "\xEF\xBB\xBFhi\n")).value(),
            "\xEF\xBB\xBFhi\n");

  struct Case {
    std::string name;
    std::string content;
    std::string want_suffix;
  };
  const Case cases[] = {
      {"blank.json", "  \n", ": EOF while parsing a value at line 2 column 0"},
      {"two.json", "{} {}", ": trailing characters at line 1 column 4"},
      {"latin1.json", "\"\xe9\"", ": stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    const auto p = dir.write(c.name, c.content);
    auto r = file::read_json_file(p);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().full_text(), p.string() + c.want_suffix);
    EXPECT_EQ(exit_code(r.error()), 1);
  }
  const auto missing = dir.path / "missing.json";
  EXPECT_EQ(file::read_json_file(missing).error().full_text(),
            missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(file::read_text_file(dir.path).error().full_text(),
            dir.path.string() + ": not a regular file");
  EXPECT_EQ(file::read_text_file("/dev/zero").error().full_text(), "/dev/zero: not a regular file");
}

}  // namespace
}  // namespace ov
