// Asking for one line: from the terminal, or the first line of piped input.
#include "ov/app/prompt.hpp"

#include <unistd.h>

#include "ov/core/utf8.hpp"

namespace ov::lib {
namespace {

Error not_utf8() { return Error::facility("stream did not contain valid UTF-8"); }


}  // namespace

Result<std::string> prompt_line(app::Console& console, std::string_view prompt, Echo echo) {
  if (console.stdin_is_terminal) {
    if (auto w = console.err->write(prompt); !w) return fail(std::move(w.error()));
    if (auto f = console.err->flush(); !f) return fail(std::move(f.error()));
    auto line = read_terminal_line(STDIN_FILENO, echo);
    if (!line) return fail(std::move(line.error()));
    if (!utf8::is_valid(*line)) return fail(not_utf8());
    if (auto w = console.err->write("\n"); !w) return fail(std::move(w.error()));
    return std::string(utf8::trim(*line));
  }
  // Bounded: an endless pipe ("yes ovt_x |") ends in an error, not in exhausted memory.
  auto text = read_to_end(*console.in);
  if (!text) return fail(std::move(text.error()));
  if (!utf8::is_valid(*text)) return fail(not_utf8());
  std::string_view first = *text;
  if (const auto nl = first.find('\n'); nl != std::string_view::npos) {
    first = first.substr(0, nl);
    if (first.ends_with('\r')) first.remove_suffix(1);
  }
  return std::string(utf8::trim(first));
}

}  // namespace ov::lib
