// The script check's tokens: the shared JavaScript tokenizer under the script check's rules,
// without offsets and depth.
#include "ov/runner/check.hpp"
#include "ov/spec/js_tokenizer.hpp"

namespace ov::runner_check {

namespace {

// Maps the shared tokenizer's kinds one to one; the return after the switch catches values outside
// the enumeration.
ScriptTokenKind script_kind(js_module::JsTokenKind kind) {
  switch (kind) {
    case js_module::JsTokenKind::Ident: return ScriptTokenKind::Ident;
    case js_module::JsTokenKind::Str: return ScriptTokenKind::Str;
    case js_module::JsTokenKind::Punct: return ScriptTokenKind::Punct;
    case js_module::JsTokenKind::Other: return ScriptTokenKind::Other;
  }
  return ScriptTokenKind::Other;
}

}  // namespace

// Runs the shared tokenizer under script_check_rules and keeps only the kind, text and line of
// each token; an error keeps its line and message.
std::expected<std::vector<ScriptToken>, TokenizeError> tokenize(std::string_view script) {
  auto tokens = js_module::tokenize_text(script, js_module::script_check_rules);
  if (!tokens) return std::unexpected(TokenizeError{tokens.error().line, std::move(tokens.error().message)});
  std::vector<ScriptToken> out;
  out.reserve(tokens->size());
  for (js_module::JsToken& token : *tokens)
    out.push_back(ScriptToken{script_kind(token.kind), std::move(token.text), token.line});
  return out;
}

}  // namespace ov::runner_check
