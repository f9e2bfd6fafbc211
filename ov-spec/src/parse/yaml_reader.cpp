// The YAML reader: the first document's nodes (yaml_document.hpp) as a JSON value. libyaml gives
// scalars untyped and merge keys unapplied, so both are done here, under the value budget.

#include "ov/spec/yaml_reader.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ov/core/quote.hpp"
#include "ov/spec/text_place.hpp"
#include "parse/yaml_document.hpp"
#include "parse/yaml_scalars.hpp"

namespace ov::yaml {

namespace {

using json = nlohmann::json;

// The tags of the YAML types ("!!int" is this prefix and "int").
constexpr std::string_view kYamlTypes = "tag:yaml.org,2002:";

// Why the document has no JSON value, and the node it stops at.
struct Failure {
  std::string message;
  const Node* node;
  std::optional<parse::NumberFault> number;
};

class Converter {
 public:
  // `source` is the text the document was read from: the user's `text` less its byte-order mark.
  Converter(const ReadOptions& options, std::string_view text, std::string_view source,
            std::size_t budget)
      : options_(options), text_(text), source_(source), budget_(budget) {}

  std::expected<json, Failure> convert(const Node& node, std::size_t depth) {
    if (!spend(1)) return too_many(node);
    switch (node.kind) {
      case Node::Kind::scalar: return scalar(node);
      case Node::Kind::sequence: {
        if (depth >= options_.max_depth) return too_deep(node);
        if (!fits_tag(node)) return misfit(node, "a sequence");
        json out = json::array();
        for (const Node* element : node.items) {
          if (tracking()) path_.push_back({{}, out.size()});
          auto value = convert(*element, depth + 1);
          if (!value) return value;
          if (tracking()) path_.pop_back();
          out.push_back(std::move(*value));
        }
        return out;
      }
      case Node::Kind::mapping: {
        if (depth >= options_.max_depth) return too_deep(node);
        if (!fits_tag(node)) return misfit(node, "a mapping");
        return mapping(node, depth);
      }
    }
    return json();
  }

  // The byte of the user's text where a node starts.
  std::size_t text_offset(const Node& node) const {
    return byte_of_character(source_, node.start) + (text_.size() - source_.size());
  }

 private:
  // Counts `values` against the budget; false once it is spent. A scalar's text counts one value
  // per 16 bytes besides its own, about what it takes in memory, so that aliases of a long text
  // are bounded as aliases of many values are.
  bool spend(std::size_t values) {
    if (values > budget_ - used_) {
      used_ = budget_;
      return false;
    }
    used_ += values;
    return true;
  }

  static std::unexpected<Failure> at(const Node& node, std::string message) {
    return std::unexpected(Failure{std::move(message), &node, std::nullopt});
  }

  static std::unexpected<Failure> too_many(const Node& node) {
    return at(node, "too many values once aliases are expanded");
  }

  std::unexpected<Failure> too_deep(const Node& node) const {
    return at(node, nesting_message(options_.max_depth));
  }

  // The path of the value being converted is kept only for exact_numbers, which reads it.
  bool tracking() const { return static_cast<bool>(options_.exact_numbers); }

  // A collection's tag, when it is one of the YAML types', names a collection of its kind.
  static bool fits_tag(const Node& node) {
    const std::string_view tag = node.tag;
    if (!tag.starts_with(kYamlTypes)) return true;
    const std::string_view type = tag.substr(kYamlTypes.size());
    if (node.kind == Node::Kind::mapping) return type == "map" || type == "set";
    return type == "seq" || type == "omap" || type == "pairs";
  }

  // A value its tag does not fit, or whose tag the reader does not read: refused, never read as
  // something else.
  static std::unexpected<Failure> misfit(const Node& node, std::string_view what) {
    return at(node, fmt::format("{} cannot be read as !!{}", what,
                                std::string_view(node.tag).substr(kYamlTypes.size())));
  }

