// The adapter of toml++: the only file that sees the library.

#include "ov/spec/toml_reader.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ov/core/utf8.hpp"
#include "ov/spec/text_place.hpp"
#include "ov/spec/toml_lexer.hpp"

namespace ov::toml {

namespace {

using json = nlohmann::json;

// The deepest key path or bracket nesting handed to the library: past the spec depth limit (so a
// document refused here is refused by the limits anyway), far below what exhausts its recursion.
constexpr std::size_t max_lexical_depth = kMaxLexicalDepth;

using Why = parse::NumberFault::Why;

// The text handed to the library when it is not the user's: the edits that made it, so that a
// place the library gives maps back to the user's text.
struct Rewritten {
  struct Edit {
    std::size_t at = 0;      // in the user's text
    std::size_t length = 0;  // of the user's bytes replaced
    std::size_t new_at = 0;  // in the rewritten text
    std::size_t new_length = 0;
    std::optional<Why> refused;  // a number no JSON value holds, handed to the library as 0
  };
  std::string text;
  std::vector<Edit> edits;  // in text order

  // The user's byte for a byte of the rewritten text; a byte inside an edit gives the edit's start.
  std::size_t user_offset(std::size_t offset) const {
    const auto after = std::upper_bound(edits.begin(), edits.end(), offset,
                                        [](std::size_t o, const Edit& e) { return o < e.new_at; });
    if (after == edits.begin()) return offset;
    const Edit& edit = *std::prev(after);
    if (offset < edit.new_at + edit.new_length) return edit.at;
    return edit.at + edit.length + (offset - edit.new_at - edit.new_length);
  }

  // The refused number whose stand-in starts at the user's byte `at`, when there is one.
  const Edit* refused_at(std::size_t at) const {
    const auto edit = std::lower_bound(edits.begin(), edits.end(), at,
                                       [](const Edit& e, std::size_t a) { return e.at < a; });
    if (edit == edits.end() || edit->at != at || !edit->refused) return nullptr;
    return &*edit;
  }
};

// The byte `column` characters into the line that starts at `line_start`, or the line's end.
std::size_t offset_of_column(std::string_view text, std::size_t line_start, std::uint32_t column) {
  std::size_t pos = line_start;
  for (std::uint32_t c = 1; c < column && pos < text.size() && text[pos] != '\n'; ++c)
    pos += utf8::decode_at(text, pos).length;
  return pos;
}

// The bytes of the user's text at the places the library gives (a line and column of the text it
// read, which is the rewritten one when there is one). Lines are indexed once, when the first
// place is asked for (most texts read without one), so a document with many such places is not
// scanned from its start for each.
class Places {
 public:
  Places(std::string_view text, const Rewritten* rewritten)
      : text_(text), rewritten_(rewritten), read_(rewritten ? rewritten->text : text) {}

  std::size_t user_offset(const ::toml::source_position& place) const {
    const std::vector<std::size_t>& starts = line_starts();
    const std::uint32_t column = std::max<std::uint32_t>(place.column, 1);
    std::size_t pos = read_.size();
    if (place.line >= 1 && place.line <= starts.size())
      pos = offset_of_column(read_, starts[place.line - 1], column);
    return rewritten_ ? rewritten_->user_offset(pos) : pos;
  }

  std::string_view text() const { return text_; }

  // The edit of a refused number, when the library's value at `place` stands in for one.
  const Rewritten::Edit* refused_at(const ::toml::source_position& place) const {
    return rewritten_ ? rewritten_->refused_at(user_offset(place)) : nullptr;
  }

 private:
  // Where each line of the read text starts; the library counts no column for a byte-order mark.
  const std::vector<std::size_t>& line_starts() const {
    if (line_starts_.empty()) {
      line_starts_.push_back(parse::byte_order_mark(read_));
      for (std::size_t i = 0; i < read_.size(); ++i)
        if (read_[i] == '\n') line_starts_.push_back(i + 1);
    }
    return line_starts_;
  }

  std::string_view text_;
  const Rewritten* rewritten_;
  std::string_view read_;
  mutable std::vector<std::size_t> line_starts_;  // empty until first asked for
};

// Converts the library's tree into JSON under the limits, in the walk's order.
class Converter {
 public:
  Converter(const Places& places, const ReadOptions& options)
      : places_(places), options_(options) {}

