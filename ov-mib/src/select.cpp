// Choosing objects by name: each named object and its subtree.

#include <unordered_map>
#include <unordered_set>

#include "ov/mib/settings.hpp"

namespace ov::mib {

// Joins the names with ", " after a fixed prefix, so {"a", "b"} gives "unknown object(s): a, b"
// and an empty list gives the prefix alone.
std::string fmt_name_list(const MissingObjects& missing) {
  std::string text = "unknown object(s): ";
  for (std::size_t i = 0; i < missing.names.size(); ++i) {
    if (i > 0) text += ", ";
    text += missing.names[i];
  }
  return text;
}

bool is_at_or_below(std::string_view oid, std::string_view above) {
  return oid.starts_with(above) && (oid.size() == above.size() || oid[above.size()] == '.');
}

std::expected<std::vector<const MibObject*>, MissingObjects> select_objects(
    const MibSet& set, std::span<const std::string> names) {
  std::unordered_map<std::string_view, const MibObject*> first;
  // try_emplace keeps the first object of a repeated name, so a name always selects its earliest
  // entry in set order.
  for (const MibObject& obj : set.objects) first.try_emplace(obj.name, &obj);

  std::unordered_set<std::string_view> roots;
  MissingObjects missing;
  for (const std::string& name : names) {
    const auto found = first.find(name);
    if (found == first.end())
      missing.names.push_back(name);
    else
      roots.insert(found->second->oid);
  }
  // One unknown name fails the whole call, and every unknown name is reported in the order given.
  if (!missing.names.empty()) return std::unexpected(std::move(missing));

  std::vector<const MibObject*> chosen;
  for (const MibObject& obj : set.objects) {
    // An empty name list takes every object. Otherwise, for "1.3.6" the loop below also checks the
    // roots "1" and "1.3".
    bool take = names.empty() || roots.contains(obj.oid);
    // Every shorter prefix that ends before a "." is a candidate root above the object.
    for (std::size_t dot = obj.oid.find('.'); !take && dot != std::string::npos;
         dot = obj.oid.find('.', dot + 1))
      take = roots.contains(std::string_view(obj.oid).substr(0, dot));
    // The result keeps the order of set.objects, not the order of the names.
    if (take) chosen.push_back(&obj);
  }
  return chosen;
}

}  // namespace ov::mib
