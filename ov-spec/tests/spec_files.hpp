#pragma once
// Test helpers: spec documents from a kind and body lines, and what the loader makes of them.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ov/core/json_text.hpp"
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

// "spec {compact JSON of the object's spec table}", or per diagnostic "code: message (line N)"
// joined by " | ".
inline std::string load_outcome(std::string_view text, std::string_view path = "a.toml") {
  auto loaded = load_file(path, text);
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
