/*
 * Renders explain rows as text: one "path = value" line per row, with "(removed)" when the row has
 * no value. Under each row comes one indented "←" line per source, giving where the source came
 * from, its precedence and directive, and then the source's own value when it has one.
 */
#include "ov/spec/explain_lines.hpp"

#include <fmt/format.h>

#include "ov/spec/canonical.hpp"

namespace ov::targets {

namespace {

// A source without both a template file and a use is just its file. Otherwise it reads "tmpl via
// file (use u)", with ", reading a, b" added when it read target sets.
std::string origin_of(const ExplainSource& s) {
  if (!s.template_file || !s.use) return s.file;
  if (s.target_sets.empty()) return fmt::format("{} via {} (use {})", *s.template_file, s.file, *s.use);
  return fmt::format("{} via {} (use {}, reading {})", *s.template_file, s.file, *s.use,
                     fmt::join(s.target_sets, ", "));
}

std::string precedence_part(const ExplainSource& s) {
  // A source with no precedence is shown as a route, for example "  (route, directive)".
  if (!s.precedence) return s.directive ? fmt::format("  (route, {})", *s.directive) : "  (route)";
  if (!s.directive) return fmt::format("  ({})", *s.precedence);
  return fmt::format("  ({}, {})", *s.precedence, *s.directive);
}

}  // namespace

std::string format_explain_line(const std::vector<ExplainRow>& rows) {
  std::string out;
  for (const auto& row : rows) {
    out += fmt::format("{} = {}\n", row.path,
                       row.value ? canonical::write_value(*row.value) : "(removed)");
    for (const auto& s : row.sources) {
      out += "  \u2190 ";
      out += origin_of(s);
      out += precedence_part(s);
      if (s.value) {
        out.push_back(' ');
        out += canonical::write_value(*s.value);
      }
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace ov::targets
