/*
 * Turns command-line text and files into checked values. Selector parse failures become usage
 * errors, paths are made printable, served file names are cut to a final component, text and JSON
 * files are read with the path named in any error, and KEY=VALUE arguments are gathered into a
 * map. read_json_file builds on read_text_file, so JSON input is also checked as UTF-8.
 */
#include "ov/commands/arg_readers.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/file_io.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::selector {

Result<Selector> parse_selector_arg(std::string_view text) {
  auto parsed = parse_text(text);
  if (!parsed) return fail_usage(fmt::format("invalid selector: {}", parsed.error().full_text()));
  return parsed;
}

}  // namespace ov::selector

namespace ov::file {

std::string display_path(const std::filesystem::path& path) {
  // Native path bytes are decoded lossily, so names that are not UTF-8 still print.
  return utf8::decode_lossy(path.native());
}

std::string written_path(const std::filesystem::path& path, NamedBy named_by) {
  const std::string shown = display_path(path);
  return named_by == NamedBy::answer ? quoted(shown) : shown;
}

std::optional<std::string> served_file_name(std::string_view name) {
  // Both slash kinds separate: "a/b\\c.txt" gives "c.txt", while "dir/" leaves an empty name and
  // is rejected.
  const auto separator = name.find_last_of("/\\");
  const std::string_view last =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  // Names that point at the current or parent directory, or that embed NUL, are refused.
  if (last.empty() || last == "." || last == ".." || last.find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(last);
}

bool is_plain_name_byte(char c) {
  // Only ASCII letters, digits, underscore, dot and hyphen pass; bytes outside ASCII fail every
  // range.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto content = lib::read_file(path);
  if (!content) {
    return fail_plain(fmt::format("{}: {}", display_path(path), content.error().full_text()));
  }
  if (!utf8::is_valid(*content)) {
    return fail_plain(fmt::format("{}: stream did not contain valid UTF-8", display_path(path)));
  }
  return content;
}

Result<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  // The error from read_text_file already names the path, so it is passed on unchanged.
  if (!text) return fail(std::move(text.error()));
  auto value = json::value_from_str(*text);
  if (!value) {
    return fail_plain(fmt::format("{}: {}", display_path(path), value.error().full_text()));
  }
  return value;
}

}  // namespace ov::file

namespace ov::cmd {

Result<std::map<std::string, std::string>> parse_key_value_args(
    const std::vector<std::string>& arguments) {
  std::map<std::string, std::string> pairs;
  for (const auto& argument : arguments) {
    const auto eq = argument.find('=');
    // "=v" is rejected, but "k=" gives an empty value. "a=b=c" splits at the first sign into key
    // "a" and value "b=c", and a repeated key keeps its last value.
    if (eq == std::string::npos || eq == 0) {
      return fail_usage(fmt::format("expected KEY=VALUE, got {}", argument));
    }
    pairs.insert_or_assign(argument.substr(0, eq), argument.substr(eq + 1));
  }
  return pairs;
}

}  // namespace ov::cmd
