#pragma once
// The syntax tree of a Logstash pipeline configuration: sections, plugins with their settings,
// and branches with the source text of each condition. The tree owns all its texts; offsets are
// byte offsets into the configuration text.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov::lscl {

struct LsclPlugin;
struct LsclHashEntry;

// The three kinds of section, in this order.
enum class LsclSectionKind { input, filter, output };

// "input", "filter" or "output".
std::string_view section_name(LsclSectionKind kind);

// A quoted string: the raw characters between the quotes and the quote that opened it.
struct LsclString {
  std::string text;
  char quote = '"';
};

// The key of a hash entry.
struct LsclHashKey {
  enum class Kind { number, bareword, string };
  Kind kind = Kind::bareword;
  std::string text;  // as written; for a string the raw characters between the quotes
  char quote = '"';  // for a string: the opening quote
};

// A setting's value.
struct LsclValue {
  enum class Kind { plugin, bareword, string, number, array, hash };
  Kind kind = Kind::bareword;
  std::string text;                         // bareword, string (raw), number (as written)
  char quote = '"';                         // string: the opening quote
  std::vector<LsclValue> items;             // array
  std::vector<LsclHashEntry> entries;       // hash, in text order, duplicates kept
  std::shared_ptr<const LsclPlugin> plugin;  // plugin: the nested block (a codec, say)
  std::size_t offset = 0;                   // the first character of the value
};

struct LsclHashEntry {
  LsclHashKey key;
  LsclValue value;
};

// One setting: a name and a value; a quoted name is kept without its quotes or escapes.
struct LsclAttribute {
  std::string name;
  LsclValue value;
  std::size_t offset = 0;
};

// A plugin block. A quoted name keeps its quote characters around the raw content.
struct LsclPlugin {
  std::string name;
  std::vector<LsclAttribute> attributes;  // text order, repeated names kept
  std::size_t offset = 0;                 // the first character of the name
};

struct LsclStatement;

// One `if` or `else if` with its condition exactly as written.
struct LsclClause {
  std::string condition;
  std::size_t condition_offset = 0;
  std::vector<LsclStatement> body;
};

// An `if` with its `else if` clauses and an optional `else` body (present and empty for
// `else { }`).
struct LsclBranch {
  std::vector<LsclClause> clauses;
  std::optional<std::vector<LsclStatement>> else_body;
};

struct LsclStatement {
  std::variant<LsclPlugin, LsclBranch> node;
};

struct LsclSection {
  LsclSectionKind kind = LsclSectionKind::input;
  std::vector<LsclStatement> statements;
};

// One parsed configuration file: its sections in text order (a kind may repeat).
struct LsclConfig {
  std::vector<LsclSection> sections;
};

}  // namespace ov::lscl
