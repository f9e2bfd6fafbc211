// A test script through the script check's tokenizer and the whole check (the engine's compile
// check, the rules and the argument checks) with a context; the first byte chooses the kind of
// test. Token lines never go back and never pass the script's last line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/runner/check.hpp"
#include "property.hpp"

namespace {

// 1 + the JavaScript line terminators of the text (a CR LF pair counted once).
std::uint32_t line_count(std::string_view text) {
  std::uint32_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") ++lines;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ov::runner_check::ScriptTarget;
  if (size == 0) return 0;
  constexpr ScriptTarget targets[] = {ScriptTarget::Browser, ScriptTarget::Desktop, ScriptTarget::Any};
  const ScriptTarget target = targets[data[0] % 3];
  const std::string_view script = fuzz::text_of(data + 1, size - 1);

  if (const auto tokens = ov::runner_check::tokenize(script)) {
    std::uint32_t line = 1;
    const std::uint32_t last = line_count(script);
    for (const auto& token : *tokens) {
      fuzz::require(token.line >= line && token.line <= last, "token lines run forward within the script",
                    [&] {
                      return std::to_string(token.line) + " after " + std::to_string(line) + ", last " +
                             std::to_string(last);
                    });
      line = token.line;
    }
  }
  const ov::runner_check::CheckContext context{{"user"}, {"a.png"}};
  (void)ov::runner_check::check_script(script, context, target);
  return 0;
}
