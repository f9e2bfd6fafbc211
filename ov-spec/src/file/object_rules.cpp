/*
 * Applies the checks every object meets first: a name valid for its kind, an owner that is a DNS
 * label, a file path that begins with its kind's directory, and well-formed label keys and values.
 */
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

void check_common(std::string_view file, const spec::SpecObject& object,
                  std::vector<Diagnostic>& list) {
  const auto& meta = object.metadata;
  const std::string_view kind = types::spec_kind_text(object.kind);
  if (!types::is_valid_name(object.kind, meta.name))
    report(list, Rule::invalid_name, file, "metadata.name", kind, ov::quoted(meta.name));
  if (!types::is_dns_label(meta.owner))
    report(list, Rule::invalid_owner, file, "metadata.owner", ov::quoted(meta.owner));
  const std::string_view directory = kind_directory(object.kind);
  // This finding is built without a field path, unlike the others here. A file whose path does not
  // start with the kind's directory gets it.
  if (!file.starts_with(directory))
    push_diagnostic(list, finding_of(Rule::wrong_directory, file, kind, directory));
  for (const auto& [key, value] : meta.labels) {
    if (!selector::check_label_key(key) || !types::is_label_value(value))
      report(list, Rule::invalid_label, file, "metadata.labels", ov::quoted(key));
  }
}

}  // namespace ov::file
