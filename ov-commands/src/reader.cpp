/*
 * Reads the Reader to its end in 64 KiB chunks and fails when lib::append_within refuses a chunk
 * under lib::read_limit.
 */
#include "ov/commands/context.hpp"
#include "ov/core/file_io.hpp"

namespace ov {

Result<std::string> read_to_end(Reader& in) {
  std::string text;
  for (;;) {
    TRY_ASSIGN(const std::string chunk, in.read(64 * 1024));
    // An empty chunk marks the end of input.
    if (chunk.empty()) return text;
    if (!lib::append_within(text, chunk, lib::read_limit)) {
      return fail(Error::facility("standard input over " + lib::size_text(lib::read_limit)));
    }
  }
}

}  // namespace ov
