// The YAML reader: the first document's nodes (yaml_document.hpp) as a JSON value. libyaml gives
// scalars untyped and merge keys unapplied, so both are done here, under the alias budget.

#include "ov/spec/yaml_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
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

// Why the document has no JSON value, the node it stops at, and the alias that brought that node
// in (the outermost one, where the value stands in the document), if one did.
struct Failure {
  std::string message;
  const Node* node;
  std::optional<parse::NumberFault> number;
  const Node* alias = nullptr;
};

// Frees a value without the memory nlohmann::json's destructor takes to free a tree (a stack of
// its values), which a value built until memory ran out cannot get: every container is emptied
// from its last value before it is freed. The reader's nesting bound keeps the recursion short.
void discard(json& value) noexcept {
  if (value.is_array()) {
    auto& array = value.get_ref<json::array_t&>();
    while (!array.empty()) {
      discard(array.back());
      array.pop_back();
    }
  } else if (value.is_object()) {
    auto& object = value.get_ref<json::object_t&>();
    for (auto& [key, member] : object) discard(member);
    object.clear();
  }
  value = nullptr;
}

class Converter {
 public:
  // `source` is the text the document was read from: the user's `text` less its byte-order mark.
  // Aliases may expand to `budget` bytes (Node::expanded_bytes) in all.
  Converter(const ReadOptions& options, std::string_view text, std::string_view source,
            std::size_t budget)
      : options_(options), text_(text), source_(source), budget_(budget) {}

  // Builds the value of `node` in `into`, a null: every value is made in its place in the one
  // tree, so that nothing but that tree holds what a read has built.
  std::expected<void, Failure> convert(const Node& node, std::size_t depth, json& into) {
    switch (node.kind) {
      case Node::Kind::scalar: return scalar(node, into);
      case Node::Kind::alias:
        return expand(node, [&] { return convert(*node.target, depth, into); });
      case Node::Kind::sequence: {
        if (depth >= options_.max_depth) return too_deep(node);
        if (!fits_tag(node)) return misfit(node, "a sequence");
        into = json::array();
        auto& out = into.get_ref<json::array_t&>();
        out.reserve(node.items.size());
        for (const Node* element : node.items) {
          if (tracking()) path_.push_back({{}, out.size()});
          out.emplace_back();
          if (auto made = convert(*element, depth + 1, out.back()); !made) return made;
          if (tracking()) path_.pop_back();
        }
        return {};
      }
      case Node::Kind::mapping: {
        if (depth >= options_.max_depth) return too_deep(node);
        if (!fits_tag(node)) return misfit(node, "a mapping");
        into = json::object();
        if (options_.keys == Keys::unique) return unique_keys(node, depth, into);
        return keys_in_order(node, depth, into);
      }
    }
    return {};
  }

  // The byte of the user's text where a node starts.
  std::size_t text_offset(const Node& node) const {
    return byte_of_character(source_, node.start) + (text_.size() - source_.size());
  }

 private:
  // One mapping a merge key names, and the alias of the list that brought it in, if one did.
  struct MergeSource {
    const Node* node;
    const Node* list;
  };

  // Counts what the alias expands to against the budget where it stands in the document (the
  // aliases inside the node it names are counted with it), before anything is made, so that
  // memory stays within the budget.
  std::expected<void, Failure> charge(const Node& alias) {
    if (copying_ > 0) return {};
    if (alias.expanded_bytes > budget_ - spent_)
      return at(alias, fmt::format("aliases expand to more than {} bytes", budget_));
    spent_ += alias.expanded_bytes;
    return {};
  }

  // `make` run for what the alias brings in; a failure in it is placed at the alias.
  template <class Make>
  auto inside(const Node& alias, Make make) -> decltype(make()) {
    ++copying_;
    auto made = make();
    --copying_;
    if (!made) made.error().alias = &alias;
    return made;
  }

  template <class Make>
  auto expand(const Node& alias, Make make) -> decltype(make()) {
    if (auto charged = charge(alias); !charged) return std::unexpected(std::move(charged.error()));
    return inside(alias, make);
  }

  static std::unexpected<Failure> at(const Node& node, std::string message) {
    return std::unexpected(Failure{std::move(message), &node, std::nullopt});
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
    return at(node, fmt::format(
                        "{} cannot be read as !!{}", what,
                        parse::literal_head(std::string_view(node.tag).substr(kYamlTypes.size()))));
  }

