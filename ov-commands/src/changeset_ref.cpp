#include "ov/commands/changeset_ref.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "ov/commands/diagnostic.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/json_text.hpp"

namespace ov {

namespace types {

void write_changeset_ref(const ChangeSetRef& ref, std::string& out, int depth,
                         std::string_view indent) {
  auto member = [&](bool first, std::string_view key) {
    if (!first) out.push_back(',');
    out.push_back('\n');
    for (int i = 0; i <= depth; ++i) out += indent;
    json::append_string(out, key);
    out += ": ";
  };
  out.push_back('{');
  member(true, "id");
  json::append_string(out, ref.id);
  member(false, "number");
  out += fmt::format("{}", ref.number);
  if (ref.state) {
    member(false, "state");
    json::append_string(out, *ref.state);
  }
  out.push_back('\n');
  for (int i = 0; i < depth; ++i) out += indent;
  out.push_back('}');
}

}  // namespace types

namespace workcopy {

namespace {

// A strict reader of fixed records over the JSON reader: the members are typed, and a record may
// be written as an object or as an array of its members in order.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : r_(text) {}

  Result<BaseInfo> base_info();
  Result<void> finish() { return r_.finish(); }

 private:
  // An error that knows no position of its own gets the position where the record ended,
  // after the closing bracket when one follows.
  Error at_record_end(std::string_view message, char close) {
    if (r_.peek() == close) r_.advance();
    return r_.error(message);
  }

  Error invalid_type(std::string_view expected) {
    const int c = r_.peek();
    if (c == -1) return r_.peek_error("EOF while parsing a value");
    if (c == '[' || c == '{') {
      return r_.error(
          fmt::format("invalid type: {}, expected {}", c == '[' ? "sequence" : "map", expected));
    }
    if (c == 'n' || c == 't' || c == 'f' || c == '"' || c == '-' || (c >= '0' && c <= '9')) {
      auto v = r_.read_value();
      if (!v) return std::move(v.error());
      return r_.error(
          fmt::format("invalid type: {}, expected {}", types::unexpected_text(*v), expected));
    }
    return r_.peek_error("expected value");
  }

  Result<void> colon() {
    const int c = r_.peek();
    if (c == ':') {
      r_.advance();
      return {};
    }
    if (c == -1) return fail(r_.peek_error("EOF while parsing an object"));
    return fail(r_.peek_error("expected `:`"));
  }

  Result<std::int64_t> integer() {
    const int c = r_.peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return fail(invalid_type("i64"));
    auto v = r_.read_value();
    if (!v) return fail(std::move(v.error()));
    if (v->is_number_unsigned()) {
      const auto n = v->get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail(r_.error(fmt::format("invalid value: integer `{}`, expected i64", n)));
      }
      return static_cast<std::int64_t>(n);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return fail(
        r_.error(fmt::format("invalid type: {}, expected i64", types::unexpected_text(*v))));
  }

  Result<std::string> text() {
    if (r_.peek() != '"') return fail(invalid_type("a string"));
    return r_.read_string();
  }

  // True (and the null taken) when the next value is null.
  Result<bool> null_next() {
    if (r_.peek() != 'n') return false;
    auto v = r_.read_value();
    if (!v) return fail(std::move(v.error()));
    return true;
  }

  Result<std::optional<std::string>> optional_text() {
    auto null = null_next();
    if (!null) return fail(std::move(null.error()));
    if (*null) return std::optional<std::string>();
    auto t = text();
    if (!t) return fail(std::move(t.error()));
    return std::optional<std::string>(std::move(*t));
  }

  Result<std::optional<ChangeSetRef>> optional_ref() {
    auto null = null_next();
    if (!null) return fail(std::move(null.error()));
    if (*null) return std::optional<ChangeSetRef>();
    auto ref = changeset_ref();
    if (!ref) return fail(std::move(ref.error()));
    return std::optional<ChangeSetRef>(std::move(*ref));
  }

  // Walks the members of an object whose "{" is taken; `field(key)` is called before the colon
  // and reads the value through `value()`.
  template <class Field>
  Result<void> map_body(Field&& field) {
    for (bool first = true;; first = false) {
      const int c = r_.peek();
      if (c == -1) return fail(r_.peek_error("EOF while parsing an object"));
      if (c == '}') return {};
      if (first) {
        if (c != '"') return fail(r_.peek_error("key must be a string"));
      } else if (c == ',') {
        r_.advance();
        const int after = r_.peek();
        if (after == '}') return fail(r_.peek_error("trailing comma"));
        if (after == -1) return fail(r_.peek_error("EOF while parsing a value"));
        if (after != '"') return fail(r_.peek_error("key must be a string"));
      } else {
        return fail(r_.peek_error("expected `,` or `}`"));
      }
      auto key = r_.read_string();
      if (!key) return fail(std::move(key.error()));
      if (auto ok = field(*key); !ok) return ok;
    }
  }

