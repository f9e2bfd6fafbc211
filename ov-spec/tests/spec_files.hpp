#pragma once
// Test helpers: spec documents from a kind and body lines, and what the loader makes of them.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/core/json_text.hpp"
#include "ov/spec/check.hpp"
#include "ov/spec/loader.hpp"

namespace ov::spec::testing {

// A document of `kind` whose metadata is name `name`, owner "team", followed by `body`
// (usually a [spec] table).
inline std::string document(std::string_view kind, std::string_view body,
                            std::string_view name = "a") {
  std::string out = "apiVersion = \"v1\"\nkind = \"" + std::string(kind) + "\"\n";
  out += "[metadata]\nname = \"" + std::string(name) + "\"\nowner = \"team\"\n";
  out += body;
  return out;
}

// A path in the directory of the document's kind (the first `kind = "..."` line), so that the
// directory rule passes; "a.toml" when the kind is unknown.
inline std::string path_for(std::string_view text) {
  const std::string_view marker = "\nkind = \"";
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return "a.toml";
  const auto begin = at + marker.size();
  const auto kind = types::parse_spec_kind(text.substr(begin, text.find('"', begin) - begin));
  return kind ? std::string(file::kind_directory(*kind)) + "a.toml" : "a.toml";
}

// "spec {compact JSON of the object's spec table}", or per diagnostic "code: message (line N)"
// joined by " | ". Without a path the file lies in its kind's directory.
inline std::string load_outcome(std::string_view text, std::optional<std::string> path = {}) {
  auto loaded = load_file(path ? *path : path_for(text), text);
  if (loaded) {
    const auto value = objects::object_to_value(loaded->object);
    return "spec " + ov::json::to_compact(value.at("spec"));
  }
  std::string out;
  for (const auto& d : loaded.error()) {
    if (!out.empty()) out += " | ";
    out += d.code + ": " + d.message;
    if (d.line) out += " (line " + std::to_string(*d.line) + ")";
  }
  return out;
}

}  // namespace ov::spec::testing