  // A text as a message shows it: quoted, a long one cut to its head.
  static std::string shown(std::string_view text) { return ov::quoted(parse::literal_head(text)); }

  // The value a scalar's tag or the schema gives it, nothing for a text that stays as written.
  std::expected<std::optional<Resolved>, Failure> typed(const Node& node) const {
    const std::string_view tag = node.tag;
    if (node.plain) return resolve_plain(node.text, options_.schema);
    if (!tag.starts_with(kYamlTypes)) return std::nullopt;
    auto resolved = resolve_tagged(tag.substr(kYamlTypes.size()), node.text, options_.schema);
    if (!resolved) return misfit(node, shown(node.text));
    return std::move(*resolved);
  }

  // A plain scalar without a tag is typed by the schema; a quoted or block one, and one under the
  // non-specific tag "!" or an application's own tag, is its text. A YAML type's tag types it.
  std::expected<void, Failure> scalar(const Node& node, json& into) {
    auto resolved = typed(node);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (!*resolved) {
      into = node.text;
      return {};
    }
    if ((*resolved)->inexact && tracking() && options_.exact_numbers(path_)) {
      return std::unexpected(Failure{
          fmt::format("{}: no JSON value holds this number", parse::literal_head(node.text)), &node,
          parse::NumberFault{*(*resolved)->inexact, node.text, path_, text_offset(node),
                             parse::LineBreaks::yaml}});
    }
    into = std::move((*resolved)->value);
    return {};
  }

  // The node an alias names (never an alias itself), or the node.
  static const Node& named(const Node& node) {
    return node.kind == Node::Kind::alias ? *node.target : node;
  }

  // The merge key, however it is written: plain "<<", or a scalar under the tag !!merge.
  static bool is_merge_key(const Node& written) {
    const Node& key = named(written);
    if (key.kind != Node::Kind::scalar) return false;
    if (key.tag.starts_with(kYamlTypes))
      return std::string_view(key.tag).substr(kYamlTypes.size()) == "merge";
    return key.plain && key.text == "<<";
  }

  // A mapping key: a scalar's text as written, after the same tag rules as a value. A key whose
  // value is null has no text that stands for it alone, and is refused.
  std::expected<std::string, Failure> key_of(const Node& key) {
    if (key.kind == Node::Kind::alias) return expand(key, [&] { return key_of(*key.target); });
    if (key.kind != Node::Kind::scalar) return at(key, "a mapping key is not a scalar");
    auto resolved = typed(key);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (*resolved && (*resolved)->value.is_null())
      return at(key, fmt::format("the mapping key {} is null; quote it to make it a text",
                                 shown(key.text)));
    return key.text;
  }

  // The mappings a merge key's value names, in the order written, each checked to be a mapping;
  // an aliased list is charged once, for all its mappings.
  std::expected<std::vector<MergeSource>, Failure> merge_sources(const Node& value) {
    std::vector<MergeSource> out;
    if (value.kind == Node::Kind::alias && value.target->kind == Node::Kind::sequence) {
      if (auto charged = charge(value); !charged) return std::unexpected(charged.error());
      for (const Node* item : value.target->items) out.push_back({item, &value});
    } else if (value.kind == Node::Kind::sequence) {
      for (const Node* item : value.items) out.push_back({item, nullptr});
    } else {
      out.push_back({&value, nullptr});
    }
    for (const MergeSource& source : out) {
      if (named(*source.node).kind == Node::Kind::mapping) continue;
      auto refused = at(*source.node, "a merge key takes a mapping or a list of mappings");
      if (source.list) refused.error().alias = source.list;
      return refused;
    }
    return out;
  }

  // The value of `value` put under `key`, replacing what stood there: the old value is freed
  // first, without taking memory.
  std::expected<void, Failure> put(json::object_t& out, std::string key, const Node& value,
                                   std::size_t depth) {
    json& slot = out[std::move(key)];
    discard(slot);
    return convert(value, depth, slot);
  }

