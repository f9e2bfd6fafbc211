// The adapter of libyaml: the only file that sees the library. libyaml is C: every event it gives
// and the parser itself are released on every path out.

#include "parse/yaml_document.hpp"

#include <fmt/format.h>
#include <yaml.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "ov/spec/text_place.hpp"

namespace ov::yaml {

namespace {

// a + b, or SIZE_MAX past it.
std::size_t added(std::size_t a, std::size_t b) {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The characters of `source` before its byte `offset`.
std::size_t character_of_byte(std::string_view source, std::size_t offset) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < offset && i < source.size(); ++i)
    if (!is_continuation(source[i])) ++characters;
  return characters;
}

std::string text_of(const yaml_char_t* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

struct ParserDeleter {
  void operator()(yaml_parser_t* parser) const {
    yaml_parser_delete(parser);
    delete parser;
  }
};
using ParserHandle = std::unique_ptr<yaml_parser_t, ParserDeleter>;

struct EventDeleter {
  void operator()(yaml_event_t* event) const { yaml_event_delete(event); }
};

// The fault libyaml reports, placed by character.
SyntaxFault fault_of(const yaml_parser_t& parser, std::string_view source) {
  if (parser.error == YAML_MEMORY_ERROR || !parser.problem) return {"out of memory", 0, {}, 0, true};
  SyntaxFault fault{parser.problem, parser.problem_mark.index, parser.context ? parser.context : "",
                    parser.context_mark.index};
  // A fault of the reader (an invalid UTF-8 sequence, a control character) is placed by byte.
  if (parser.error == YAML_READER_ERROR) {
    fault.at = character_of_byte(source, parser.problem_offset);
    fault.context.clear();
  }
  return fault;
}

// Builds the first document's nodes from the parser's events.
class Builder {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  // Takes one event; a fault when the event breaks an alias rule or nests too deep.
  std::expected<void, SyntaxFault> take(const yaml_event_t& event) {
    if (event.type == YAML_DOCUMENT_START_EVENT) ++documents_;
    if (event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT) {
      // libyaml's work per token grows with the nesting: the read ends before it is deep.
      if (depth_ >= max_depth_)
        return std::unexpected(
            SyntaxFault{nesting_message(max_depth_), event.start_mark.index, {}, 0});
      ++depth_;
    }
    if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) --depth_;
    if (documents_ != 1) return {};  // later documents are only checked by the parser
    switch (event.type) {
      case YAML_ALIAS_EVENT: return alias(event);
      case YAML_SCALAR_EVENT: {
        Node& node = open_node(Node::Kind::scalar, event, event.data.scalar.tag);
        const auto& scalar = event.data.scalar;
        node.plain = node.tag.empty() && scalar.style == YAML_PLAIN_SCALAR_STYLE;
        node.text.assign(reinterpret_cast<const char*>(scalar.value), scalar.length);
        node.expanded_bytes = added(kValueBytes, node.text.size());
        if (scalar.anchor) anchors_[text_of(scalar.anchor)] = &node;
        return {};
      }
      case YAML_SEQUENCE_START_EVENT:
        open_collection(open_node(Node::Kind::sequence, event, event.data.sequence_start.tag),
                        event.data.sequence_start.anchor);
        return {};
      case YAML_MAPPING_START_EVENT:
        open_collection(open_node(Node::Kind::mapping, event, event.data.mapping_start.tag),
                        event.data.mapping_start.anchor);
        return {};
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        auto [node, anchor] = open_.back();
        open_.pop_back();
        node->expanded_bytes = kValueBytes;
        for (const Node* item : node->items)
          node->expanded_bytes = added(node->expanded_bytes, item->expanded_bytes);
        if (!anchor.empty()) anchors_[anchor] = node;
        return {};
      }
      default: return {};
    }
  }

  Document done() { return std::move(document_); }

 private:
  Node& open_node(Node::Kind kind, const yaml_event_t& event, const yaml_char_t* tag) {
    Node& node = document_.nodes.emplace_back();
    node.kind = kind;
    node.tag = text_of(tag);
    node.start = event.start_mark.index;
    add(&node);
    return node;
  }

  // A collection's anchor names nothing until its end: an alias of it inside it is refused.
  void open_collection(Node& node, const yaml_char_t* anchor) {
    std::string name = text_of(anchor);
    if (!name.empty()) anchors_[name] = nullptr;
    open_.push_back({&node, std::move(name)});
  }

  void add(const Node* node) {
    if (open_.empty()) {
      document_.root = node;
    } else {
      open_.back().first->items.push_back(node);
    }
  }

  std::expected<void, SyntaxFault> alias(const yaml_event_t& event) {
    const std::string name = text_of(event.data.alias.anchor);
    const auto found = anchors_.find(name);
    // A long anchor name is cut in a message, as every literal of the input is.
    const auto shown = [&] { return parse::literal_head(name); };
    if (found == anchors_.end())
      return std::unexpected(
          SyntaxFault{fmt::format("no anchor &{} before the alias *{}", shown(), shown()),
                      event.start_mark.index,
                      {},
                      0});
    if (!found->second)
      return std::unexpected(SyntaxFault{
          fmt::format("the alias *{} stands inside the node &{} it names", shown(), shown()),
          event.start_mark.index,
          {},
          0});
    Node& node = document_.nodes.emplace_back();
    node.kind = Node::Kind::alias;
    node.text = name;
    node.target = found->second;
    node.start = event.start_mark.index;
    node.expanded_bytes = node.target->expanded_bytes;
    add(&node);
    return {};
  }

  std::size_t max_depth_;
  std::size_t depth_ = 0;
  Document document_;
  int documents_ = 0;
  std::vector<std::pair<Node*, std::string>> open_;  // open collections and their anchors
  std::map<std::string, const Node*, std::less<>> anchors_;
};

}  // namespace

std::string nesting_message(std::size_t max_depth) {
  return fmt::format("nesting deeper than {}", max_depth);
}

std::expected<Document, SyntaxFault> read_first_document(std::string_view source,
                                                         std::size_t max_depth) {
  ParserHandle parser(new yaml_parser_t{});
  if (!yaml_parser_initialize(parser.get())) {
    delete parser.release();
    return std::unexpected(SyntaxFault{"out of memory", 0, {}, 0, true});
  }
  static constexpr unsigned char nothing[] = "";
  yaml_parser_set_input_string(
      parser.get(),
      source.empty() ? nothing : reinterpret_cast<const unsigned char*>(source.data()),
      source.size());
  yaml_parser_set_encoding(parser.get(), YAML_UTF8_ENCODING);
  Builder builder(max_depth);
  for (;;) {
    yaml_event_t raw;
    if (!yaml_parser_parse(parser.get(), &raw)) return std::unexpected(fault_of(*parser, source));
    const std::unique_ptr<yaml_event_t, EventDeleter> event(&raw);
    if (auto taken = builder.take(*event); !taken) return std::unexpected(std::move(taken.error()));
    if (event->type == YAML_STREAM_END_EVENT) break;
  }
  return builder.done();
}

std::size_t byte_of_character(std::string_view source, std::size_t index) {
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (is_continuation(source[i])) continue;
    if (index == 0) return i;
    --index;
  }
  return source.size();
}

}  // namespace ov::yaml