  // Walks up to `max` elements of an array whose "[" is taken; returns how many there were.
  template <class Element>
  Result<std::size_t> seq_body(std::size_t max, Element&& element) {
    std::size_t count = 0;
    for (; count < max; ++count) {
      const int c = r_.peek();
      if (c == -1) return fail(r_.peek_error("EOF while parsing a list"));
      if (c == ']') break;
      if (count > 0) {
        if (c != ',') return fail(r_.peek_error("expected `,` or `]`"));
        r_.advance();
        const int after = r_.peek();
        if (after == ']') return fail(r_.peek_error("trailing comma"));
        if (after == -1) return fail(r_.peek_error("EOF while parsing a value"));
      }
      if (auto ok = element(count); !ok) return fail(std::move(ok.error()));
    }
    return count;
  }

  Result<void> end_seq() {
    const int c = r_.peek();
    if (c == ']') {
      r_.advance();
      return {};
    }
    if (c == -1) return fail(r_.peek_error("EOF while parsing a list"));
    if (c == ',') {
      r_.advance();
      if (r_.peek() == ']') return fail(r_.peek_error("trailing comma"));
    }
    return fail(r_.peek_error("trailing characters"));
  }

  Result<void> end_map() {
    r_.peek();
    r_.advance();  // the "}" that map_body stopped at
    return {};
  }

  Error duplicate(std::string_view name) {
    return at_record_end(fmt::format("duplicate field `{}`", name), '}');
  }

  // Reads a record written as an object or as an array of its members in order. `names` are the
  // members in order, the first `required` of them required; `read_member(i)` reads the value of
  // member i. Unknown members of the object form are skipped.
  template <class ReadMember>
  Result<void> record(std::string_view type, std::span<const std::string_view> names,
                      std::size_t required, ReadMember&& read_member) {
    const int c = r_.peek();
    if (c != '{' && c != '[') return fail(invalid_type(type));
    if (auto ok = r_.enter(); !ok) return fail(std::move(ok.error()));
    r_.advance();
    if (c == '{') {
      std::vector<bool> seen(names.size());
      auto walked = map_body([&](const std::string& key) -> Result<void> {
        const auto i =
            static_cast<std::size_t>(std::find(names.begin(), names.end(), key) - names.begin());
        if (i < names.size() && seen[i]) return fail(duplicate(key));
        if (auto ok = colon(); !ok) return ok;
        if (i == names.size()) return r_.skip_value();
        if (auto ok = read_member(i); !ok) return ok;
        seen[i] = true;
        return {};
      });
      if (!walked) return fail(std::move(walked.error()));
      end_map();
      r_.leave();
      for (std::size_t i = 0; i < required; ++i) {
        if (!seen[i]) return fail(r_.error(fmt::format("missing field `{}`", names[i])));
      }
      return {};
    }
    auto count = seq_body(names.size(), read_member);
    if (!count) return fail(std::move(count.error()));
    if (*count < required) {
      return fail(at_record_end(fmt::format("invalid length {}, expected {} with {} elements",
                                            *count, type, names.size()),
                                ']'));
    }
    if (auto ok = end_seq(); !ok) return fail(std::move(ok.error()));
    r_.leave();
    return {};
  }

  // Moves a read value into its member, or passes the reading error on.
  template <class Slot, class T>
  static Result<void> store(Slot& slot, Result<T> value) {
    if (!value) return fail(std::move(value.error()));
    slot = std::move(*value);
    return {};
  }

  Result<ChangeSetRef> changeset_ref();

  json::Reader r_;
};

Result<ChangeSetRef> RecordReader::changeset_ref() {
  static constexpr std::string_view names[] = {"id", "number", "state"};
  std::optional<std::string> id;
  std::optional<std::int64_t> number;
  std::optional<std::string> state;
  auto read = record("struct ChangeSetRef", names, 2, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return store(id, text());
      case 1: return store(number, integer());
      default: return store(state, optional_text());
    }
  });
  if (!read) return fail(std::move(read.error()));
  return ChangeSetRef{std::move(*id), *number, std::move(state)};
}

Result<BaseInfo> RecordReader::base_info() {
  static constexpr std::string_view names[] = {"revision", "change_set"};
  std::optional<std::int64_t> revision;
  std::optional<ChangeSetRef> change_set;
  auto read = record("struct BaseInfo", names, 1, [&](std::size_t i) -> Result<void> {
    return i == 0 ? store(revision, integer()) : store(change_set, optional_ref());
  });
  if (!read) return fail(std::move(read.error()));
  return BaseInfo{*revision, std::move(change_set)};
}

}  // namespace

Result<BaseInfo> parse_base_info(std::string_view text) {
  RecordReader reader(text);
  auto info = reader.base_info();
  if (!info) return info;
  if (auto end = reader.finish(); !end) return fail(std::move(end.error()));
  return info;
}

}  // namespace workcopy

}  // namespace ov
