// The TOML writer: the canonical form's value texts in a plain table layout whose size stays within
// a small multiple of what it writes, and the check that a written text reads back as the table it
// came from.

#include "ov/spec/toml_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>
#include <vector>

#include "ov/core/canonical_json.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/text_place.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::toml {

namespace {

using json = nlohmann::json;

// The dotted key path of a member of the value at `path`, keys written as TOML writes them.
std::string member_path(const std::string& path, std::string_view key) {
  return path.empty() ? canonical::key_text(key) : path + "." + canonical::key_text(key);
}

// The path of an element of the array at `path`.
std::string element_path(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// `where`, a key path below the value at `segment`, made a path from that value.
void prepend(std::string& where, const std::string& segment) {
  const bool joined = where.empty() || where.front() == '[';
  where = segment + (joined ? "" : ".") + where;
}

// Why the first value in `value` that has no TOML form has none, and in `where` the key path
// to it from `value` (built only on the way back from a failure); empty when every value has one.
// `depth` is the nesting of `value` as the reader counts it in the written text: one per key of
// its path and per array around it; past kMaxLexicalDepth the text would not read back, and past
// `max_depth` (counted as the reader's Limits count a document) it would not be taken.
std::string unwritable(const json& value, std::string& where, std::size_t max_depth,
                       std::size_t depth = 0) {
  if (depth > max_depth) return "nesting deeper than " + std::to_string(max_depth);
  if (depth + (value.is_array() ? 1 : 0) > kMaxLexicalDepth)
    return "nesting deeper than " + std::to_string(kMaxLexicalDepth);
  switch (value.type()) {
    case json::value_t::null: return "null has no TOML form";
    case json::value_t::number_unsigned:
      if (value.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return "u64 value was too large";
      return {};
    case json::value_t::number_float:
      if (!std::isfinite(value.get<double>())) return "nan and inf have no TOML form";
      return {};
    case json::value_t::string:
      // A TOML text is UTF-8: the written text would not read back.
      if (!utf8::is_valid(value.get_ref<const std::string&>()))
        return "the text is not valid UTF-8";
      return {};
    case json::value_t::array:
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (std::string why = unwritable(value[i], where, max_depth, depth + 1); !why.empty()) {
          prepend(where, element_path("", i));
          return why;
        }
      }
      return {};
    case json::value_t::object:
      for (const auto& [key, member] : value.items()) {
        const bool valid_key = utf8::is_valid(key);
        if (std::string why =
                valid_key ? unwritable(member, where, max_depth, depth + 1) : "the key is not valid UTF-8";
            !why.empty()) {
          prepend(where, canonical::key_text(valid_key ? key : utf8::decode_lossy(key)));
          return why;
        }
      }
      return {};
    case json::value_t::binary:
    case json::value_t::discarded: return "a binary value has no TOML form";
    default: return {};
  }
}

// An array that may stand as [[headers]]: not empty, and every element a table.
bool is_table_array(const json& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const json& element : value)
    if (!element.is_object()) return false;
  return true;
}

// The plain layout, in two passes. The first decides, from the leaves up, which tables and arrays
// of tables stand under headers of their own: those whose headers are no longer than the lines
// they head (a table holding only headed tables needs no header of its own; an empty one has no
// lines). Every other one is written inline, as a line of the table above it. A header repeats its
// whole key path, so this keeps every key path from being written more often than the text it
// introduces: the text stays within about twice its lines, whatever the keys' length or depth.
// The second pass writes the text.
class Writer {
 public:
  std::string write(const json& root) {
    plan_lines(root, 0);
    table(root);
    return std::move(out_);
  }

 private:
  // The bytes of the lines that `table`, under a header of `header` bytes ("a.b" of "[a.b]"; 0 at
  // the root), writes under that header, each sub-table and array of tables below it decided.
  std::size_t plan_lines(const json& table, std::size_t header) {
    std::size_t lines = 0;
    for (const auto& [key, value] : table.items()) {
      const std::size_t key_bytes = canonical::key_text(key).size();
      const std::size_t below = header == 0 ? key_bytes : header + 1 + key_bytes;
      bool as_line = true;
      if (value.is_object()) {
        as_line = inline_table(value, below);
      } else if (is_table_array(value)) {
        as_line = inline_array(value, below);
      }
      if (as_line) {
        inline_.insert(&value);
        lines += key_bytes + 3 + canonical::write_value(value).size() + 1;
      }
    }
    return lines;
  }

  // A table inline when it is empty, or when it has lines and its header "[…]" is longer than
  // they are.
  bool inline_table(const json& table, std::size_t header) {
    const std::size_t lines = plan_lines(table, header);
    if (table.empty()) return true;
    return lines > 0 && header + 3 > lines;
  }

