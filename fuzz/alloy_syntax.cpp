// An Alloy file parsed, its statements written back by the writer and parsed again: the second
// tree equals the first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/alloy/writer.hpp"
#include "ov/alloy_syntax/parser.hpp"
#include "property.hpp"

namespace {

using namespace ov::alloy_syntax;

// Declared ahead because the vector overload below calls it before its definition.
bool same(const AlloyStatement& a, const AlloyStatement& b);

// Compares expressions field by field, then their items and fields recursively in order, so the
// same fields in another order count as different.
bool same(const AlloyExpr& a, const AlloyExpr& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text || a.path != b.path ||
      a.refs != b.refs || a.items.size() != b.items.size() || a.fields.size() != b.fields.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!same(a.items[i], b.items[i])) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].key != b.fields[i].key || !same(a.fields[i].value, b.fields[i].value)) return false;
  return true;
}

bool same(const std::vector<AlloyStatement>& a, const std::vector<AlloyStatement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

bool same(const AlloyStatement& a, const AlloyStatement& b) {
  // Different variant alternatives are never equal; once the indices match, anything that is not
  // an attribute is read as a block on both sides.
  if (a.node.index() != b.node.index()) return false;
  if (const auto* x = std::get_if<AlloyAttribute>(&a.node)) {
    const auto& y = std::get<AlloyAttribute>(b.node);
    return x->name == y.name && same(x->value, y.value);
  }
  const auto& x = std::get<AlloyBlock>(a.node);
  const auto& y = std::get<AlloyBlock>(b.node);
  // Comments are part of a block's identity, so the writer must carry them through.
  return x.comments == y.comments && x.name == y.name && x.label == y.label && same(x.body, y.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto tree = parse(fuzz::text_of(data, size));
  // Only texts the parser accepts are written back.
  if (!tree) return 0;
  const std::string written = ov::alloy::write_statements(tree->statements, 0);
  const auto again = parse(written);
  fuzz::require(again.has_value(), "the writer's text parses", written);
  // The written text goes along as detail, so a failure shows what the writer produced.
  fuzz::require(same(tree->statements, again->statements), "the writer's text parses to the same tree",
                written);
  return 0;
}
