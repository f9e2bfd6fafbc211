#pragma once
// The static check of a test script against the test API: the engine's compile check, then
// rules on identifiers and on calls of `app` members over a shallow token list.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::runner_check {

// The kind of a token of the script check; the order is the one the checks compare against.
enum class ScriptTokenKind : std::uint8_t { Ident, Punct, Str, Other };

// One token: identifier text, punctuation ("?." or one character), the decoded value of a
// string; nothing for a number, regular expression or template piece.
struct ScriptToken {
  ScriptTokenKind kind;
  std::string text;
  std::uint32_t line = 1;
  bool operator==(const ScriptToken&) const = default;
};

// Why a script could not be tokenized, and where.
struct TokenizeError {
  std::uint32_t line = 0;
  std::string message;
};

// The tokens of a script in text order, or the first unterminated string, template literal or
// regular expression.
std::expected<std::vector<ScriptToken>, TokenizeError> tokenize(std::string_view script);

// The kind of test a script belongs to; Any switches the kind-specific rules off.
enum class ScriptTarget : std::uint8_t { Browser, Desktop, Any };

// What the check knows of the test: its parameter names and its file names.
struct CheckContext {
  std::vector<std::string> params;
  std::vector<std::string> files;
};

// One finding: a message starting "line {}: " when its line is known, and its code
// ("test.script" or "test.desktop_shell_key").
struct ScriptFinding {
  std::string message;
  std::string code;
  bool operator==(const ScriptFinding&) const = default;
};

// Checks a script: the messages of the compile check or of the rules in token order (a message
// equal to the one before it dropped), then the shell-key findings. Never fails.
std::vector<ScriptFinding> check_script(std::string_view script,
                                        const std::optional<CheckContext>& context,
                                        ScriptTarget target);

// The context of `run_check`: parameter names, file names and target.
struct RunCheckContext {
  std::vector<std::string> params;
  std::vector<std::string> files;
  ScriptTarget target = ScriptTarget::Browser;
};

// The messages of `check_script` with a context, without their codes.
std::vector<std::string> run_check(std::string_view script, const RunCheckContext& context);

// Messages as findings with the code "test.script", in order.
std::vector<ScriptFinding> findings_from_messages(std::vector<std::string> messages);

// True when some token up to `position` is the name of a const, let or var declaration of `name`.
bool is_declared(const std::vector<ScriptToken>& tokens, std::size_t position,
                 std::string_view name);

}  // namespace ov::runner_check
