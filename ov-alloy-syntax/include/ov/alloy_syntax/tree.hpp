#pragma once
// The syntax tree of an Alloy configuration: attributes and blocks, plain values kept as data,
// every other expression kept as its exact source text with the references in it.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::alloy_syntax {

struct AlloyField;

// A dotted path such as prometheus.remote_write.default.receiver.
using RefPath = std::vector<std::string>;

struct AlloyExpr {
  enum class Kind { null, boolean, number, string, array, object, reference, expression };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;               // number and expression as written; string decoded
  std::vector<AlloyExpr> items;   // array
  std::vector<AlloyField> fields;  // object, source order, repeated keys kept
  RefPath path;                   // reference
  std::vector<RefPath> refs;      // expression: its references in order, repeats kept
  std::size_t offset = 0;         // the first byte of its text (a folded minus sign included)
};

struct AlloyField {
  std::string key;
  AlloyExpr value;
};

struct AlloyAttribute {
  std::string name;
  AlloyExpr value;
};

struct AlloyStatement;

struct AlloyBlock {
  std::vector<std::string> comments;  // the line comments written before it
  std::vector<std::string> name;      // the dotted name, at least one part
  std::vector<AlloyStatement> body;
  std::optional<std::string> label;
};

struct AlloyStatement {
  std::variant<AlloyAttribute, AlloyBlock> node;
};

// A parsed file: the comments before its first token, and its statements.
struct AlloyBody {
  std::vector<std::string> comments;
  std::vector<AlloyStatement> statements;
};

// Appends the references of a value: a reference's path, those of array items and object
// values in order, an expression's refs.
void collect_refs(const AlloyExpr& expr, std::vector<RefPath>& out);

}  // namespace ov::alloy_syntax
