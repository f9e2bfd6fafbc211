#pragma once
// The first document of a YAML text as a graph of nodes, read with libyaml's event parser. An
// alias is a node of its own that names the node its anchor names: the aliased node is kept once
// and shared, and met once for each alias of it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ov::yaml {

struct Node {
  enum class Kind : std::uint8_t { scalar, sequence, mapping, alias };
  Kind kind = Kind::scalar;
  // A plain scalar without a tag, which the schema types.
  bool plain = false;
  // The tag as the text resolves it ("tag:yaml.org,2002:int" for "!!int", "!" for the
  // non-specific tag), empty when the node has none.
  std::string tag;
  // A scalar's value, escapes, folding and chomping applied; an alias's anchor name.
  std::string text;
  // A sequence's elements; a mapping's keys and values in turn.
  std::vector<const Node*> items;
  const Node* target = nullptr;  // the node an alias names
  // About the bytes of memory the node's value takes once every alias in it is expanded (a fixed
  // share per value, and a scalar's text), counted once the node ends; at most SIZE_MAX.
  std::size_t expanded_bytes = 0;
  // The character of the text where the node starts (at its tag or anchor when it has one),
  // counted from 0 with a line break "\r\n" as two.
  std::size_t start = 0;
};

// The share of Node::expanded_bytes of each value besides a scalar's text: about what a JSON value
// and the slot that holds it take.
inline constexpr std::size_t kValueBytes = 48;

struct Document {
  std::deque<Node> nodes;      // owns every node; their addresses stay put
  const Node* root = nullptr;  // none for a text without a document
};

// Why a text is not YAML: the parser's words and the character where it found the fault.
struct SyntaxFault {
  std::string message;
  std::size_t at = 0;
  // What the parser was reading when it failed, and where that began ("" when it does not say).
  std::string context;
  std::size_t context_at = 0;
  bool out_of_memory = false;  // the parser ran out of memory: no fault of the text
};

// Reads `source`, UTF-8 without a byte-order mark, through to its end, so that a fault in a later
// document refuses the text as well, and keeps its first document. An alias names the node most
// recently anchored with its name before it; an alias with no such node, or inside the node it
// names, is a fault, and so is a collection nested in `max_depth` others.
std::expected<Document, SyntaxFault> read_first_document(std::string_view source,
                                                         std::size_t max_depth);

// "nesting deeper than {max_depth}".
std::string nesting_message(std::size_t max_depth);

// The byte of UTF-8 `source` where its character `index` (as Node::start counts) starts.
std::size_t byte_of_character(std::string_view source, std::size_t index);

}  // namespace ov::yaml