  // `make` for one merged mapping: an aliased one is expanded (charged) where it is merged, one
  // of an aliased list is brought in by the list's alias. A mapping merged at `depth` is nested
  // one deeper, as it is written.
  template <class Make>
  std::expected<void, Failure> merged(const MergeSource& source, std::size_t depth, Make make) {
    const auto build = [&]() -> std::expected<void, Failure> {
      const Node& mapping = named(*source.node);
      if (depth + 1 >= options_.max_depth) return too_deep(mapping);
      if (!fits_tag(mapping)) return misfit(mapping, "a mapping");
      return make(mapping);
    };
    const auto checked = [&]() -> std::expected<void, Failure> {
      if (source.node->kind == Node::Kind::alias) return expand(*source.node, build);
      return build();
    };
    return source.list ? inside(*source.list, checked) : checked();
  }

  // Keys in order (go-yaml v2, Psych): each key and each merge key applied where it stands.
  std::expected<void, Failure> keys_in_order(const Node& node, std::size_t depth, json& into) {
    return apply_in_order(node, depth, into.get_ref<json::object_t&>());
  }

  // The entries of `node` put into `out` in order, a later one replacing an earlier one; the
  // mappings of a merge key put in from the last to the first, so that the first wins among them.
  std::expected<void, Failure> apply_in_order(const Node& node, std::size_t depth,
                                              json::object_t& out) {
    for (std::size_t i = 0; i + 1 < node.items.size(); i += 2) {
      const Node& key = *node.items[i];
      const Node& value = *node.items[i + 1];
      if (is_merge_key(key)) {
        auto sources = merge_sources(value);
        if (!sources) return std::unexpected(std::move(sources.error()));
        for (auto source = sources->rbegin(); source != sources->rend(); ++source) {
          auto made = merged(*source, depth, [&](const Node& mapping) {
            return apply_in_order(mapping, depth + 1, out);
          });
          if (!made) return made;
        }
        continue;
      }
      auto name = key_of(key);
      if (!name) return std::unexpected(std::move(name.error()));
      if (tracking()) path_.push_back({*name, std::nullopt});
      if (auto made = put(out, std::move(*name), value, depth + 1); !made) return made;
      if (tracking()) path_.pop_back();
    }
    return {};
  }

  // Unique keys (serde_yaml): a key given twice is refused at the second; then the merged
  // mappings, in order, give the keys still missing.
  std::expected<void, Failure> unique_keys(const Node& node, std::size_t depth, json& into) {
    auto& out = into.get_ref<json::object_t&>();
    std::vector<const Node*> merge_values;
    for (std::size_t i = 0; i + 1 < node.items.size(); i += 2) {
      const Node& key = *node.items[i];
      const Node& value = *node.items[i + 1];
      if (is_merge_key(key)) {
        if (!merge_values.empty()) return duplicate(key, "<<");
        merge_values.push_back(&value);
        continue;
      }
      auto name = key_of(key);
      if (!name) return std::unexpected(std::move(name.error()));
      if (out.contains(*name)) return duplicate(key, *name);
      if (tracking()) path_.push_back({*name, std::nullopt});
      if (auto made = put(out, std::move(*name), value, depth + 1); !made) return made;
      if (tracking()) path_.pop_back();
    }
    for (const Node* value : merge_values)
      if (auto filled = fill_missing(*value, depth, out); !filled) return filled;
    return {};
  }

  // The keys the mappings of a merge key's value give that `out` lacks: each mapping's own keys
  // (each given once), then those of its own merge key.
  std::expected<void, Failure> fill_missing(const Node& merge_value, std::size_t depth,
                                            json::object_t& out) {
    auto sources = merge_sources(merge_value);
    if (!sources) return std::unexpected(std::move(sources.error()));
    for (const MergeSource& source : *sources) {
      auto made = merged(source, depth,
                         [&](const Node& mapping) { return fill_from(mapping, depth + 1, out); });
      if (!made) return made;
    }
    return {};
  }

