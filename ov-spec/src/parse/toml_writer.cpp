// The TOML writer: the canonical form's value texts in a plain table layout, and the check that
// a written text reads back as the table it came from.

#include "ov/spec/toml_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "ov/core/canonical_json.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/canonical.hpp"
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
// its path and per array around it; past kMaxLexicalDepth the text would not read back.
std::string unwritable(const json& value, std::string& where, std::size_t depth = 0) {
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
        if (std::string why = unwritable(value[i], where, depth + 1); !why.empty()) {
          prepend(where, element_path("", i));
          return why;
        }
      }
      return {};
    case json::value_t::object:
      for (const auto& [key, member] : value.items()) {
        const bool valid_key = utf8::is_valid(key);
        if (std::string why =
                valid_key ? unwritable(member, where, depth + 1) : "the key is not valid UTF-8";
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

// An array that stands as [[headers]]: not empty, and every element a table.
bool is_table_array(const json& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const json& element : value)
    if (!element.is_object()) return false;
  return true;
}

// True when the entry is written as a "key = value" line of its table.
bool is_line(const json& value) { return !value.is_object() && !is_table_array(value); }

class Writer {
 public:
  std::string take() { return std::move(out_); }

  // The lines of `table`, then its sub-tables, then its arrays of tables, under `path`.
  void table(std::vector<std::string>& path, const json& table) {
    for (const auto& [key, value] : table.items()) {
      if (!is_line(value)) continue;
      out_ += canonical::key_text(key);
      out_ += " = ";
      out_ += canonical::write_value(value);
      out_.push_back('\n');
    }
    for (const auto& [key, value] : table.items()) {
      if (!value.is_object()) continue;
      path.push_back(key);
      // A table holding only tables needs no header of its own: theirs define it.
      const bool only_tables = !value.empty() && std::ranges::none_of(value, is_line);
      if (!only_tables) header(path, false);
      this->table(path, value);
      path.pop_back();
    }
    for (const auto& [key, value] : table.items()) {
      if (!is_table_array(value)) continue;
      path.push_back(key);
      for (const json& element : value) {
        header(path, true);
        this->table(path, element);
      }
      path.pop_back();
    }
  }

 private:
  void header(const std::vector<std::string>& path, bool array) {
    if (!out_.empty()) out_.push_back('\n');
    out_ += array ? "[[" : "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (i > 0) out_.push_back('.');
      out_ += canonical::key_text(path[i]);
    }
    out_ += array ? "]]\n" : "]\n";
  }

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
  if (std::string why = unwritable(table, where); !why.empty()) return std::unexpected(std::move(why));
  Writer writer;
  std::vector<std::string> path;
  writer.table(path, table);
  return writer.take();
}

std::string unwritable_value(const nlohmann::json& table) {
  std::string where;
  const std::string why = unwritable(table, where);
  return why.empty() ? why : where + ": " + why;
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
