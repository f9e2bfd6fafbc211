// The adapter of toml++: the only file that sees the library.

#include "ov/spec/toml_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>
#include <optional>
#include <string>
#include <vector>

#include "ov/core/utf8.hpp"
#include "ov/spec/toml_lexer.hpp"

namespace ov::toml {

namespace {

using json = nlohmann::json;

// The deepest key path or bracket nesting handed to the library: past the spec depth limit (so a
// document refused here is refused by the limits anyway), far below what exhausts its recursion.
constexpr std::size_t max_lexical_depth = 64;

// Converts the library's tree into JSON under the limits, in the walk's order.
class Converter {
 public:
  Converter(std::string_view text, const ReadOptions& options) : text_(text), options_(options) {}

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
        const std::int64_t n = node.as_integer()->get();
        if (n >= 0) return json(static_cast<std::uint64_t>(n));
        return json(n);
      }
      case ::toml::node_type::floating_point: {
        const double d = node.as_floating_point()->get();
        if (std::isfinite(d)) return json(d);
        if (!options_.non_finite_message)
          return std::unexpected(std::string("nan and inf are not allowed"));
        const auto& begin = node.source().begin;
        if (begin.line > 0) {
          fault_offset_ = offset_of(text_, begin.line, std::max<std::uint32_t>(begin.column, 1));
          fault_line_ = begin.line;
        }
        return std::unexpected(options_.non_finite_message(source_text(node)));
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
          if (options_.on_date_time) path_.push_back(std::to_string(i));
          auto element = convert(array[i], depth + 1);
          if (!element) return element;
          if (options_.on_date_time) path_.pop_back();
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
          if (options_.on_date_time) path_.emplace_back(key.str());
          auto member = convert(value, depth + 1);
          if (!member) return member;
          if (options_.on_date_time) path_.pop_back();
          members.emplace_hint(members.end(), key.str(), std::move(*member));
        }
        return out;
      }
      case ::toml::node_type::none: break;
    }
    return json();
  }

  // Where the failure the last conversion gave lies, when it has a place.
  std::optional<std::size_t> fault_offset() const { return fault_offset_; }
  std::optional<std::uint32_t> fault_line() const { return fault_line_; }

 private:
  // The text of a value as the file writes it (the library's own date forms are normalised).
  std::string source_text(const ::toml::node& node) const {
    const auto& region = node.source();
    const std::size_t begin = offset_of(text_, region.begin.line, region.begin.column);
    const std::size_t end = offset_of(text_, region.end.line, region.end.column);
    if (end <= begin) return std::string(text_.substr(begin, 0));
    return std::string(text_.substr(begin, end - begin));
  }

  std::string_view text_;
  const ReadOptions& options_;
  std::size_t keys_ = 0;
  std::vector<std::string> path_;
  std::optional<std::size_t> fault_offset_;
  std::optional<std::uint32_t> fault_line_;
};

// toml++ 3.3 reaches an unreachable branch when it tests a character from U+00A1 on for white
// space after the line-ending backslash of a multi-line basic string (its table of such
// characters is wrong): undefined behaviour on valid TOML. The text handed to it has that first
// character written as its \u or \U escape instead, which reads as the same string; lines stay
// where they are. Nothing when there is no such character.
std::optional<std::string> escape_after_line_ending_backslash(std::string_view text) {
  // Most texts are ASCII: they need no second lexical pass.
  const auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (std::none_of(text.begin(), text.end(), non_ascii)) return std::nullopt;
  std::string out;
  std::size_t copied = 0;
  Lexer lexer(text);
  for (auto token = lexer.next(); token && token->kind != TokenKind::end; token = lexer.next()) {
    if (token->kind != TokenKind::string || token->form != StringForm::multiline_basic) continue;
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
      out.append(text.substr(copied, j - copied));
      out += decoded.code_point > 0xFFFF
                 ? fmt::format("\\U{:08X}", static_cast<std::uint32_t>(decoded.code_point))
                 : fmt::format("\\u{:04X}", static_cast<std::uint32_t>(decoded.code_point));
      copied = j + decoded.length;
      i = copied - 1;
    }
  }
  if (copied == 0) return std::nullopt;
  out.append(text.substr(copied));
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
  for (std::uint32_t c = 1; c < column && pos < text.size() && text[pos] != '\n'; ++c)
    pos += utf8::decode_at(text, pos).length;
  return pos;
}

std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options) {
  if (auto refused = check_nesting(text, max_lexical_depth)) {
    // Too deep is a limit, told without a place; anything else the lexer stops at is syntax.
    if (refused->too_deep) {
      const std::size_t depth = options.limits ? options.limits->depth : max_lexical_depth;
      return std::unexpected(
          ReadError{fmt::format("nesting deeper than {}", depth), std::nullopt, std::nullopt});
    }
    return std::unexpected(ReadError{std::move(refused->message), refused->offset, refused->line});
  }
  const std::optional<std::string> escaped = escape_after_line_ending_backslash(text);
  const std::string_view parsed = escaped ? std::string_view(*escaped) : text;
  ::toml::table root;
  try {
    root = ::toml::parse(parsed);
  } catch (const ::toml::parse_error& error) {
    ReadError failure{std::string(error.description()), std::nullopt, std::nullopt};
    const auto& begin = error.source().begin;
    if (begin.line > 0) {
      failure.offset = offset_of(text, begin.line, std::max<std::uint32_t>(begin.column, 1));
      failure.line = begin.line;
    }
    return std::unexpected(std::move(failure));
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt});
  }
  Converter converter(parsed, options);
  auto value = converter.convert(root, 0);
  if (!value)
    return std::unexpected(
        ReadError{std::move(value.error()), converter.fault_offset(), converter.fault_line()});
  return std::move(*value);
}

}  // namespace ov::toml

namespace ov::parse {

std::expected<nlohmann::json, toml::ReadError> parse_document(std::string_view text) {
  if (text.size() > max_file_bytes)
    return std::unexpected(toml::ReadError{
        fmt::format("file is {} bytes, the limit is {}", text.size(), max_file_bytes), std::nullopt,
        std::nullopt});
  static const toml::ReadOptions spec_options{toml::Limits{}, nullptr, nullptr};
  return toml::read(text, spec_options);
}

}  // namespace ov::parse