  // A plain scalar without a tag is typed by the schema; a quoted or block one, and one under the
  // non-specific tag "!" or an application's own tag, is its text. A YAML type's tag types it.
  std::expected<json, Failure> scalar(const Node& node) {
    const std::string_view tag = node.tag;
    if (!spend(node.text.size() / 16)) return too_many(node);
    Resolved resolved;
    if (node.plain) {
      resolved = resolve_plain(node.text, options_.schema);
    } else if (tag.starts_with(kYamlTypes)) {
      auto typed = resolve_tagged(tag.substr(kYamlTypes.size()), node.text, options_.schema);
      if (!typed) return misfit(node, ov::quoted(node.text));
      resolved = std::move(*typed);
    } else {
      return json(node.text);
    }
    if (resolved.inexact && tracking() && options_.exact_numbers(path_)) {
      return std::unexpected(
          Failure{fmt::format("{}: no JSON value holds this number", node.text), &node,
                  parse::NumberFault{*resolved.inexact, node.text, path_, text_offset(node)}});
    }
    return std::move(resolved.value);
  }

  static bool is_merge_key(const Node& key) {
    return key.kind == Node::Kind::scalar && key.plain && key.text == "<<";
  }

  // A mapping key's text: a scalar's, "" for a plain null.
  std::expected<std::string, Failure> key_of(const Node& key) {
    if (key.kind != Node::Kind::scalar) return at(key, "a mapping key is not a scalar");
    if (!spend(1 + key.text.size() / 16)) return too_many(key);
    if (key.plain && resolve_plain(key.text, options_.schema).value.is_null()) return "";
    return key.text;
  }

  std::expected<json, Failure> mapping(const Node& node, std::size_t depth) {
    json out = json::object();
    std::vector<const Node*> merges;
    for (std::size_t i = 0; i + 1 < node.items.size(); i += 2) {
      const Node& key = *node.items[i];
      const Node& value = *node.items[i + 1];
      if (is_merge_key(key)) {
        if (value.kind == Node::Kind::sequence) {
          merges.insert(merges.end(), value.items.begin(), value.items.end());
        } else {
          merges.push_back(&value);
        }
        continue;
      }
      auto name = key_of(key);
      if (!name) return std::unexpected(std::move(name.error()));
      if (tracking()) path_.push_back({*name, std::nullopt});
      auto converted = convert(value, depth + 1);
      if (!converted) return converted;
      if (tracking()) path_.pop_back();
      out[*name] = std::move(*converted);  // a later duplicate key wins
    }
    for (const Node* source : merges) {
      if (source->kind != Node::Kind::mapping)
        return at(*source, "a merge key takes a mapping or a list of mappings");
      auto merged = convert(*source, depth + 1);
      if (!merged) return merged;
      for (auto& [k, v] : merged->items())
        if (!out.contains(k)) out[k] = std::move(v);
    }
    return out;
  }

  const ReadOptions& options_;
  std::string_view text_;
  std::string_view source_;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::vector<ov::json::PathStep> path_;
};

// "line {}, column {}: {}" at a byte of the user's text.
ReadError placed(std::string_view text, std::size_t offset, std::string_view message) {
  const utf8::LineColumn place = parse::place_of(text, offset);
  return ReadError{fmt::format("line {}, column {}: {}", place.line, place.column, message),
                   static_cast<std::uint32_t>(place.line), std::nullopt};
}

// The parser's fault, with what it was reading and where that began when it says.
ReadError syntax_error(std::string_view text, std::string_view source, const SyntaxFault& fault) {
  const std::size_t mark = text.size() - source.size();
  std::string message = fault.message;
  if (!fault.context.empty()) {
    const utf8::LineColumn began =
        parse::place_of(text, mark + byte_of_character(source, fault.context_at));
    message += fmt::format(" ({} at line {}, column {})", fault.context, began.line, began.column);
  }
  return placed(text, mark + byte_of_character(source, fault.at), message);
}

}  // namespace

bool everywhere(std::span<const ov::json::PathStep>) { return true; }

std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options) {
  // The parser is given the text without its byte-order mark, and its places are moved past it.
  const std::string_view source = text.substr(parse::byte_order_mark(text));
  auto document = read_first_document(source, options.max_depth);
  if (!document) return std::unexpected(syntax_error(text, source, document.error()));
  if (!document->root) return json();
  Converter converter(options, text, source, text.size() * options.nodes_per_byte + 4096);
  try {
    auto value = converter.convert(*document->root, 0);
    if (value) return std::move(*value);
    Failure& failure = value.error();
    ReadError error = placed(text, converter.text_offset(*failure.node), failure.message);
    error.number = std::move(failure.number);
    return std::unexpected(std::move(error));
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt});
  }
}

}  // namespace ov::yaml
