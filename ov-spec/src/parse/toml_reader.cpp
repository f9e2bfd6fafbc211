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

// The text handed to the library when it is not the user's: the edits that made it, so that a
// place the library gives maps back to the user's text.
struct Rewritten {
  struct Edit {
    std::size_t at = 0;      // in the user's text
    std::size_t length = 0;  // of the user's bytes replaced
    std::size_t new_at = 0;  // in the rewritten text
    std::size_t new_length = 0;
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
};

// The byte `column` characters into the line that starts at `line_start`, or the line's end.
std::size_t offset_of_column(std::string_view text, std::size_t line_start, std::uint32_t column) {
  std::size_t pos = line_start;
  for (std::uint32_t c = 1; c < column && pos < text.size() && text[pos] != '\n'; ++c)
    pos += utf8::decode_at(text, pos).length;
  return pos;
}

// The bytes of the user's text at the places the library gives (a line and column of the text it
// read, which is the rewritten one when there is one). Lines are indexed once, so a document
// with many such places is not scanned from its start for each.
class Places {
 public:
  Places(std::string_view text, const Rewritten* rewritten)
      : text_(text), rewritten_(rewritten), read_(rewritten ? rewritten->text : text) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < read_.size(); ++i)
      if (read_[i] == '\n') line_starts_.push_back(i + 1);
  }

  std::size_t user_offset(const ::toml::source_position& place) const {
    const std::uint32_t column = std::max<std::uint32_t>(place.column, 1);
    std::size_t pos = read_.size();
    if (place.line >= 1 && place.line <= line_starts_.size())
      pos = offset_of_column(read_, line_starts_[place.line - 1], column);
    return rewritten_ ? rewritten_->user_offset(pos) : pos;
  }

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  const Rewritten* rewritten_;
  std::string_view read_;
  std::vector<std::size_t> line_starts_;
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
        const std::int64_t n = node.as_integer()->get();
        if (n >= 0) return json(static_cast<std::uint64_t>(n));
        return json(n);
      }
      case ::toml::node_type::floating_point: {
        const double d = node.as_floating_point()->get();
        if (std::isfinite(d)) return json(d);
        const std::string message = "nan and inf are not allowed";
        if (!options_.exact_numbers) return std::unexpected(message);
        fault_offset_ = places_.user_offset(node.source().begin);
        fault_number_ = parse::NumberFault{parse::NumberFault::Why::non_finite, source_text(node),
                                           path_, *fault_offset_};
        return std::unexpected(message);
      }
      case ::toml::node_type::boolean: return json(node.as_boolean()->get());
      case ::toml::node_type::date:
      case ::toml::node_type::time:
      case ::toml::node_type::date_time: {
        const std::string written = source_text(node);
        if (!options_.on_date_time)
          return std::unexpected(
              fmt::format("datetime {} is not supported; quote it as a string", written));
        options_.on_date_time(path_texts(), written);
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
  // The path of the value being converted is kept only for the options that tell it.
  bool tracking() const { return options_.on_date_time || options_.exact_numbers; }

  // The path as the date-time hook is told it: keys, and array positions as decimal text.
  std::vector<std::string> path_texts() const {
    std::vector<std::string> texts;
    for (const ov::json::PathStep& step : path_)
      texts.push_back(step.position ? std::to_string(*step.position) : step.key);
    return texts;
  }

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

// toml++ 3.3 reaches an unreachable branch when it tests a character from U+00A1 on for white
// space after the line-ending backslash of a multi-line basic string (its table of such
// characters is wrong): undefined behaviour on valid TOML. The text handed to it has that first
// character written as its \u or \U escape instead, which reads as the same string; lines stay
// where they are. Nothing when there is no such character.
std::optional<Rewritten> escape_after_line_ending_backslash(std::string_view text) {
  // Most texts are ASCII: they need no second lexical pass.
  const auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (std::none_of(text.begin(), text.end(), non_ascii)) return std::nullopt;
  Rewritten out;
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
      out.text.append(text.substr(copied, j - copied));
      const std::size_t new_at = out.text.size();
      const std::string escape =
          decoded.code_point > 0xFFFF
              ? fmt::format("\\U{:08X}", static_cast<std::uint32_t>(decoded.code_point))
              : fmt::format("\\u{:04X}", static_cast<std::uint32_t>(decoded.code_point));
      out.text += escape;
      out.edits.push_back({j, decoded.length, new_at, escape.size()});
      copied = j + decoded.length;
      i = copied - 1;
    }
  }
  if (copied == 0) return std::nullopt;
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
  const std::optional<Rewritten> escaped = escape_after_line_ending_backslash(text);
  // The line of a byte of the user's text, as the spec reader counts it.
  const auto line_at = [&](std::size_t offset) {
    return static_cast<std::uint32_t>(1 + std::count(text.begin(), text.begin() + offset, '\n'));
  };
  const Places places(text, escaped ? &*escaped : nullptr);
  ::toml::table root;
  try {
    root = ::toml::parse(escaped ? std::string_view(escaped->text) : text);
  } catch (const ::toml::parse_error& error) {
    ReadError failure{std::string(error.description()), std::nullopt, std::nullopt, std::nullopt};
    const auto& begin = error.source().begin;
    if (begin.line > 0) {
      failure.offset = places.user_offset(begin);
      failure.line = line_at(*failure.offset);
    }
    return std::unexpected(std::move(failure));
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