  std::expected<json, std::string> convert(const ::toml::node& node, std::size_t depth) {
    const Limits* limits = options_.limits ? &*options_.limits : nullptr;
    if (limits && depth > limits->depth)
      return std::unexpected(fmt::format("nesting deeper than {}", limits->depth));
    switch (node.type()) {
      case ::toml::node_type::string: {
        const std::string& s = node.as_string()->get();
        if (limits && s.size() > limits->string_bytes)
          return std::unexpected(
              fmt::format("string of {} bytes, the limit is {}", s.size(), limits->string_bytes));
        return json(s);
      }
      case ::toml::node_type::integer: {
        if (const Rewritten::Edit* refused = places_.refused_at(node.source().begin))
          return refuse(node, *refused->refused);
        const std::int64_t n = node.as_integer()->get();
        if (n >= 0) return json(static_cast<std::uint64_t>(n));
        return json(n);
      }
      case ::toml::node_type::floating_point: {
        const double d = node.as_floating_point()->get();
        if (std::isfinite(d)) return json(d);
        if (!options_.exact_numbers)
          return std::unexpected(std::string("nan and inf are not allowed"));
        return refuse(node, Why::non_finite);
      }
      case ::toml::node_type::boolean: return json(node.as_boolean()->get());
      case ::toml::node_type::date:
      case ::toml::node_type::time:
      case ::toml::node_type::date_time: {
        const std::string written = source_text(node);
        if (!options_.on_date_time)
          return std::unexpected(
              fmt::format("datetime {} is not supported; quote it as a string", written));
        options_.on_date_time(path_, written);
        return json(written);
      }
      case ::toml::node_type::array: {
        const auto& array = *node.as_array();
        json out = json::array();
        auto& elements = out.get_ref<json::array_t&>();
        elements.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
          if (tracking()) path_.push_back({{}, i});
          auto element = convert(array[i], depth + 1);
          if (!element) return element;
          if (tracking()) path_.pop_back();
          elements.push_back(std::move(*element));
        }
        return out;
      }
      case ::toml::node_type::table: {
        json out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        for (const auto& [key, value] : *node.as_table()) {
          if (limits && ++keys_ > limits->keys)
            return std::unexpected(fmt::format("more than {} keys", limits->keys));
          if (tracking()) path_.push_back({std::string(key.str()), std::nullopt});
          auto member = convert(value, depth + 1);
          if (!member) return member;
          if (tracking()) path_.pop_back();
          members.emplace_hint(members.end(), key.str(), std::move(*member));
        }
        return out;
      }
      case ::toml::node_type::none: break;
    }
    return json();
  }

  // Where the failure the last conversion gave lies, when it has a place, and the number refused.
  std::optional<std::size_t> fault_offset() const { return fault_offset_; }
  std::optional<parse::NumberFault> fault_number() const { return fault_number_; }

 private:
  // The failure of a number no JSON value holds, at its place and with its path.
  std::unexpected<std::string> refuse(const ::toml::node& node, Why why) {
    fault_offset_ = places_.user_offset(node.source().begin);
    fault_number_ = parse::NumberFault{why, source_text(node), path_, *fault_offset_};
    if (why == Why::non_finite) return std::unexpected(std::string("nan and inf are not allowed"));
    return std::unexpected(
        fmt::format("{}: no JSON value holds this number", fault_number_->written));
  }

  // The path of the value being converted is kept only for the options that tell it.
  bool tracking() const { return options_.on_date_time || options_.exact_numbers; }

  // The text of a value as the file writes it (the library's own date forms are normalised).
  std::string source_text(const ::toml::node& node) const {
    const auto& region = node.source();
    const std::size_t begin = places_.user_offset(region.begin);
    const std::size_t end = places_.user_offset(region.end);
    if (end <= begin) return {};
    return std::string(places_.text().substr(begin, end - begin));
  }

