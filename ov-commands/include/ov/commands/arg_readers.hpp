#pragma once
// The readers of command-line arguments that the command families share, each with the same
// error texts wherever it is used.

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"
#include "ov/core/selector.hpp"

namespace ov::selector {

// The `--selector` text as a selector, or the usage error "invalid selector: {parser's message}".
Result<Selector> parse_selector_arg(std::string_view text);

}  // namespace ov::selector

namespace ov::file {

// The file's one JSON value; "{path}: {cause}" when it cannot be read as UTF-8 text or is not
// one JSON text.
Result<nlohmann::json> read_json_file(const std::filesystem::path& path);

// The file's whole text, unchanged; "{path}: {cause}" when it cannot be read as UTF-8 text.
Result<std::string> read_text_file(const std::filesystem::path& path);

// The path as it is shown in messages (U+FFFD for what is not valid UTF-8).
std::string display_path(const std::filesystem::path& path);

// Who named a written file: the user or the program (also from an answer's fields, in plain
// characters, as evidence_file_name does), or an answer's text taken as its name.
enum class NamedBy { us, answer };

// The path as a "wrote" line shows it: display_path, quoted when an answer named the file, since
// such a name may look like another one (a trailing blank, a no-break space, the same letters in
// another normal form) and so like a file of the user's.
std::string written_path(const std::filesystem::path& path, NamedBy named_by);

// A file name an answer gives, cut to its final component ("/" and "\" both end a directory
// part) so that it can only name a file in the directory it is written to. Nothing when that
// component is no file name (empty, "." or "..", or holding a NUL): the caller then takes its
// own default name.
std::optional<std::string> served_file_name(std::string_view name);

// A byte that a path segment made from an answer's text keeps as it is: an ASCII letter or
// digit, "_", "." or "-".
bool is_plain_name_byte(char c);

}  // namespace ov::file

namespace ov::cmd {

// KEY=VALUE arguments split at their first "=", the last of a key winning, ordered by key; the
// usage error "expected KEY=VALUE, got {argument}" for one without "=" or without a key.
Result<std::map<std::string, std::string>> parse_key_value_args(
    const std::vector<std::string>& arguments);

}  // namespace ov::cmd
