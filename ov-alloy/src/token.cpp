/*
 * Extracts the bearer token from Alloy text. The text is parsed, and each top-level block whose
 * full name is exactly "remotecfg" (with or without a label) is checked. The first such block
 * whose first bearer_token attribute is a string literal supplies the result.
 */
#include "ov/alloy/token.hpp"

#include "ov/alloy_syntax/parser.hpp"

namespace ov::alloy {

using alloy_syntax::AlloyAttribute;
using alloy_syntax::AlloyBlock;
using alloy_syntax::AlloyExpr;
using alloy_syntax::AlloyStatement;

// Returns the first attribute with this name in this body only. Nested blocks are not searched,
// and a later attribute of the same name is never reached.
const AlloyAttribute* find_attribute(const std::vector<AlloyStatement>& body,
                                     std::string_view name) {
  for (const AlloyStatement& st : body)
    if (const auto* a = std::get_if<AlloyAttribute>(&st.node); a && a->name == name) return a;
  return nullptr;
}

std::optional<std::string> remotecfg_bearer_token(std::string_view text) {
  auto parsed = alloy_syntax::parse(text);
  if (!parsed) return std::nullopt;
  for (const AlloyStatement& st : parsed->statements) {
    const auto* block = std::get_if<AlloyBlock>(&st.node);
    // The whole dotted name is compared, so "remotecfg.x" does not match.
    if (!block || block->name != std::vector<std::string>{"remotecfg"}) continue;
    const AlloyAttribute* token = find_attribute(block->body, "bearer_token");
    if (token && token->value.kind == AlloyExpr::Kind::string) return token->value.text;
  }
  return std::nullopt;
}

}  // namespace ov::alloy