  const Places& places_;
  const ReadOptions& options_;
  std::size_t keys_ = 0;
  std::vector<ov::json::PathStep> path_;
  std::optional<std::size_t> fault_offset_;
  std::optional<parse::NumberFault> fault_number_;
};

bool is_digit_of(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10 < base;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10 < base;
  return false;
}

// Appends the TOML digit run at `i` (digits of `base`, each underscore between two digits) to
// `out`, without its underscores, and moves past it; false when no digit stands at `i`.
bool take_digits(std::string_view s, std::size_t& i, int base, std::string& out) {
  if (i >= s.size() || !is_digit_of(s[i], base)) return false;
  while (i < s.size()) {
    if (is_digit_of(s[i], base)) {
      out += s[i++];
    } else if (s[i] == '_' && i + 1 < s.size() && is_digit_of(s[i + 1], base)) {
      ++i;
    } else {
      break;
    }
  }
  return true;
}

// Why no JSON value holds the number a TOML value atom writes: an integer outside the signed
// 64-bit range, or a float past the range of a double (the library refuses both with a message
// of its own). Nothing for a number that fits, and for an atom that is no well-formed number,
// which the library judges.
std::optional<Why> unheld_number(std::string_view atom) {
  std::string digits;
  std::size_t i = 0;
  if (atom.size() > 2 && atom[0] == '0' && (atom[1] == 'x' || atom[1] == 'o' || atom[1] == 'b')) {
    const int base = atom[1] == 'x' ? 16 : atom[1] == 'o' ? 8 : 2;
    i = 2;
    if (!take_digits(atom, i, base, digits) || i != atom.size()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec == std::errc() &&
        value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return Why::outside_i64;
  }
  if (i < atom.size() && (atom[i] == '+' || atom[i] == '-')) {
    if (atom[i] == '-') digits += '-';
    ++i;
  }
  const std::size_t first = i;
  if (!take_digits(atom, i, 10, digits)) return std::nullopt;
  if (atom[first] == '0' && i - first > 1) return std::nullopt;  // a leading zero
  bool real = false;
  if (i < atom.size() && atom[i] == '.') {
    digits += atom[i++];
    if (!take_digits(atom, i, 10, digits)) return std::nullopt;
    real = true;
  }
  if (i < atom.size() && (atom[i] == 'e' || atom[i] == 'E')) {
    digits += atom[i++];
    if (i < atom.size() && (atom[i] == '+' || atom[i] == '-')) digits += atom[i++];
    if (!take_digits(atom, i, 10, digits)) return std::nullopt;
    real = true;
  }
  if (i != atom.size()) return std::nullopt;
  if (!real) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() ? std::nullopt : std::optional(Why::outside_i64);
  }
  // strtod rounds to the nearest double, past the largest to an infinity; the C locale is kept.
  return std::isfinite(std::strtod(digits.c_str(), nullptr)) ? std::nullopt
                                                             : std::optional(Why::float_overflow);
}

// The text handed to the library, when the user's own cannot be; nothing when it can.
// - toml++ 3.3 reaches an unreachable branch when it tests a character from U+00A1 on for white
//   space after the line-ending backslash of a multi-line basic string (its table of such
//   characters is wrong): undefined behaviour on valid TOML. That first character is handed to it
//   as its \u or \U escape instead, which reads as the same string; lines stay where they are.
// - With `exact_numbers`, a number no JSON value holds is handed to it as 0, so that the
//   conversion refuses it at its place and under its key rather than the library without either.
std::optional<Rewritten> library_text(std::string_view text, bool exact_numbers) {
  // Most texts are ASCII: without exact numbers they need no second lexical pass.
  const auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  const bool ascii = std::none_of(text.begin(), text.end(), non_ascii);
  if (ascii && !exact_numbers) return std::nullopt;
  Rewritten out;
  std::size_t copied = 0;
  const auto replace = [&](std::size_t at, std::size_t length, std::string_view with,
                           std::optional<Why> refused) {
    out.text.append(text.substr(copied, at - copied));
    out.edits.push_back({at, length, out.text.size(), with.size(), refused});
    out.text += with;
    copied = at + length;
  };
  Lexer lexer(text);
  for (auto token = lexer.next(); token && token->kind != TokenKind::end; token = lexer.next()) {
    if (token->kind == TokenKind::atom && exact_numbers) {
      if (const auto why = unheld_number(token->text))
        replace(token->offset, token->text.size(), "0", why);
      continue;
    }
    if (ascii || token->kind != TokenKind::string || token->form != StringForm::multiline_basic)
      continue;
    const std::size_t end = token->offset + token->text.size();
    for (std::size_t i = token->offset + 3; i < end; ++i) {
      if (text[i] != '\\') continue;
      std::size_t j = i + 1;
      while (j < end && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j >= end || (text[j] != '\n' && text[j] != '\r')) {
        ++i;  // an escape of one character
        continue;
      }
      while (j < end && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
      i = j - 1;
      if (j >= end || static_cast<unsigned char>(text[j]) < 0x80) continue;
      const utf8::Decoded decoded = utf8::decode_at(text, j);
      if (!decoded.valid) continue;
      replace(j, decoded.length,
              decoded.code_point > 0xFFFF
                  ? fmt::format("\\U{:08X}", static_cast<std::uint32_t>(decoded.code_point))
                  : fmt::format("\\u{:04X}", static_cast<std::uint32_t>(decoded.code_point)),
              std::nullopt);
      i = copied - 1;
    }
  }
  if (out.edits.empty()) return std::nullopt;
  out.text.append(text.substr(copied));
  return out;
}

}  // namespace

std::size_t offset_of(std::string_view text, std::uint32_t line, std::uint32_t column) {
  std::size_t pos = 0;
  for (std::uint32_t l = 1; l < line; ++l) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) return text.size();
    pos = lf + 1;
  }
  return offset_of_column(text, pos, column);
}

