// Reading the value of `secret set` from piped input or a file, in process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "output/capture.hpp"
#include "ov/commands/cmds/secret/secrets.hpp"

namespace ov {
namespace {

// A reader that hands out at most two bytes per call, so `read_secret_value` must gather the whole
// input over many reads. Once the text is used up, it returns empty strings.
class TextReader : public Reader {
 public:
  explicit TextReader(std::string text) : text_(std::move(text)) {}
  Result<std::string> read(std::size_t max) override {
    std::string chunk = text_.substr(0, std::min<std::size_t>(max, 2));
    text_.erase(0, chunk.size());
    return chunk;
  }

 private:
  std::string text_;
};

// A SecretSet with only its name set, so the value is read from standard input.
secret::SecretSet set_of(std::string name) {
  secret::SecretSet set;
  set.name = std::move(name);
  return set;
}

TEST(SecretValue, PipedInputLosesOneLineEnd) {
  struct Case {
    std::string input;
    std::optional<std::string> value;  // absent: "empty secret value"
  };
  // At most one trailing "\n" or "\r\n" is removed, and a lone "\r" is kept. An input that ends up
  // empty is rejected with exit code 2. A value of only whitespace (" ") is kept as it is.
  const Case cases[] = {
      {"s3cret\n", "s3cret"},   {"s3cret\n\n", "s3cret\n"},
      {"s3cret\r\n", "s3cret"}, {"s3cret\r", "s3cret\r"},
      {"s3cret", "s3cret"},     {"a\nb\n", "a\nb"},
      {"\n", std::nullopt},     {"\r\n", std::nullopt},
      {"", std::nullopt},       {" \n", " "},
  };
  for (const auto& c : cases) {
    testing::CapturedContext captured;
    captured.ctx.in = std::make_unique<TextReader>(c.input);
    const auto value = secret::read_secret_value(captured.ctx, set_of("db"));
    if (c.value) {
      EXPECT_EQ(value.value(), *c.value);
    } else {
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error().full_text(), "empty secret value");
      EXPECT_EQ(exit_code(value.error()), 2);
    }
    EXPECT_EQ(captured.err, "");  // no prompt without a terminal
  }
  testing::CapturedContext bad;
  // The byte 0xff cannot occur in UTF-8, so the value is rejected.
  bad.ctx.in = std::make_unique<TextReader>("s3\xff\n");
  const auto value = secret::read_secret_value(bad.ctx, set_of("db"));
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().full_text(), "stream did not contain valid UTF-8");
}

TEST(SecretValue, FileIsTakenWhole) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("ov-secret-value-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "value") << "line\n";
  std::ofstream(dir / "empty");
  testing::CapturedContext captured;
  captured.ctx.cwd = dir;
  // Standard input holds text, but from_file takes precedence, so the input is never used.
  captured.ctx.in = std::make_unique<TextReader>("ignored");
  auto set = set_of("db");
  set.from_file = "value";
  // The file's content is kept whole, trailing newline included, unlike piped input.
  EXPECT_EQ(secret::read_secret_value(captured.ctx, set).value(), "line\n");
  set.from_file = "empty";
  EXPECT_EQ(secret::read_secret_value(captured.ctx, set).error().full_text(), "empty secret value");
  set.from_file = "missing";
  // A missing file is reported by its path resolved against the context's cwd.
  EXPECT_EQ(secret::read_secret_value(captured.ctx, set).error().full_text(),
            (dir / "missing").string() + ": No such file or directory (os error 2)");
  std::filesystem::remove_all(dir);
}

TEST(SecretPaths, NamesAreOneSegmentAndTheQueryKeepsItsOrder) {
  // The name is escaped as a single path segment, so "/" becomes %2F and a space becomes %20.
  EXPECT_EQ(*secret::secret_path("a b/c"), "/api/v1/secrets/a%20b%2Fc");
  EXPECT_EQ(secret::secret_list_path({}), "/api/v1/secrets");
  // In the query a space becomes "+", and owner always comes before unset. An empty filter adds no
  // "?".
  EXPECT_EQ(secret::secret_list_path({"team a", true}), "/api/v1/secrets?owner=team+a&unset=true");
  EXPECT_EQ(secret::secret_list_path({std::nullopt, true}), "/api/v1/secrets?unset=true");
}

}  // namespace
}  // namespace ov
