#pragma once
// What every spec record header shares: tables, free JSON values and label selectors.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ov/core/selector.hpp"
#include "ov/spec/enums.hpp"
#include "ov/spec/value_forms.hpp"

namespace ov::spec {

// A table of a spec file: text keys in ascending byte order, each mapped to a T.
template <class T>
using Table = std::map<std::string, T>;

// A value of any JSON kind, held as written.
using FreeValue = nlohmann::json;

// A label selector, table form.
using Selector = selector::Selector;

}  // namespace ov::spec

namespace ov::selector {

// Two selectors are equal when their JSON forms are.
bool operator==(const Selector& a, const Selector& b);

}  // namespace ov::selector