std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options) {
  if (auto refused = check_nesting(text, max_lexical_depth)) {
    // Too deep is a limit, told without a place; anything else the lexer stops at is syntax.
    if (refused->too_deep) {
      const std::size_t depth = options.limits ? options.limits->depth : max_lexical_depth;
      return std::unexpected(ReadError{fmt::format("nesting deeper than {}", depth), std::nullopt,
                                       std::nullopt, std::nullopt});
    }
    return std::unexpected(
        ReadError{std::move(refused->message), refused->offset, refused->line, std::nullopt});
  }
  const std::optional<Rewritten> rewritten = library_text(text, options.exact_numbers);
  // The line of a byte of the user's text, as the spec reader counts it.
  const auto line_at = [&](std::size_t offset) {
    return static_cast<std::uint32_t>(1 + std::count(text.begin(), text.begin() + offset, '\n'));
  };
  const Places places(text, rewritten ? &*rewritten : nullptr);
  ::toml::table root;
  try {
    root = ::toml::parse(rewritten ? std::string_view(rewritten->text) : text);
  } catch (const ::toml::parse_error& error) {
    ReadError failure{std::string(error.description()), std::nullopt, std::nullopt, std::nullopt};
    const auto& begin = error.source().begin;
    if (begin.line > 0) {
      failure.offset = places.user_offset(begin);
      failure.line = line_at(*failure.offset);
    }
    return std::unexpected(std::move(failure));
  } catch (const std::bad_alloc&) {
    // Memory, not the text: the caller says so.
    throw;
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt, std::nullopt});
  }
  Converter converter(places, options);
  auto value = converter.convert(root, 0);
  if (!value) {
    const std::optional<std::size_t> offset = converter.fault_offset();
    return std::unexpected(ReadError{std::move(value.error()), offset,
                                     offset ? std::optional(line_at(*offset)) : std::nullopt,
                                     converter.fault_number()});
  }
  return std::move(*value);
}

}  // namespace ov::toml

namespace ov::parse {

std::expected<nlohmann::json, toml::ReadError> parse_document(std::string_view text) {
  if (text.size() > max_file_bytes)
    return std::unexpected(toml::ReadError{
        fmt::format("file is {} bytes, the limit is {}", text.size(), max_file_bytes), std::nullopt,
        std::nullopt, std::nullopt});
  static const toml::ReadOptions spec_options{toml::Limits{}, nullptr, false};
  return toml::read(text, spec_options);
}

}  // namespace ov::parse
