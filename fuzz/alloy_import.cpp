// An Alloy configuration imported as a layer: the layer loads, and every instance keeps the
// plain string attributes of the component it came from.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "layer_property.hpp"
#include "ov/alloy/importer.hpp"
#include "ov/alloy_syntax/parser.hpp"

namespace {

using ov::alloy_syntax::AlloyAttribute;
using ov::alloy_syntax::AlloyBlock;
using ov::alloy_syntax::AlloyExpr;

// The string attributes of each labelled top-level block, those named once only.
std::vector<std::map<std::string, std::string>> string_attributes(const ov::alloy_syntax::AlloyBody& body) {
  // Each labelled block whose name has at least two parts adds one map, even an empty one, and an
  // empty map matches every instance in the check below because nothing in it can fail.
  std::vector<std::map<std::string, std::string>> components;
  for (const auto& statement : body.statements) {
    const auto* block = std::get_if<AlloyBlock>(&statement.node);
    // Skips attributes, unlabelled blocks and blocks whose name has fewer than two parts.
    if (!block || !block->label || block->name.size() < 2) continue;
    std::map<std::string, int> seen;
    // Counts each name among the block's inner statements: an attribute by its name, a nested
    // block by the first part of its name (or the empty string). An attribute `url` beside a block
    // `url {}` therefore counts 2.
    for (const auto& inner : block->body) seen[std::visit([](const auto& n) {
      if constexpr (std::is_same_v<std::decay_t<decltype(n)>, AlloyAttribute>) return n.name;
      else return n.name.empty() ? std::string() : n.name.front();
    }, inner.node)]++;
    std::map<std::string, std::string> strings;
    for (const auto& inner : block->body) {
      const auto* attribute = std::get_if<AlloyAttribute>(&inner.node);
      // Only string-valued attributes whose name occurs once are kept, so a repeated or shadowed
      // name is never required of the import.
      if (attribute && attribute->value.kind == AlloyExpr::Kind::string && seen[attribute->name] == 1)
        strings[attribute->name] = attribute->value.text;
    }
    components.push_back(std::move(strings));
  }
  return components;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto imported = ov::alloy::convert_body("config.alloy", text, {});
  // A text the importer refuses has nothing to check.
  if (!imported) return 0;
  // The importer has accepted the text, so the parser must accept it too, and its tree gives the
  // expected attributes.
  auto body = ov::alloy_syntax::parse(text);
  fuzz::require(body.has_value(), "an imported file parses");
  const auto components = string_attributes(*body);
  // An instance passes when at least one component's string attributes all appear among its
  // options with equal string values; extra options are allowed.
  for (const auto& [key, options] : fuzz::check_import({*imported})) {
    bool kept = false;
    for (const auto& strings : components) {
      bool all = true;
      for (const auto& [name, value] : strings) {
        const auto found = options.find(name);
        all = all && found != options.end() && found->is_string() && *found == value;
      }
      kept = kept || all;
    }
    fuzz::require(kept, "an imported component keeps its string attributes", [&] {
      // The replace handler keeps the dump from throwing on invalid UTF-8 in fuzzed strings.
      return key + ": " + options.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    });
  }
  return 0;
}
