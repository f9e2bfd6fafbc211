/*
 * Tests prompt_line with in-memory streams. MemoryReader hands out at most three bytes per read,
 * and NullWriter captures whatever the prompt writes to err, so a test can check that piped input
 * gets no prompt.
 */
#include "ov/app/prompt.hpp"

#include <gtest/gtest.h>

namespace ov::lib {
namespace {

class MemoryReader : public Reader {
 public:
  explicit MemoryReader(std::string text) : text_(std::move(text)) {}
  Result<std::string> read(std::size_t max) override {
    // Three-byte chunks split the input in the middle of lines and of multi-byte characters, so
    // prompt_line must join reads.
    std::string chunk = text_.substr(0, std::min<std::size_t>(max, 3));  // small reads
    text_.erase(0, chunk.size());
    return chunk;
  }

 private:
  std::string text_;
};

class NullWriter : public Writer {
 public:
  Result<void> write(std::string_view bytes) override {
    written += bytes;
    return {};
  }
  std::string written;
};

TEST(PromptLine, PipedInputGivesItsFirstLineTrimmed) {
  const std::pair<std::string, std::string> cases[] = {
      {"ovt_a\nrest\n", "ovt_a"},       {"  ovt_b \r\nrest", "ovt_b"}, {"ovt_c", "ovt_c"}, {"", ""},
      {"\u00a0ovt_d\u2003\n", "ovt_d"},
  };
  for (const auto& [input, answer] : cases) {
    app::Console console;
    console.in = std::make_unique<MemoryReader>(input);
    auto err = std::make_unique<NullWriter>();
    NullWriter* err_ptr = err.get();
    console.err = std::move(err);
    const auto r = prompt_line(console, "API token: ");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, answer);
    // Piped input means no prompt text is written.
    EXPECT_EQ(err_ptr->written, "");
  }
  app::Console console;
  console.in = std::make_unique<MemoryReader>("ovt_\xff\n");
  console.err = std::make_unique<NullWriter>();
  // A byte that is not valid UTF-8 fails the whole read.
  EXPECT_EQ(prompt_line(console, "p").error().full_text(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace ov::lib
