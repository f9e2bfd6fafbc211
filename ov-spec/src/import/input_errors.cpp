/*
 * Builds error messages that begin with the input's name. error_with_path puts the path before an
 * error's full text and keeps its parse line if it had one; the others are fixed messages for
 * inputs with nothing to import.
 */
#include "ov/spec/import/input_errors.hpp"

#include <string>

#include "ov/spec/import/imported_file.hpp"

namespace ov::import {

Error error_with_path(const std::filesystem::path& path, const Error& error) {
  std::string message = path_text(path) + ": " + error.full_text();
  // The ParseErrorLine payload is rebuilt on the new error so the line is not lost.
  if (const auto* line = error.payload<ParseErrorLine>()) return parse_error(std::move(message), line->line);
  return Error::plain(std::move(message));
}

Error error_no_plugins(std::string_view file) { return Error::plain(std::string(file) + ": no plugins"); }

Error error_no_components(std::string_view source) {
  return Error::plain(std::string(source) + ": no components to import");
}

Error error_no_components_or_options(std::string_view label) {
  return Error::plain(std::string(label) + ": no components or global options");
}

}  // namespace ov::import
