/*
 * Formats an Alloy syntax tree back to text. write_statements walks attributes and blocks with tab
 * indentation. write_expr renders each value, recursing into arrays and objects, and quote_string
 * and write_key escape strings and keys. An array or object of short plain values stays on one
 * line; a nested array, object or expression puts one item on each line. A blank line goes before
 * every block after the first statement, and before an attribute that follows a block.
 */
#include "ov/alloy/writer.hpp"

#include "ov/alloy_syntax/lexer.hpp"
#include "ov/core/utf8.hpp"

namespace ov::alloy {

using alloy_syntax::AlloyAttribute;
using alloy_syntax::AlloyBlock;
using alloy_syntax::AlloyExpr;
using alloy_syntax::AlloyStatement;

namespace {

// Arrays and objects of plain values up to this many characters stay on one line.
constexpr std::size_t kOneLineLimit = 100;

// Expressions are excluded because their source text can hold line breaks. Arrays and objects are
// excluded because their layout depends on depth.
bool is_plain(const AlloyExpr& e) {
  switch (e.kind) {
    case AlloyExpr::Kind::null:
    case AlloyExpr::Kind::boolean:
    case AlloyExpr::Kind::number:
    case AlloyExpr::Kind::string:
    case AlloyExpr::Kind::reference: return true;
    default: return false;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Writes exactly `digits` lowercase hex digits, most significant first. For example, value 0x7F
// with 2 digits takes shifts 4 then 0 and gives "7f".
void append_hex(std::string& out, std::string_view prefix, char32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// One array or object from its items written at depth + 1: on one line when every item is
// plain (a plain item is written alike at every depth) and they are short, else one a line.
std::string write_list(const std::vector<std::string>& items, bool all_plain,
                       std::string_view open, std::string_view close, std::size_t depth) {
  // Each item counts its length plus 2 for the ", " separator. Six 12-character quoted strings
  // count 6 × 14 = 84, which is within the limit.
  std::size_t width = 0;
  for (const std::string& item : items) width += item.size() + 2;
  if (all_plain && width <= kOneLineLimit) {
    // Objects get a space inside the braces ("{ a = 1 }"); arrays get none ("[1]").
    const bool object = open == "{";
    return std::string(open) + (object ? " " : "") + join(items, ", ") + (object ? " " : "") +
           std::string(close);
  }
  // In the multi-line form every item, the last one included, ends with a comma, and the closing
  // bracket sits at the caller's depth.
  std::string out(open);
  out += '\n';
  for (const std::string& item : items) {
    out.append(depth + 1, '\t');
    out += item;
    out += ",\n";
  }
  out.append(depth, '\t');
  out += close;
  return out;
}

}  // namespace

std::string quote_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    const char32_t c = d.code_point;
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (d.valid && (c < 0x20 || c == 0x7F)) {
      append_hex(out, "\\x", c, 2);
    } else if (d.valid && ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF)) {
      append_hex(out, "\\u", c, 4);
    } else {
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  out += '"';
  return out;
}

// A key is left bare only if it is an identifier other than null, true or false, since those words
// would read back as values. Any other key, the empty one included, is quoted.
std::string write_key(std::string_view key) {
  if (alloy_syntax::is_identifier(key) && key != "null" && key != "true" && key != "false")
    return std::string(key);
  return quote_string(key);
}

std::string write_expr(const AlloyExpr& expr, std::size_t depth) {
  switch (expr.kind) {
    case AlloyExpr::Kind::null: return "null";
    case AlloyExpr::Kind::boolean: return expr.boolean ? "true" : "false";
    case AlloyExpr::Kind::number:
    // Numbers and unparsed expressions are written with their source text as it stands.
    case AlloyExpr::Kind::expression: return expr.text;
    case AlloyExpr::Kind::string: return quote_string(expr.text);
    case AlloyExpr::Kind::reference: return join(expr.path, ".");
    case AlloyExpr::Kind::array: {
      if (expr.items.empty()) return "[]";
      bool all_plain = true;
      std::vector<std::string> items;
      for (const AlloyExpr& item : expr.items) {
        all_plain = all_plain && is_plain(item);
        // Items are written at depth + 1 whichever layout write_list picks. This holds for the
        // one-line form because plain items read the same at any depth.
        items.push_back(write_expr(item, depth + 1));
      }
      return write_list(items, all_plain, "[", "]", depth);
    }
    case AlloyExpr::Kind::object: {
      if (expr.fields.empty()) return "{}";
      bool all_plain = true;
      std::vector<std::string> items;
      for (const alloy_syntax::AlloyField& field : expr.fields) {
        all_plain = all_plain && is_plain(field.value);
        items.push_back(write_key(field.key) + " = " + write_expr(field.value, depth + 1));
      }
      return write_list(items, all_plain, "{", "}", depth);
    }
  }
  // Fallback for a kind that none of the cases above matches.
  return "null";
}

std::string write_statements(const std::vector<AlloyStatement>& statements, std::size_t depth) {
  const std::string indent(depth, '\t');
  std::string out;
  // Records whether the previous statement was a block, so that an attribute right after a block
  // is preceded by a blank line.
  bool after_block = false;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (const auto* a = std::get_if<AlloyAttribute>(&statements[i].node)) {
      if (after_block) out += '\n';
      out += indent + a->name + " = " + write_expr(a->value, depth) + "\n";
      after_block = false;
      continue;
    }
    const auto& block = std::get<AlloyBlock>(statements[i].node);
    // Every block except the first statement gets a blank line before it. Its comments come after
    // that blank line, so they stay with the block when read back.
    if (i > 0) out += '\n';
    for (const std::string& comment : block.comments)
      out += indent + (comment.empty() ? "//" : "// " + comment) + "\n";
    out += indent + join(block.name, ".");
    if (block.label) out += " " + quote_string(*block.label);
    if (block.body.empty()) {
      out += " { }\n";
    } else {
      out += " {\n" + write_statements(block.body, depth + 1) + indent + "}\n";
    }
    after_block = true;
  }
  return out;
}

}  // namespace ov::alloy
