/*
 * Checks a test script before it runs. The JavaScript engine compiles the script first, and a
 * script that fails gets only the syntax error and an async/await hint. Otherwise the script is
 * tokenized and Walk visits each identifier in order. It flags framework objects, async code,
 * modules, console members, unknown params members, app members outside the test API or the
 * target, and absent globals, while check_call adds each app call's argument checks to the same
 * lists. Adjacent identical messages merge, and shell-key findings come last.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "check/arguments.hpp"
#include "ov/runner/check.hpp"
#include "ov/runner/engine.hpp"

namespace ov::runner_check {

namespace {

// Any other member after app. or app?. is reported as outside the test API.
constexpr std::array<std::string_view, 37> test_api_names = {
    "step",        "find",        "waitFor",      "click",         "fill",       "clear",
    "press",       "typeText",    "drag",         "clickAt",       "assert",     "softAssert",
    "expectText",  "expectVisible", "expectHidden", "expectValue", "expectUrl",  "expectTable",
    "expectImage", "snapshot",    "screenshot",   "readText",      "readTable",  "wait",
    "navigate",    "request",     "secret",       "cleanup",       "cookies",    "closePage",
    "answerDialogs", "upload",    "dismissWindows", "hover",       "select",     "check",
    "scroll"};

// Reported only when the target is Desktop.
constexpr std::array<std::string_view, 6> browser_only = {"upload",    "cookies",   "navigate",
                                                          "closePage", "expectUrl", "answerDialogs"};

// Reported when followed by "." or "(", as in cy.get(...), unless a const, let or var declared
// them on an earlier token.
constexpr std::array<std::string_view, 6> framework_objects = {"cy",      "page",      "driver",
                                                               "browser", "puppeteer", "playwright"};

// Reported wherever they appear, except as a member name or an object key.
constexpr std::array<std::string_view, 23> missing_globals = {
    "fetch",        "XMLHttpRequest", "WebSocket",      "EventSource",   "Worker",
    "setTimeout",   "setInterval",    "setImmediate",   "clearTimeout",  "clearInterval",
    "queueMicrotask", "require",      "eval",           "Function",      "globalThis",
    "process",      "Deno",           "Bun",            "os",            "std",
    "WebAssembly",  "Atomics",        "SharedArrayBuffer"};

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Larger than every token index, so an undeclared name compares as declared after every position.
constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

// The first index at which each name is declared by one of `keywords` right before it; one pass.
std::unordered_map<std::string_view, std::size_t> first_declarations(
    const Tokens& tokens, std::initializer_list<std::string_view> keywords) {
  std::unordered_map<std::string_view, std::size_t> first;
  // Both tokens must be identifiers; in "let x = 1" x is recorded at its own index, not at the
  // index of let.
  for (std::size_t at = 1; at < tokens.size(); ++at) {
    const ScriptToken& keyword = tokens[at - 1];
    if (tokens[at].kind != ScriptTokenKind::Ident || keyword.kind != ScriptTokenKind::Ident) continue;
    if (std::find(keywords.begin(), keywords.end(), keyword.text) == keywords.end()) continue;
    // try_emplace keeps the earliest index of a redeclared name; the keys view the tokens' texts,
    // so the map must not outlive the tokens.
    first.try_emplace(tokens[at].text, at);
  }
  return first;
}

std::size_t lookup(const std::unordered_map<std::string_view, std::size_t>& map, std::string_view name) {
  const auto found = map.find(name);
  return found == map.end() ? never : found->second;
}

// Holds references to the tokens and context, which must outlive it; check_script reads the public
// lists after run.
class Walk {
 public:
  // params also counts as declared after "function params", so a script defining its own params is
  // not checked against the test's parameters.
  Walk(const Tokens& tokens, const std::optional<CheckContext>& context, ScriptTarget target)
      : tokens_(tokens),
        context_(context),
        target_(target),
        declared_(first_declarations(tokens, {"const", "let", "var"})),
        params_declared_(lookup(first_declarations(tokens, {"function", "const", "let", "var"}), "params")) {}

  void run() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (tokens_[i].kind == ScriptTokenKind::Ident) identifier(i);
    }
  }

  std::vector<std::string> messages;
  std::vector<ScriptFinding> shell_keys;

 private:
  // Lookahead past the end reads as no match.
  bool punct(std::size_t at, std::string_view text) const {
    return at < tokens_.size() && tokens_[at].kind == ScriptTokenKind::Punct && tokens_[at].text == text;
  }
  bool ident(std::size_t at) const { return at < tokens_.size() && tokens_[at].kind == ScriptTokenKind::Ident; }

  // Adds a message made from a "line {}: ..." template.
  template <class... Args>
  void add(std::string_view format, std::uint32_t line, const Args&... args) {
    // The format is a runtime string, so fmt checks it only while formatting; its first
    // placeholder takes the line.
    messages.push_back(fmt::format(fmt::runtime(format), line, args...));
  }

  // Each rule returns, so at most one applies; a name after "." or "?." is a member name and no
  // rule applies to it.
  void identifier(std::size_t i) {
    const std::string& name = tokens_[i].text;
    const std::uint32_t line = tokens_[i].line;
    if (i > 0 && (punct(i - 1, ".") || punct(i - 1, "?."))) return;
    // A key such as fetch in { fetch: 1 } is exempt from the params and missing-global checks.
    const bool object_key = punct(i + 1, ":") && i > 0 && (punct(i - 1, "{") || punct(i - 1, ","));

    if (one_of(name, framework_objects) && (punct(i + 1, ".") || punct(i + 1, "(")) &&
        lookup(declared_, name) > i) {
      add("line {}: {} is not defined: test scripts use the test API, app.* (app.click({{ role: "
          "\"button\", name: \"…\" }}); see /catalog/test/api.d.ts)",
          line, name);
      return;
    }
    if (name == "async" || name == "await") {
      add("line {}: {} is not supported; the test API is synchronous", line, name);
      return;
    }
    if (name == "import" || name == "export") {
      add("line {}: modules are not available in test scripts", line);
      return;
    }
    // Plain console and console.log add nothing, and console never reaches the missing-globals
    // check.
    if (name == "console") {
      if (punct(i + 1, ".") && ident(i + 2) && tokens_[i + 2].text != "log")
        add("line {}: console.{} is not available; use console.log or print", line, tokens_[i + 2].text);
      return;
    }
    // Skipped without a context and for uses at or after a declaration of params. Only params.x,
    // params?.x and params["x"] are checked; params[k] is not.
    if (name == "params" && context_) {
      if (object_key || params_declared_ <= i) return;
      std::optional<std::string> member;
      if ((punct(i + 1, ".") || punct(i + 1, "?.")) && ident(i + 2)) {
        member = tokens_[i + 2].text;
      } else if (punct(i + 1, "[") && i + 2 < tokens_.size() &&
                 tokens_[i + 2].kind == ScriptTokenKind::Str && punct(i + 3, "]")) {
        member = tokens_[i + 2].text;
      }
      if (member && std::find(context_->params.begin(), context_->params.end(), *member) ==
                        context_->params.end()) {
        add("line {}: params.{} is not a parameter of this test", line, *member);
      }
      return;
    }
    if (name == "app") {
      if (i + 1 < tokens_.size()) app_member(i, line);
      return;
    }
    if (!object_key && one_of(name, missing_globals)) {
      add("line {}: {} is not available in test scripts", line, name);
    }
  }

  // The membership message and the argument checks are independent: app.upload(...) on a desktop
  // target gets both.
  void app_member(std::size_t i, std::uint32_t line) {
    if (punct(i + 1, "[")) {
      add("line {}: dynamic access to app is not allowed", line);
      return;
    }
    if (!(punct(i + 1, ".") || punct(i + 1, "?.")) || !ident(i + 2)) return;
    const std::string& member = tokens_[i + 2].text;
    if (!one_of(member, test_api_names)) {
      add("line {}: app.{} is not part of the test API", line, member);
    } else if (target_ == ScriptTarget::Desktop && one_of(member, browser_only)) {
      add("line {}: app.{} is for browser tests", line, member);
    } else if (target_ == ScriptTarget::Browser && member == "dismissWindows") {
      add("line {}: app.{} is for desktop tests", line, member);
    }
    // check_call gets the index of app, not the index of the "(" three tokens later, and writes
    // into this walk's lists.
    if (punct(i + 3, "(")) check_call(tokens_, i, member, target_, context_, CallOutput{messages, shell_keys});
  }

  const Tokens& tokens_;
  const std::optional<CheckContext>& context_;
  ScriptTarget target_;
  std::unordered_map<std::string_view, std::size_t> declared_;
  std::size_t params_declared_;
};

}  // namespace

// An undeclared name yields never and so false; the declaration map is rebuilt on each call.
bool is_declared(const std::vector<ScriptToken>& tokens, std::size_t position, std::string_view name) {
  return lookup(first_declarations(tokens, {"const", "let", "var"}), name) <= position;
}

std::vector<ScriptFinding> findings_from_messages(std::vector<std::string> messages) {
  std::vector<ScriptFinding> findings;
  findings.reserve(messages.size());
  for (std::string& message : messages) findings.push_back({std::move(message), "test.script"});
  return findings;
}

std::vector<ScriptFinding> check_script(std::string_view script,
                                        const std::optional<CheckContext>& context,
                                        ScriptTarget target) {
  // A failed compile skips the walk. It reports the syntax error, with its line when known, plus
  // at most one hint at the first async or await token, found only if the script tokenizes.
  if (auto error = runner_engine::compile_check(script)) {
    std::vector<std::string> messages;
    messages.push_back(error->line ? fmt::format("line {}: syntax error: {}", *error->line, error->message)
                                   : fmt::format("syntax error: {}", error->message));
    if (auto tokens = tokenize(script)) {
      for (const ScriptToken& token : *tokens) {
        if (token.kind == ScriptTokenKind::Ident && (token.text == "await" || token.text == "async")) {
          messages.push_back(fmt::format(
              "line {}: the test API is synchronous: no async or await (app.click(sel), not await "
              "page.click(sel); see /catalog/test/api.d.ts)",
              token.line));
          break;
        }
      }
    }
    return findings_from_messages(std::move(messages));
  }
  auto tokens = tokenize(script);
  // A tokenizer error after a clean compile becomes the only finding.
  if (!tokens) {
    return findings_from_messages({fmt::format("line {}: {}", tokens.error().line, tokens.error().message)});
  }
  Walk walk(*tokens, context, target);
  walk.run();
  std::vector<std::string> thinned;
  for (std::string& message : walk.messages) {
    if (thinned.empty() || thinned.back() != message) thinned.push_back(std::move(message));
  }
  std::vector<ScriptFinding> findings = findings_from_messages(std::move(thinned));
  // Shell-key findings follow all messages and are never merged.
  findings.insert(findings.end(), walk.shell_keys.begin(), walk.shell_keys.end());
  return findings;
}

// A context is always passed, so the params checks run; shell-key findings come back as plain
// messages too.
std::vector<std::string> run_check(std::string_view script, const RunCheckContext& context) {
  std::vector<std::string> messages;
  for (ScriptFinding& finding : check_script(script, CheckContext{context.params, context.files}, context.target))
    messages.push_back(std::move(finding.message));
  return messages;
}

}  // namespace ov::runner_check
