#pragma once
// The change-set reference and the working copy's base record ("base.json"): their members, the
// strict reading of the record's text and the JSON form of a reference inside it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov {

struct ChangeSetRef {
  std::string id;  // as the API gives it
  std::int64_t number = 0;
  std::optional<std::string> state;  // the state when it was recorded

  bool operator==(const ChangeSetRef&) const = default;
};

struct BaseInfo {
  std::int64_t revision = 0;               // the spec revision the working copy is based on
  std::optional<ChangeSetRef> change_set;  // the change set its changes were submitted as

  bool operator==(const BaseInfo&) const = default;
};

namespace types {

// Appends the reference as an indented JSON object ("id", "number", then "state" when present),
// its members one level deeper than `depth`, each level indented by `indent`.
void write_changeset_ref(const ChangeSetRef& ref, std::string& out, int depth,
                         std::string_view indent = "  ");

}  // namespace types

namespace workcopy {

// Reads the text of a base record: an object or an array form, strict about types, missing and
// duplicate members, and trailing text; errors are the JSON reader's, with line and column.
Result<BaseInfo> parse_base_info(std::string_view text);

}  // namespace workcopy

}  // namespace ov
