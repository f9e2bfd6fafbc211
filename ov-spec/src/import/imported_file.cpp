/*
 * Builds the errors the importers share and reads an input file as UTF-8 text. parse_error stores
 * a known line as a ParseErrorLine payload, and error_with_path later carries that payload over;
 * number_refused formats a refused number with its place and key. read_input reads the bytes. It
 * rejects text that is not valid UTF-8, giving the line and column of the first bad sequence. It
 * wraps either failure with the path it was reading.
 */
#include "ov/spec/import/imported_file.hpp"

#include <fmt/format.h>

#include <memory>

#include "ov/core/file_io.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::import {

// Without a line the error is plain; with one, the line is kept as a payload so callers can read
// it without parsing the message.
Error parse_error(std::string message, std::optional<std::uint32_t> line) {
  Error error = Error::plain(std::move(message));
  if (!line) return error;
  return std::move(error).with_payload(std::make_shared<ParseErrorLine>(*line));
}

Error number_refused(std::string_view file, std::uint32_t line, std::uint32_t column,
                     std::string_view key, std::string_view written, std::string_view why) {
  return parse_error(fmt::format("{}: line {}, column {}: {} = {} cannot be imported: {}", file,
                                 line, column, key, parse::literal_head(written), why),
                     line);
}

Error not_toml(std::string_view message) {
  return Error::plain(fmt::format("not representable as TOML: {}", message));
}

Error out_of_memory(std::string_view file) {
  return Error::plain(fmt::format("{}: out of memory", file));
}

// Decoded lossily, so any native path yields text for a message.
std::string path_text(const std::filesystem::path& path) {
  return utf8::decode_lossy(path.native());
}

std::optional<Error> invalid_utf8(std::string_view text, parse::LineBreaks breaks) {
  // A valid text costs one check; only an invalid one is walked sequence by sequence to find where
  // it first goes wrong.
  if (utf8::is_valid(text)) return std::nullopt;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded decoded = utf8::decode_at(text, at);
    if (!decoded.valid) {
      // Placed in the valid text before it, so that the place is never moved back into it.
      const utf8::LineColumn place = parse::place_of(text.substr(0, at), at, breaks);
      // Line and column come from place_of, counted with the caller's line-break rule.
      return Error::facility(fmt::format("line {}, column {}", place.line, place.column),
                             {"stream did not contain valid UTF-8"});
    }
    at += decoded.length;
  }
  return std::nullopt;
}

Result<std::string> read_input(const std::filesystem::path& path, parse::LineBreaks breaks) {
  auto bytes = lib::read_file(path);
  // Both failures get the same "reading <path>" context, so the message names the file whatever
  // went wrong.
  if (!bytes) return fail(std::move(bytes.error()).context(fmt::format("reading {}", path_text(path))));
  if (auto invalid = invalid_utf8(*bytes, breaks))
    return fail(std::move(*invalid).context(fmt::format("reading {}", path_text(path))));
  return std::move(*bytes);
}

}  // namespace ov::import
