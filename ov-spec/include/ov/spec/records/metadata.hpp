#pragma once
// The `metadata` table that every spec object has.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// Name, owning team, description and labels of a spec object.
struct Metadata {
  std::string name;
  std::string owner;
  std::optional<std::string> description;
  Table<std::string> labels;
  bool operator==(const Metadata&) const = default;
};

}  // namespace ov::spec
