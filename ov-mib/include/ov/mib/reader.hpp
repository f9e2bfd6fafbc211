#pragma once
// The MIB reader: SMIv2 module text (and the SMIv1 forms found beside it) read by a tolerant
// token scanner into objects with numeric OIDs. It never fails; what it does not recognise is
// skipped, and definitions whose OID does not resolve are listed apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ov/mib/model.hpp"

namespace ov::mib {

// One token of MIB text. Its text points into the text that was tokenized (or into a constant).
struct MibToken {
  enum class Type : std::uint8_t {
    word,    // identifier, keyword or number; never empty
    quoted,  // the contents of a double-quoted string, without the quotes
    symbol,  // ( ) , ; [ ] { | } .. ::=
  };
  Type type;
  std::string_view text;

  bool is_word() const { return type == Type::word; }
  bool is_word(std::string_view w) const { return type == Type::word && text == w; }
  bool is_symbol(std::string_view s) const { return type == Type::symbol && text == s; }
  // True exactly for the symbol "::=".
  bool is_assign() const { return is_symbol("::="); }
};

// One definition found in the text. Its texts point into the sources being read.
struct MibDefinition {
  std::string_view module;
  std::string_view name;
  std::string_view keyword;                // the construct keyword, e.g. "OBJECT-TYPE"
  std::vector<MibToken> body;              // the tokens between the keyword and "::="
  std::optional<std::string_view> parent;  // the name at the head of the OID value
  std::vector<std::uint32_t> sub_ids;
};

// The built-in roots, each a name and its dotted OID.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 21> ROOTS = {{
    {"ccitt", "0"},
    {"iso", "1"},
    {"joint-iso-ccitt", "2"},
    {"zeroDotZero", "0.0"},
    {"org", "1.3"},
    {"dod", "1.3.6"},
    {"internet", "1.3.6.1"},
    {"directory", "1.3.6.1.1"},
    {"mgmt", "1.3.6.1.2"},
    {"mib-2", "1.3.6.1.2.1"},
    {"system", "1.3.6.1.2.1.1"},
    {"interfaces", "1.3.6.1.2.1.2"},
    {"transmission", "1.3.6.1.2.1.10"},
    {"experimental", "1.3.6.1.3"},
    {"private", "1.3.6.1.4"},
    {"enterprises", "1.3.6.1.4.1"},
    {"security", "1.3.6.1.5"},
    {"snmpV2", "1.3.6.1.6"},
    {"snmpDomains", "1.3.6.1.6.1"},
    {"snmpProxys", "1.3.6.1.6.2"},
    {"snmpModules", "1.3.6.1.6.3"},
}};

// The Words that end a clause value.
inline constexpr std::array<std::string_view, 21> CLAUSE_KEYWORDS = {
    "SYNTAX",    "ACCESS",    "STATUS",       "DEFVAL",       "MODULE",       "OBJECTS",
    "UNITS",     "INDEX",     "DESCRIPTION",  "MAX-ACCESS",   "MIN-ACCESS",   "ENTERPRISE",
    "REFERENCE", "VARIABLES", "DISPLAY-HINT", "LAST-UPDATED", "ORGANIZATION", "CONTACT-INFO",
    "AUGMENTS",  "REVISION",  "NOTIFICATIONS"};

// Name to the position of the last definition with that name.
using NameIndex = std::unordered_map<std::string_view, std::size_t>;
// Root name to its dotted OID.
using RootMap = std::unordered_map<std::string_view, std::string_view>;
// Name to its resolved OID, or none; every resolution is stored, a missing OID as well.
using OidCache = std::unordered_map<std::string_view, std::optional<std::string>>;

// Reads the sources together, in the given order. Never fails.
MibSet parse_modules(std::span<const MibSource> sources);

// The tokens of a text, in order.
std::vector<MibToken> tokenize(std::string_view text);

// The value of the first clause `keyword` in the body (at any nesting), up to the next clause
// keyword at nesting depth 0; nullopt when the body has no such Word.
std::optional<std::span<const MibToken>> clause_tokens(std::span<const MibToken> body,
                                                       std::string_view keyword);

// The tokens as one syntax text, e.g. INTEGER { up(1), down(2) } or OCTET STRING (SIZE (0..255)).
std::string join_syntax(std::span<const MibToken> tokens);

// The Word texts of an INDEX or AUGMENTS value, without "IMPLIED".
std::vector<std::string> index_names(std::span<const MibToken> tokens);

// The last position of each definition's name.
NameIndex name_index(std::span<const MibDefinition> definitions);

// The built-in roots as a map.
RootMap root_map();

// The dotted OID of `name`, or none: through the cache, else the last definition of the name
// (its parent resolved at depth + 1, at most 64 links in all), else a root.
std::optional<std::string> resolve_oid(std::string_view name,
                                       std::span<const MibDefinition> definitions,
                                       const NameIndex& index, const RootMap& roots,
                                       OidCache& cache, unsigned depth);

}  // namespace ov::mib