  // An array of tables inline when its headers "[[…]]", one per element, are longer than the
  // lines of its elements.
  bool inline_array(const json& array, std::size_t header) {
    std::size_t lines = 0;
    for (const json& element : array) lines += plan_lines(element, header);
    return array.size() * (header + 5) > lines;
  }

  bool written_inline(const json& value) const { return inline_.contains(&value); }

  // The lines of `table`, then its headed sub-tables, then its headed arrays of tables.
  void table(const json& table) {
    for (const auto& [key, value] : table.items()) {
      if (!written_inline(value)) continue;
      out_ += canonical::key_text(key);
      out_ += " = ";
      out_ += canonical::write_value(value);
      out_.push_back('\n');
    }
    for (const auto& [key, value] : table.items()) {
      if (!value.is_object() || written_inline(value)) continue;
      const std::size_t length = enter(key);
      // A table holding only headed tables needs no header of its own: theirs define it.
      if (std::ranges::any_of(value, [&](const json& v) { return written_inline(v); }))
        header(false);
      this->table(value);
      path_.resize(length);
    }
    for (const auto& [key, value] : table.items()) {
      if (!is_table_array(value) || written_inline(value)) continue;
      const std::size_t length = enter(key);
      for (const json& element : value) {
        header(true);
        this->table(element);
      }
      path_.resize(length);
    }
  }

  // Adds a key to the header path; gives the path's length before it.
  std::size_t enter(std::string_view key) {
    const std::size_t length = path_.size();
    if (length > 0) path_.push_back('.');
    path_ += canonical::key_text(key);
    return length;
  }

  void header(bool array) {
    if (!out_.empty()) out_.push_back('\n');
    out_ += array ? "[[" : "[";
    out_ += path_;
    out_ += array ? "]]\n" : "]\n";
  }

  std::unordered_set<const json*> inline_;  // the values written as lines
  std::string path_;                        // the header path of the table being written
  std::string out_;
};

// The value as the reader gives it back: integers of 0 and more unsigned.
json as_read(const json& value) {
  switch (value.type()) {
    case json::value_t::number_integer: {
      const std::int64_t n = value.get<std::int64_t>();
      if (n >= 0) return json(static_cast<std::uint64_t>(n));
      return value;
    }
    case json::value_t::array: {
      json out = json::array();
      for (const json& element : value) out.push_back(as_read(element));
      return out;
    }
    case json::value_t::object: {
      json out = json::object();
      for (const auto& [key, member] : value.items()) out[key] = as_read(member);
      return out;
    }
    default: return value;
  }
}

// The dotted key path (array positions as "[n]") of the first place where `read` differs from
// `written`; nothing when they are exactly equal.
std::optional<std::string> first_difference(const json& written, const json& read,
                                            const std::string& path) {
  if (ov::json::exactly_equal(written, read)) return std::nullopt;
  if (written.is_object() && read.is_object()) {
    for (const auto& [key, member] : written.items()) {
      const auto other = read.find(key);
      if (other == read.end()) return member_path(path, key);
      if (auto found = first_difference(member, *other, member_path(path, key))) return found;
    }
    for (const auto& [key, member] : read.items())
      if (!written.contains(key)) return member_path(path, key);
  }
  if (written.is_array() && read.is_array() && written.size() == read.size()) {
    for (std::size_t i = 0; i < written.size(); ++i)
      if (auto found = first_difference(written[i], read[i], element_path(path, i))) return found;
  }
  return path;
}

}  // namespace

std::expected<std::string, std::string> write(const nlohmann::json& table) {
  if (!table.is_object()) return std::unexpected(std::string("a TOML document is a table"));
  std::string where;
  if (std::string why = unwritable(table, where, kMaxLexicalDepth); !why.empty())
    return std::unexpected(std::move(why));
  return Writer().write(table);
}

std::string unwritable_value(const nlohmann::json& table, std::size_t max_depth) {
  std::string where;
  const std::string why = unwritable(table, where, std::min(max_depth, kMaxLexicalDepth));
  return why.empty() ? why : parse::literal_head(where) + ": " + why;
}

std::expected<void, std::string> check_reads_back(std::string_view text,
                                                  const nlohmann::json& table) {
  auto read = toml::read(text, ReadOptions{});
  if (!read) {
    std::string message = "the written text does not read back: " + read.error().message;
    if (read.error().line) message += " (line " + std::to_string(*read.error().line) + ")";
    return std::unexpected(std::move(message));
  }
  const auto differs = first_difference(as_read(table), *read, "");
  if (!differs) return {};
  if (differs->empty()) return std::unexpected(std::string("reads back as a different value"));
  return std::unexpected(*differs + ": reads back as a different value");
}

}  // namespace ov::toml