  std::expected<void, Failure> fill_from(const Node& mapping, std::size_t depth,
                                         json::object_t& out) {
    std::set<std::string, std::less<>> own;
    const Node* merge_value = nullptr;
    for (std::size_t i = 0; i + 1 < mapping.items.size(); i += 2) {
      const Node& key = *mapping.items[i];
      const Node& value = *mapping.items[i + 1];
      if (is_merge_key(key)) {
        if (merge_value) return duplicate(key, "<<");
        merge_value = &value;
        continue;
      }
      auto name = key_of(key);
      if (!name) return std::unexpected(std::move(name.error()));
      if (!own.insert(*name).second) return duplicate(key, *name);
      if (out.contains(*name)) continue;
      if (tracking()) path_.push_back({*name, std::nullopt});
      if (auto made = put(out, std::move(*name), value, depth + 1); !made) return made;
      if (tracking()) path_.pop_back();
    }
    if (merge_value) return fill_missing(*merge_value, depth, out);
    return {};
  }

  static std::unexpected<Failure> duplicate(const Node& key, std::string_view name) {
    return at(key, fmt::format("duplicate entry with key {}", shown(name)));
  }

  const ReadOptions& options_;
  std::string_view text_;
  std::string_view source_;
  std::size_t budget_;
  std::size_t spent_ = 0;
  std::size_t copying_ = 0;  // aliases being expanded around the node being converted
  std::vector<ov::json::PathStep> path_;
};

// The place of a byte of the user's text, as libyaml counts lines.
utf8::LineColumn place_at(std::string_view text, std::size_t offset) {
  return parse::place_of(text, offset, parse::LineBreaks::yaml);
}

// "line {}, column {}: {}" at a byte of the user's text.
ReadError placed(std::string_view text, std::size_t offset, std::string_view message) {
  const utf8::LineColumn place = place_at(text, offset);
  return ReadError{fmt::format("line {}, column {}: {}", place.line, place.column, message),
                   static_cast<std::uint32_t>(place.line), std::nullopt};
}

// The parser's fault, with what it was reading and where that began when it says.
ReadError syntax_error(std::string_view text, std::string_view source, const SyntaxFault& fault) {
  // Memory that ran out in the parser is no fault of the text, and has no place in it.
  if (fault.out_of_memory) return ReadError{"out of memory", std::nullopt, std::nullopt, true};
  const std::size_t mark = text.size() - source.size();
  std::string message = fault.message;
  if (!fault.context.empty()) {
    const utf8::LineColumn began =
        place_at(text, mark + byte_of_character(source, fault.context_at));
    message += fmt::format(" ({} at line {}, column {})", fault.context, began.line, began.column);
  }
  return placed(text, mark + byte_of_character(source, fault.at), message);
}

// A conversion's failure at its place: a fault inside an aliased node at the alias that brought
// it in, with the place of the node itself.
ReadError conversion_error(std::string_view text, const Converter& converter, Failure failure) {
  const Node& where = failure.alias ? *failure.alias : *failure.node;
  std::string message = std::move(failure.message);
  if (failure.alias && failure.alias != failure.node) {
    const utf8::LineColumn inside = place_at(text, converter.text_offset(*failure.node));
    message += fmt::format(" (in *{}, at line {}, column {})",
                           parse::literal_head(failure.alias->text), inside.line, inside.column);
  }
  ReadError error = placed(text, converter.text_offset(where), message);
  if (failure.number) {
    failure.number->offset = converter.text_offset(where);
    error.number = std::move(failure.number);
  }
  return error;
}

}  // namespace

bool everywhere(std::span<const ov::json::PathStep>) { return true; }

std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options) {
  // The parser is given the text without its byte-order mark, and its places are moved past it.
  const std::string_view source = text.substr(parse::byte_order_mark(text));
  json value;
  try {
    auto document = read_first_document(source, options.max_depth);
    if (!document) return std::unexpected(syntax_error(text, source, document.error()));
    if (!document->root) return json();
    const std::size_t per_byte = options.alias_bytes_per_byte;
    const std::size_t scaled =
        per_byte != 0 && text.size() > SIZE_MAX / per_byte ? SIZE_MAX : text.size() * per_byte;
    const std::size_t budget = std::max(options.alias_bytes_floor, scaled);
    Converter converter(options, text, source, budget);
    auto made = converter.convert(*document->root, 0, value);
    if (made) return value;
    discard(value);
    return std::unexpected(conversion_error(text, converter, std::move(made.error())));
  } catch (const std::bad_alloc&) {
    discard(value);
    return std::unexpected(ReadError{"out of memory", std::nullopt, std::nullopt, true});
  } catch (const std::exception& error) {
    discard(value);
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt});
  }
}

}  // namespace ov::yaml
