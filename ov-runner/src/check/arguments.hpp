#pragma once
// The argument checks of test-API calls and the token-range operations they share. Positions
// are indices into the token list; a range is [first, last) and may be empty.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ov/runner/check.hpp"

namespace ov::runner_check {

using Tokens = std::vector<ScriptToken>;
using Range = std::pair<std::size_t, std::size_t>;

// The index of the bracket that closes the one at `index` ("(", "[" and "{" share one depth).
std::optional<std::size_t> matching_bracket(const Tokens& tokens, std::size_t index);

// The non-empty argument ranges between the bracket at `open` and its match.
std::vector<Range> split_arguments(const Tokens& tokens, std::size_t open);

// The keys of the object literal whose "{" is at `open`, in text order.
std::vector<std::string> object_keys(const Tokens& tokens, std::size_t open);

// The string value written for `key` in the object literal at `open`.
std::optional<std::string> string_property(const Tokens& tokens, std::size_t open,
                                           std::string_view key);

// The file names written as the second argument of the call whose "(" is at `open`.
std::vector<std::string> file_arguments(const Tokens& tokens, std::size_t open);

// Whether the first argument of the call whose "(" is at `open` is a literal.
bool is_literal_assert(const Tokens& tokens, std::size_t open);

// The warning for a key chord that the Windows shell takes, or none.
std::optional<std::string> shell_key_warning(std::string_view chord);

// Whether one of the modifier parts names `name` ("control" also as "ctrl" or "controlormeta").
bool has_modifier(std::span<const std::string> modifiers, std::string_view name);

// Where the checks of one call write: the check's messages and its shell-key findings.
struct CallOutput {
  std::vector<std::string>& messages;
  std::vector<ScriptFinding>& shell_keys;
};

// The argument checks of the call of `app.{member}` whose `app` token is at `i`, in order:
// selectors, click button, files of expectImage and upload, press chord, literal assert.
void check_call(const Tokens& tokens, std::size_t i, const std::string& member,
                ScriptTarget target, const std::optional<CheckContext>& context,
                CallOutput out);

}  // namespace ov::runner_check
