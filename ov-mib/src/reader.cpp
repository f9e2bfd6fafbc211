// The MIB reader: scans each source for definitions, resolves their OIDs across all sources,
// reads their clauses, settles rows and columns, and sorts the objects by numeric OID.

#include "ov/mib/reader.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "ov/core/utf8.hpp"

namespace ov::mib {

namespace {

constexpr std::string_view object_identifier = "OBJECT IDENTIFIER";

// The macros whose value assignments are definitions, with the kind each gives ("OBJECT-TYPE"
// is settled by its clauses).
struct Construct {
  std::string_view keyword;
  MibKind kind;
};
constexpr std::array<Construct, 9> macros = {{
    {"MODULE-IDENTITY", MibKind::node},
    {"OBJECT-IDENTITY", MibKind::node},
    {"OBJECT-TYPE", MibKind::scalar},
    {"NOTIFICATION-TYPE", MibKind::notification},
    {"TRAP-TYPE", MibKind::notification},
    {"OBJECT-GROUP", MibKind::conformance},
    {"NOTIFICATION-GROUP", MibKind::conformance},
    {"MODULE-COMPLIANCE", MibKind::conformance},
    {"AGENT-CAPABILITIES", MibKind::conformance},
}};

const Construct* find_macro(std::string_view word) {
  for (const Construct& m : macros)
    if (m.keyword == word) return &m;
  return nullptr;
}

MibKind keyword_kind(std::string_view keyword) {
  const Construct* m = find_macro(keyword);
  return m ? m->kind : MibKind::node;
}

bool is_ascii_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ASCII digits as an unsigned 32-bit number; none when not digits or above 4294967295.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (!is_ascii_digits(text)) return std::nullopt;
  std::uint32_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

bool is_root_name(std::string_view name) {
  return std::any_of(ROOTS.begin(), ROOTS.end(), [&](const auto& r) { return r.first == name; });
}

// The parent name and numbers of an OID value (the tokens between "{" and "}").
void read_oid_value(std::span<const MibToken> value, MibDefinition& def) {
  std::size_t i = 0;
  while (i < value.size()) {
    const MibToken& t = value[i];
    if (!t.is_word()) {
      ++i;
    } else if (is_ascii_digits(t.text)) {
      def.sub_ids.push_back(read_u32(t.text).value_or(0));
      ++i;
    } else if (i + 1 < value.size() && value[i + 1].is_symbol("(")) {
      // name(number): the number counts, except that a root named first is the parent.
      const auto number = i + 2 < value.size() && value[i + 2].is_word()
                              ? read_u32(value[i + 2].text)
                              : std::nullopt;
      if (number) {
        if (i == 0 && is_root_name(t.text))
          def.parent = t.text;
        else
          def.sub_ids.push_back(*number);
      }
      i += 4;
    } else {
      if (i == 0) def.parent = t.text;
      ++i;
    }
  }
}

std::size_t find_symbol(std::span<const MibToken> tokens, std::size_t from, std::string_view s) {
  for (std::size_t i = from; i < tokens.size(); ++i)
    if (tokens[i].is_symbol(s)) return i;
  return tokens.size();
}

// Appends the definitions of one source; module headers go to `modules`.
void scan_source(std::string_view label, std::string_view text, std::vector<std::string>& modules,
                 std::vector<MibDefinition>& definitions) {
  const std::vector<MibToken> tokens = tokenize(text);
  const std::size_t n = tokens.size();
  std::string_view module = label;
  std::size_t y = 0;
  while (y < n) {
    const MibToken& t = tokens[y];
    if (t.is_word() && y + 1 < n && tokens[y + 1].is_word("DEFINITIONS")) {
      module = t.text;
      modules.emplace_back(t.text);
    }
    if (!t.is_word()) {
      ++y;
      continue;
    }
    if (t.text == "IMPORTS") {
      y = find_symbol(tokens, y + 1, ";");
      continue;
    }
    if (!(t.text[0] >= 'a' && t.text[0] <= 'z') || y + 1 >= n || !tokens[y + 1].is_word()) {
      ++y;
      continue;
    }
    std::string_view keyword;
    std::size_t search = 0;
    if (tokens[y + 1].text == "OBJECT" && y + 3 < n && tokens[y + 2].is_word("IDENTIFIER") &&
        tokens[y + 3].is_assign()) {
      keyword = object_identifier;
      search = y + 3;
    } else if (const Construct* m = find_macro(tokens[y + 1].text)) {
      keyword = m->keyword;
      search = y + 2;
    } else {
      ++y;
      continue;
    }
    const std::size_t assign = find_symbol(tokens, search, "::=");
    if (assign == n) break;  // nothing after this header can be read
    if (assign + 1 >= n || !tokens[assign + 1].is_symbol("{")) {
      // A value that is not in braces, such as a TRAP-TYPE's plain number: not a definition.
      y = assign + 1;
      continue;
    }
    const std::size_t close = find_symbol(tokens, assign + 2, "}");
    MibDefinition def{module, t.text, keyword, {}, std::nullopt, {}};
    if (keyword != object_identifier)
      def.body.assign(tokens.begin() + static_cast<std::ptrdiff_t>(y + 2),
                      tokens.begin() + static_cast<std::ptrdiff_t>(assign));
    read_oid_value(std::span(tokens).subspan(assign + 2, close - (assign + 2)), def);
    definitions.push_back(std::move(def));
    y = close + 1;
  }
}

std::optional<std::string> first_quoted(const std::optional<std::span<const MibToken>>& value) {
  if (!value || value->empty() || value->front().type != MibToken::Type::quoted)
    return std::nullopt;
  return std::string(value->front().text);
}

// The text split at white space and joined again with single blanks.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    const utf8::Decoded d = b < 0x80 ? utf8::Decoded{b, 1, true} : utf8::decode_at(text, pos);
    if (utf8::is_white_space(d.code_point)) {
      gap = true;
    } else {
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

// The first name of an AUGMENTS value, pointing into the body.
std::optional<std::string_view> augmented_row(std::span<const MibToken> body) {
  const auto value = clause_tokens(body, "AUGMENTS");
  if (!value) return std::nullopt;
  for (const MibToken& t : *value)
    if (t.is_word() && t.text != "IMPLIED") return t.text;
  return std::nullopt;
}

// The object of a resolved definition; `augmented` is the row it augments, if any.
MibObject read_object(const MibDefinition& def, std::string oid,
                      std::optional<std::string_view> augmented) {
  MibObject obj;
  obj.name = std::string(def.name);
  obj.module = std::string(def.module);
  obj.oid = std::move(oid);
  if (const auto syntax = clause_tokens(def.body, "SYNTAX")) obj.syntax = join_syntax(*syntax);
  auto access = clause_tokens(def.body, "MAX-ACCESS");
  if (!access) access = clause_tokens(def.body, "ACCESS");
  if (access && !access->empty() && access->front().is_word())
    obj.access = std::string(access->front().text);
  obj.units = first_quoted(clause_tokens(def.body, "UNITS"));
  if (const auto description = first_quoted(clause_tokens(def.body, "DESCRIPTION")))
    obj.description = collapse_white_space(*description);
  if (const auto index = clause_tokens(def.body, "INDEX")) obj.index = index_names(*index);

  obj.kind = keyword_kind(def.keyword);
  if (def.keyword == "OBJECT-TYPE") {
    if (obj.syntax && obj.syntax->starts_with("SEQUENCE OF"))
      obj.kind = MibKind::table;
    else if (!obj.index.empty() || augmented)
      obj.kind = MibKind::row;
  }
  return obj;
}

// Rows take their index lists (an AUGMENTS row the list of the row it augments), and scalars
// under a row become columns.
void settle_rows(std::vector<MibObject>& objects,
                 const std::vector<std::optional<std::string_view>>& parents,
                 const std::vector<std::pair<std::string_view, std::string_view>>& augments) {
  std::unordered_map<std::string_view, std::vector<std::string>> row_index;
  for (const MibObject& obj : objects)
    if (obj.kind == MibKind::row) row_index.insert_or_assign(obj.name, obj.index);
  // Reading order, so that a row augmenting an AUGMENTS row defined before it gets its index.
  for (const auto& [row, target] : augments) {
    const auto found = row_index.find(target);
    std::vector<std::string> copy =
        found != row_index.end() ? found->second : std::vector<std::string>{};
    row_index.insert_or_assign(row, std::move(copy));
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    MibObject& obj = objects[i];
    if (obj.kind == MibKind::scalar && parents[i] && row_index.contains(*parents[i]))
      obj.kind = MibKind::column;
    else if (obj.kind == MibKind::row)
      obj.index = row_index.at(obj.name);
  }
}

// Numeric OID order, then name order; each object's numbers are read once.
void sort_objects(std::vector<MibObject>& objects) {
  std::vector<std::uint64_t> numbers;
  std::vector<std::size_t> starts;
  starts.reserve(objects.size() + 1);
  for (const MibObject& obj : objects) {
    starts.push_back(numbers.size());
    std::string_view rest = obj.oid;
    while (true) {
      const std::size_t dot = rest.find('.');
      const std::string_view part = rest.substr(0, dot);
      std::uint64_t n = 0;
      const auto r = std::from_chars(part.data(), part.data() + part.size(), n);
      if (!part.empty() && r.ec == std::errc() && r.ptr == part.data() + part.size())
        numbers.push_back(n);
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
  }
  starts.push_back(numbers.size());

  std::vector<std::size_t> order(objects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto* a0 = numbers.data() + starts[a];
    const auto* a1 = numbers.data() + starts[a + 1];
    const auto* b0 = numbers.data() + starts[b];
    const auto* b1 = numbers.data() + starts[b + 1];
    if (std::lexicographical_compare(a0, a1, b0, b1)) return true;
    if (std::lexicographical_compare(b0, b1, a0, a1)) return false;
    return objects[a].name < objects[b].name;
  });
  std::vector<MibObject> sorted;
  sorted.reserve(objects.size());
  for (const std::size_t i : order) sorted.push_back(std::move(objects[i]));
  objects = std::move(sorted);
}

}  // namespace

MibSet parse_modules(std::span<const MibSource> sources) {
  MibSet set;
  // Tokens point into the texts; a text that is not UTF-8 is read through a repaired copy.
  std::vector<std::string> repaired;
  repaired.reserve(sources.size());
  std::vector<MibDefinition> definitions;
  for (const MibSource& source : sources) {
    std::string_view text = source.text;
    if (!utf8::is_valid(text)) text = repaired.emplace_back(utf8::decode_lossy(text));
    scan_source(source.label, text, set.modules, definitions);
  }

  const NameIndex index = name_index(definitions);
  const RootMap roots = root_map();
  OidCache cache;
  std::vector<std::optional<std::string_view>> parents;
  // Name to its augmented row, in the order the names first appear; a later definition of a
  // name replaces its target in place.
  std::vector<std::pair<std::string_view, std::string_view>> augments;
  std::unordered_map<std::string_view, std::size_t> augments_at;
  for (const MibDefinition& def : definitions) {
    auto oid = resolve_oid(def.name, definitions, index, roots, cache, 0);
    if (!oid) {
      set.unresolved.push_back(
          {std::string(def.name), std::string(def.module), std::string(def.parent.value_or(""))});
      continue;
    }
    const auto augmented = augmented_row(def.body);
    set.objects.push_back(read_object(def, std::move(*oid), augmented));
    parents.push_back(def.parent);
    if (!augmented) continue;
    const auto [at, inserted] = augments_at.try_emplace(def.name, augments.size());
    if (inserted)
      augments.emplace_back(def.name, *augmented);
    else
      augments[at->second].second = *augmented;
  }
  settle_rows(set.objects, parents, augments);
  sort_objects(set.objects);
  return set;
}

}  // namespace ov::mib
