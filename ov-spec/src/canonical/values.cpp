// The inline TOML text of values. Our own writer: the canonical form fixes every byte (float
// notation, escapes, the multi-line literal rule), which no TOML library's writer promises.
#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ov/spec/canonical.hpp"

namespace ov::canonical {

namespace {

// Key orders for the two kinds of reference table that write_value recognises; listed keys present
// in a table are written first, in this order, and any others follow.
constexpr std::array<std::string_view, 3> param_ref_order{"param", "each", "format"};
constexpr std::array<std::string_view, 3> targets_order{"targets", "where", "format"};

// Only ASCII letters, digits, '-' and '_' may appear in a key written without quotes; key_text
// quotes anything else.
bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// True at a UTF-8 encoded C1 control (U+0080 to U+009F: 0xC2 0x80..0x9F).
bool c1_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// Chooses the ''' form only for text that spans lines and can sit verbatim between the delimiters,
// since a literal string has no escapes: a ''' run would end it early, and controls other than tab
// and newline, DEL and C1 controls cannot appear.
bool fits_multiline_literal(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  if (text.find("'''") != std::string_view::npos) return false;
  // Reading back() is fine here because the newline test above already rejected empty text; a
  // final quote would run into the closing '''.
  if (text.back() == '\'') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c1_at(text, i)) return false;
  }
  return true;
}

void append_hex_escape(std::string& out, unsigned code) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += "\\u00";
  out.push_back(digits[(code >> 4) & 0xF]);
  out.push_back(digits[code & 0xF]);
}

std::string write_entries(const nlohmann::json& table, std::span<const std::string_view> order) {
  std::string out = "{ ";
  bool first = true;
  for (std::string_view key : ordered_keys(table, order)) {
    if (!first) out += ", ";
    first = false;
    out += key_text(key);
    out += " = ";
    out += write_value(table.find(std::string(key)).value());
  }
  out += " }";
  return out;
}

}  // namespace

// An empty key cannot be bare, so it falls through to the quoted form; my-key stays as is while
// a.b becomes "a.b".
std::string key_text(std::string_view key) {
  if (!key.empty() && std::ranges::all_of(key, is_bare_key_char)) return std::string(key);
  return write_basic_string(key);
}

std::string write_basic_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      append_hex_escape(out, byte);
    } else if (c1_at(text, i)) {
      append_hex_escape(out, static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// Multi-line text gets a newline right after the opening delimiter, which TOML drops on reading,
// so the text's own first line is kept exactly; everything else becomes a basic string.
std::string write_string(std::string_view text) {
  if (!fits_multiline_literal(text)) return write_basic_string(text);
  std::string out = "'''\n";
  out += text;
  out += "'''";
  return out;
}

std::string write_float(double value) {
  assert(std::isfinite(value));
  // Zero is handled apart so its sign survives as -0.0; non-finite values are excluded by the
  // assert, so callers must filter them first.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form: "d.ddde±x".
  std::array<char, 64> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view sci(buffer.data(), end);
  const std::size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  std::string out;
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  const double magnitude = std::fabs(value);
  // Magnitudes from 1e-4 up to but not including 1e16 are written positionally. 1.2345e+03 gives
  // digits 12345 and int_digits 4, so 1234.5; 1e15 pads 1 with fifteen zeros and appends .0;
  // 1.25e-03 becomes 0. plus two zeros plus 125.
  if (magnitude >= 1e-4 && magnitude < 1e16) {
    if (exponent >= 0) {
      const auto int_digits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_digits) {
        out += digits;
        out.append(int_digits - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_digits);
        out.push_back('.');
        out += digits.substr(int_digits);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  // Outside that range the scientific form is kept, with the exponent printed by to_string so it
  // has no plus sign or leading zeros: 1e+20 becomes 1e20, and 1.5e-05 becomes 1.5e-5.
  out.push_back(digits.front());
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out += std::to_string(exponent);
  return out;
}

// Keys named in order come first, only those present, in order's sequence; the remaining keys
// follow in the table's own iteration order, which for nlohmann::json objects is sorted by key.
std::vector<std::string_view> ordered_keys(const nlohmann::json& table,
                                           std::span<const std::string_view> order) {
  std::vector<std::string_view> keys;
  keys.reserve(table.size());
  for (std::string_view key : order)
    if (table.contains(key)) keys.push_back(key);
  for (const auto& [key, value] : table.items()) {
    if (std::ranges::find(order, std::string_view(key)) == order.end()) keys.emplace_back(key);
  }
  return keys;
}

std::string write_inline_ordered(const nlohmann::json& table,
                                 std::span<const std::string_view> order) {
  // An empty table gives braces with two spaces, unlike the {} that write_value uses for an
  // ordinary empty object.
  if (table.empty()) return "{  }";
  return write_entries(table, order);
}

std::string write_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "\"\"";
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: return write_float(value.get<double>());
    case nlohmann::json::value_t::string: return write_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        out += write_value(element);
      }
      out += "]";
      return out;
    }
    case nlohmann::json::value_t::object: {
      // Any object holding param or each puts param, each, format first, so { format = "x", param
      // = "p" } becomes { param = "p", format = "x" }; a string targets selects the other order;
      // any other object keeps plain key order.
      if (value.contains("param") || value.contains("each"))
        return write_inline_ordered(value, param_ref_order);
      const auto targets = value.find("targets");
      if (targets != value.end() && targets->is_string())
        return write_inline_ordered(value, targets_order);
      if (value.empty()) return "{}";
      return write_entries(value, {});
    }
    default: return "\"\"";  // binary and discarded values never come from TOML
  }
}

// Recognises a wider set than write_value: a secretRef or param key, an each that is boolean true,
// a table whose sole key is label, or a string targets; a non-object is never a reference.
bool is_reference_table(const nlohmann::json& table) {
  if (!table.is_object()) return false;
  if (table.contains("secretRef") || table.contains("param")) return true;
  const auto each = table.find("each");
  if (each != table.end() && each->is_boolean() && each->get<bool>()) return true;
  if (table.size() == 1 && table.contains("label")) return true;
  const auto targets = table.find("targets");
  return targets != table.end() && targets->is_string();
}

}  // namespace ov::canonical
