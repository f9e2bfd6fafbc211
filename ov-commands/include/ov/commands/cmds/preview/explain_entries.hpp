#pragma once
// The readers of an `explain` answer: its entries as explain rows, each source object as an
// explain source.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/explain_lines.hpp"

namespace ov::preview {

// One row per element of the answer's "entries"; none when it is missing or not an array.
std::vector<targets::ExplainRow> explain_entries(const nlohmann::json& answer);

// The source record of one "winner" or "overridden" object; missing members stay absent.
targets::ExplainSource explain_entry_text(const nlohmann::json& source);

// "kind/name" written as "kind:name" (the first "/" only).
std::string object_ref_text(std::string_view object);

}  // namespace ov::preview
