/*
 * Parses YAML for import using the caller's schema, key rule and number handler. Each failure
 * becomes an import error: out of memory, a refused number with its place and key, or "not valid
 * YAML" with the reader's line.
 */
#include "ov/spec/import/yaml_input.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/number_literal.hpp"

namespace ov::import {

Result<nlohmann::json> read_yaml(std::string_view file, std::string_view text, YamlDialect dialect,
                                 decltype(yaml::ReadOptions::exact_numbers) exact) {
  yaml::ReadOptions options;
  options.schema = dialect.schema;
  options.keys = dialect.keys;
  options.exact_numbers = std::move(exact);
  auto read = yaml::read(text, options);
  if (read) return std::move(*read);
  if (read.error().out_of_memory) return fail(out_of_memory(file));
  // A refused number gets its own message instead of the generic one.
  if (read.error().number) return fail(refused_number(file, text, *read.error().number));
  return fail(parse_error(fmt::format("{}: not valid YAML: {}", file, read.error().message),
                          read.error().line));
}

}  // namespace ov::import
