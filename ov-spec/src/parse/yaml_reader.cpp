// The adapter of yaml-cpp: the only file that sees the library. yaml-cpp 0.7 leaves scalars
// untyped and merge keys unapplied, so both are done here, and mends the texts it reads otherwise
// than written (yaml_scalar_text.hpp).

#include "ov/spec/yaml_reader.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/text_place.hpp"
#include "parse/yaml_scalar_text.hpp"
#include "parse/yaml_scalars.hpp"

namespace ov::yaml {

namespace {

using json = nlohmann::json;

// The tags of the YAML types ("!!int" is this prefix and "int").
constexpr std::string_view kYamlTypes = "tag:yaml.org,2002:";

struct Failure {
  std::string message;
  std::optional<std::uint32_t> line;
  std::optional<parse::NumberFault> number;
  std::optional<std::size_t> offset;  // where it is told to be, with its column, in the user's text
};

class Converter {
 public:
  // `source` is the text yaml-cpp read: the user's `text` less its byte-order mark.
  Converter(const ReadOptions& options, std::string_view text, std::string_view source,
            std::size_t budget)
      : options_(options),
        text_(text),
        source_(source),
        valid_utf8_(utf8::is_valid(source)),
        budget_(budget) {}

  std::expected<json, Failure> convert(const YAML::Node& node, std::size_t depth) {
    if (!spend(1)) return too_many(node);
    switch (node.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null: return json();
      case YAML::NodeType::Scalar: return scalar(node);
      case YAML::NodeType::Sequence: {
        if (depth >= options_.max_depth) return too_deep(node);
        if (!fits_tag(node)) return misfit(node, "a sequence");
        json out = json::array();
        for (const YAML::Node& element : node) {
          if (tracking()) path_.push_back({{}, out.size()});
          auto value = convert(element, depth + 1);
          if (!value) return value;
          if (tracking()) path_.pop_back();
          out.push_back(std::move(*value));
        }
        return out;
      }
      case YAML::NodeType::Map: {
        if (depth >= options_.max_depth) return too_deep(node);
        if (!fits_tag(node)) return misfit(node, "a mapping");
        return mapping(node, depth);
      }
    }
    return json();
  }

 private:
  static std::optional<std::uint32_t> line_of(const YAML::Node& node) {
    const YAML::Mark mark = node.Mark();
    if (mark.line < 0) return std::nullopt;
    return static_cast<std::uint32_t>(mark.line + 1);
  }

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

  // A failure told at the node's line.
  static std::unexpected<Failure> at_line(const YAML::Node& node, std::string message) {
    return std::unexpected(Failure{std::move(message), line_of(node), std::nullopt, std::nullopt});
  }

  static std::unexpected<Failure> too_many(const YAML::Node& node) {
    return at_line(node, "too many values once aliases are expanded");
  }

  std::unexpected<Failure> too_deep(const YAML::Node& node) const {
    return at_line(node, fmt::format("nesting deeper than {}", options_.max_depth));
  }

  // Where a node starts (at its tag or anchor when it has one), in `source_`.
  static std::size_t start_of(const YAML::Node& node) {
    return static_cast<std::size_t>(std::max(node.Mark().pos, 0));
  }

  // The path of the value being converted is kept only for exact_numbers, which reads it.
  bool tracking() const { return static_cast<bool>(options_.exact_numbers); }

  // A scalar's text as the input writes it.
  std::string text_of(const YAML::Node& node) const {
    std::string text = node.Scalar();
    if (node.Tag() == "?") return text;  // plain: neither escapes nor block lines
    if (valid_utf8_) mend_escapes(text);
    mend_folded_tail(text, source_, start_of(node));
    return text;
  }

  // A collection's tag, when it is one of the YAML types', names a collection of its kind.
  static bool fits_tag(const YAML::Node& node) {
    const std::string_view tag = node.Tag();
    if (!tag.starts_with(kYamlTypes)) return true;
    const std::string_view type = tag.substr(kYamlTypes.size());
    if (node.IsMap()) return type == "map" || type == "set";
    return type == "seq" || type == "omap" || type == "pairs";
  }

  // A value its tag does not fit, or whose tag the reader does not read: refused, never read as
  // something else.
  std::unexpected<Failure> misfit(const YAML::Node& node, std::string_view what) const {
    const std::string_view tag = node.Tag();
    return std::unexpected(
        Failure{fmt::format("{} cannot be read as !!{}", what, tag.substr(kYamlTypes.size())),
                line_of(node), std::nullopt, text_offset(node)});
  }

