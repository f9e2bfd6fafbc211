#pragma once
// The MIB object model: the files given to the reader and what it makes of them, a flat list of
// objects with numeric OIDs and the definitions whose OID does not resolve.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::mib {

// One input file: the label the command shows (also the module name of definitions before the
// file's first module header) and its whole text.
struct MibSource {
  std::string label;
  std::string text;
};

// The kind of an object.
enum class MibKind : std::uint8_t { node, scalar, table, row, column, notification, conformance };

// One definition whose OID resolved. Optional clauses are absent when the definition lacks them.
struct MibObject {
  std::string name;
  std::string module;
  std::string oid;  // dotted numeric, e.g. 1.3.6.1.2.1.2.2.1.1
  MibKind kind = MibKind::node;
  std::optional<std::string> syntax;
  std::optional<std::string> access;
  std::optional<std::string> units;
  std::vector<std::string> index;  // for an AUGMENTS row, the index of the row it augments
  std::optional<std::string> description;
};

// A definition whose OID does not resolve; `parent` is empty when its value had no leading name.
struct UnresolvedObject {
  std::string name;
  std::string module;
  std::string parent;
};

// The result of one reading.
struct MibSet {
  std::vector<std::string> modules;          // every module header met, in reading order
  std::vector<MibObject> objects;            // by numeric OID, then by name
  std::vector<UnresolvedObject> unresolved;  // in reading order
};

}  // namespace ov::mib
