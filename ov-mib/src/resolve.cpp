// OID resolution: a name's OID through its definition's parent chain, memoised by name.

#include <algorithm>
#include <charconv>

#include "ov/mib/reader.hpp"

namespace ov::mib {

namespace {

// At most this many parent links are followed from the name the reader asks for.
constexpr unsigned max_depth = 63;

// An OID value has at most 128 sub-identifiers (RFC 2578, 3.5). A longer one is no OID; refusing
// it also keeps every OID text short, so a deep or wide tree cannot make memory grow with the
// square of its input.
constexpr std::size_t max_sub_ids = 128;

std::size_t count_sub_ids(std::string_view oid) {
  return oid.empty() ? 0 : static_cast<std::size_t>(std::count(oid.begin(), oid.end(), '.')) + 1;
}

void append_number(std::string& out, std::uint32_t n) {
  char digits[10];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, r.ptr);
}

std::optional<std::string> definition_oid(const MibDefinition& def,
                                          std::span<const MibDefinition> definitions,
                                          const NameIndex& index, const RootMap& roots,
                                          OidCache& cache, unsigned depth) {
  if (def.sub_ids.size() > max_sub_ids) return std::nullopt;
  std::string oid;
  if (def.parent) {
    if (depth > max_depth) return std::nullopt;
    auto parent = resolve_oid(*def.parent, definitions, index, roots, cache, depth + 1);
    if (!parent) return std::nullopt;
    if (count_sub_ids(*parent) + def.sub_ids.size() > max_sub_ids) return std::nullopt;
    oid = std::move(*parent);
  }
  for (const std::uint32_t id : def.sub_ids) {
    if (!oid.empty()) oid.push_back('.');
    append_number(oid, id);
  }
  return oid;
}

}  // namespace

NameIndex name_index(std::span<const MibDefinition> definitions) {
  // The last definition of a name stands for every one: when two modules define one name (aix
  // in NET-SNMP-TC and again in UCD-SNMP-MIB), both objects get the later module's OID.
  NameIndex index;
  index.reserve(definitions.size());
  for (std::size_t i = 0; i < definitions.size(); ++i) index[definitions[i].name] = i;
  return index;
}

RootMap root_map() {
  RootMap roots;
  for (const auto& [name, oid] : ROOTS) roots.emplace(name, oid);
  return roots;
}

std::optional<std::string> resolve_oid(std::string_view name,
                                       std::span<const MibDefinition> definitions,
                                       const NameIndex& index, const RootMap& roots,
                                       OidCache& cache, unsigned depth) {
  if (const auto hit = cache.find(name); hit != cache.end()) return hit->second;
  std::optional<std::string> oid;
  if (const auto def = index.find(name); def != index.end()) {
    // A definition in the given files is preferred to a built-in root of the same name.
    oid = definition_oid(definitions[def->second], definitions, index, roots, cache, depth);
  } else if (const auto root = roots.find(name); root != roots.end()) {
    oid = std::string(root->second);
  }
  // A name found without OID at the depth limit stays so for the rest of the reading, even when
  // it would resolve from a shorter chain: every name keeps its first result.
  cache.insert_or_assign(name, oid);
  return oid;
}

}  // namespace ov::mib