  // The byte of the user's text where a node starts.
  std::size_t text_offset(const YAML::Node& node) const {
    return start_of(node) + (text_.size() - source_.size());
  }

  // "?" marks a plain scalar, typed by the schema; "!" a quoted one or one with the non-specific
  // tag, and an application's own tag: their text. A YAML type's tag types the scalar.
  std::expected<json, Failure> scalar(const YAML::Node& node) {
    const std::string_view tag = node.Tag();
    const std::string text = text_of(node);
    if (!spend(text.size() / 16)) return too_many(node);
    Resolved resolved;
    if (tag == "?") {
      resolved = resolve_plain(text, options_.schema);
    } else if (tag.starts_with(kYamlTypes)) {
      auto typed = resolve_tagged(tag.substr(kYamlTypes.size()), text, options_.schema);
      if (!typed) return misfit(node, ov::quoted(text));
      resolved = std::move(*typed);
    } else {
      return json(text);
    }
    if (resolved.inexact && tracking() && options_.exact_numbers(path_)) {
      return std::unexpected(Failure{
          fmt::format("{}: no JSON value holds this number", text), line_of(node),
          parse::NumberFault{*resolved.inexact, text, path_, text_offset(node)}, std::nullopt});
    }
    return std::move(resolved.value);
  }

  static bool is_merge_key(const YAML::Node& key) {
    return key.IsScalar() && key.Tag() == "?" && key.Scalar() == "<<";
  }

  std::expected<json, Failure> mapping(const YAML::Node& node, std::size_t depth) {
    json out = json::object();
    std::vector<YAML::Node> merges;
    for (auto it = node.begin(); it != node.end(); ++it) {
      const YAML::Node key = it->first;
      const YAML::Node value = it->second;
      if (is_merge_key(key)) {
        if (value.IsSequence()) {
          for (const YAML::Node& m : value) merges.push_back(m);
        } else {
          merges.push_back(value);
        }
        continue;
      }
      std::string name;
      if (key.IsScalar()) {
        name = text_of(key);
        if (!spend(1 + name.size() / 16)) return too_many(key);
      } else if (key.IsNull()) {
        name = "";
      } else {
        return at_line(key, "a mapping key is not a scalar");
      }
      if (tracking()) path_.push_back({name, std::nullopt});
      auto converted = convert(value, depth + 1);
      if (!converted) return converted;
      if (tracking()) path_.pop_back();
      out[name] = std::move(*converted);  // a later duplicate key wins
    }
    for (const YAML::Node& source : merges) {
      if (!source.IsMap())
        return at_line(source, "a merge key takes a mapping or a list of mappings");
      auto merged = convert(source, depth + 1);
      if (!merged) return merged;
      for (auto& [k, v] : merged->items())
        if (!out.contains(k)) out[k] = std::move(v);
    }
    return out;
  }

  const ReadOptions& options_;
  std::string_view text_;
  std::string_view source_;
  bool valid_utf8_;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::vector<ov::json::PathStep> path_;
};

}  // namespace

bool everywhere(std::span<const ov::json::PathStep>) { return true; }

std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options) {
  // yaml-cpp skips a byte-order mark but counts no byte of it: it is given the text without one,
  // and its places are moved past the mark.
  const std::string_view source = text.substr(parse::byte_order_mark(text));
  YAML::Node root;
  try {
    root = YAML::Load(std::string(source));
  } catch (const YAML::Exception& error) {
    ReadError failure{error.msg, std::nullopt, std::nullopt};
    if (error.mark.line >= 0) {
      failure.line = static_cast<std::uint32_t>(error.mark.line + 1);
      failure.message = fmt::format("line {}, column {}: {}", error.mark.line + 1,
                                    error.mark.column + 1, error.msg);
    }
    return std::unexpected(std::move(failure));
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt});
  }
  Converter converter(options, text, source, text.size() * options.nodes_per_byte + 4096);
  try {
    auto value = converter.convert(root, 0);
    if (!value) {
      ReadError failure{value.error().message, value.error().line, std::move(value.error().number)};
      if (value.error().offset) {
        const utf8::LineColumn at = parse::place_of(text, *value.error().offset);
        failure.line = static_cast<std::uint32_t>(at.line);
        failure.message =
            fmt::format("line {}, column {}: {}", at.line, at.column, failure.message);
      } else if (failure.line) {
        failure.message = fmt::format("line {}: {}", *failure.line, failure.message);
      }
      return std::unexpected(std::move(failure));
    }
    return std::move(*value);
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt});
  }
}

}  // namespace ov::yaml
