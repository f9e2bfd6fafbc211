#pragma once
// What every importer hands back: the files it produced with their warnings, the options that
// shape the layers, and the importers' own errors. Importers never write; the import command
// writes the list it gets.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/core/error.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::import {

// One file produced by an importer; an import's result is an ordered list of them.
struct ImportedFile {
  std::string source;                                      // the input it came from
  std::string path;                                        // working-copy path, "/" separated
  std::string text;                                        // the TOML spec document
  std::vector<std::string> instances;                      // instance keys, ascending
  std::vector<std::pair<std::string, std::string>> files;  // extra (path, text), written with it
  std::vector<std::string> secrets;                        // Secret documents to be given values
  std::vector<std::string> warnings;                       // what was not carried over
};

// What every layer importer applies to the layers it produces.
struct ImportOptions {
  std::string owner = "admins";
  std::string prefix = "layers/imported";
  std::optional<nlohmann::json> selector;  // table form; absent selects every host
  std::int64_t precedence = 400;
};

// Carried by a parse error: the 1-based line of the input where the reader failed.
struct ParseErrorLine : ErrorPayload {
  explicit ParseErrorLine(std::uint32_t l) : line(l) {}
  std::uint32_t line;
};

// Carried by an error that ends an import after warnings were gathered (an input with nothing
// to import): the warnings, in order, which often name the cause.
struct GatheredWarnings : ErrorPayload {
  explicit GatheredWarnings(std::vector<std::string> w) : warnings(std::move(w)) {}
  std::vector<std::string> warnings;
};

// An input that is not valid in its format; the message names the input and the place.
Error parse_error(std::string message, std::optional<std::uint32_t> line = std::nullopt);

// A number of the input that no layer can hold exactly, refused where it stands:
// "{file}: line {line}, column {column}: {key} = {written} cannot be imported: {why}".
// `key` is the dotted path of the value, `written` its text as the input spells it (a long one cut
// to its head, parse::literal_head).
Error number_refused(std::string_view file, std::uint32_t line, std::uint32_t column,
                     std::string_view key, std::string_view written, std::string_view why);

// The reasons given by number_refused for the numbers a layer cannot hold.
inline constexpr std::string_view kOutsideI64 =
    "a layer holds integers from -9223372036854775808 to 9223372036854775807";
inline constexpr std::string_view kFloatOverflow = "it is beyond the range of a 64-bit float";
inline constexpr std::string_view kNonFinite = "a layer holds no inf or nan";

// A produced document that has no TOML form: "not representable as TOML: {message}".
Error not_toml(std::string_view message);

// Memory that ran out while `file` was read or turned into spec files: "{file}: out of memory".
// Never a parse error: the input may well be valid.
Error out_of_memory(std::string_view file);

// Nothing when `text` is valid UTF-8; else the facility error "line {}, column {}" of the first
// byte that is not (lines ended as `breaks` says, as the input's reader counts them) over the
// cause "stream did not contain valid UTF-8".
std::optional<Error> invalid_utf8(std::string_view text, parse::LineBreaks breaks);

// The whole input file as UTF-8 text; fails with "reading {path}" over the system's error, or
// over invalid_utf8's error.
Result<std::string> read_input(const std::filesystem::path& path,
                               parse::LineBreaks breaks = parse::LineBreaks::line_feed);

// A path as text, invalid sequences as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace ov::import
