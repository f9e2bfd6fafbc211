/*
 * Reads the entries of an explain answer into rows, and turns one source object of that answer
 * into an ExplainSource for printing. Non-string entries of target_sets are skipped. The template
 * and use fields stay empty when the answer has no text for them.
 */
#include "ov/commands/cmds/preview/explain_entries.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/output/changeset_printers.hpp"
#include "ov/commands/output/json_read.hpp"

namespace ov::preview {

namespace {

std::optional<std::string> optional_text(const nlohmann::json& source, std::string_view key) {
  const std::string* text = output::text_member(source, key);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

std::vector<targets::ExplainRow> explain_entries(const nlohmann::json& answer) {
  return output::provenance_rows(output::member(answer, "entries"));
}

std::string object_ref_text(std::string_view object) {
  std::string out(object);
  // Only the first slash becomes a colon, so a/b/c reads as a:b/c.
  if (const auto slash = out.find('/'); slash != std::string::npos) out[slash] = ':';
  return out;
}

targets::ExplainSource explain_entry_text(const nlohmann::json& source) {
  targets::ExplainSource s;
  s.precedence = output::exact_int64(output::member(source, "precedence"));
  // set and absent are the plain directives and leave directive empty; any other text is kept.
  if (const std::string* d = output::text_member(source, "directive"); d && *d != "set" && *d != "absent")
    s.directive = *d;
  s.file = output::text_of(output::member(source, "file"));
  if (const auto& sets = output::member(source, "target_sets"); sets.is_array())
    for (const auto& set : sets)
      if (set.is_string()) s.target_sets.push_back(set.get<std::string>());
  s.template_name = optional_text(source, "template");
  s.template_file = optional_text(source, "template_file");
  s.use = optional_text(source, "use");
  if (const auto& value = output::member(source, "value"); !value.is_null()) s.value = value;
  s.object = object_ref_text(output::text_of(output::member(source, "object")));
  // A source from a template use shows both names: template t, use u and object a/b give
  // template:t(u)@a:b.
  if (s.template_name && s.use)
    s.object = fmt::format("template:{}({})@{}", *s.template_name, *s.use, s.object);
  return s;
}

}  // namespace ov::preview
