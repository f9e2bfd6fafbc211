#pragma once
// The records of layers and templates: use defaults, template uses, forEach, parameters and
// alert rules.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// A layer's `useDefaults`: tags and alert labels for all its template uses.
struct UseDefaults {
  Table<std::string> tags;
  Table<std::string> alert_labels;
  bool operator==(const UseDefaults&) const = default;
};

// One template use of a layer (a value of its `uses` table).
struct Use {
  std::string template_name;
  Table<FreeValue> with;
  Table<std::string> tags;
  Table<std::string> alert_labels;
  std::optional<std::string> notes;
  bool operator==(const Use&) const = default;
};

// The `forEach` of a template instance: the list parameter and an optional tag.
struct ForEach {
  std::string param;
  std::optional<std::string> tag;
  bool operator==(const ForEach&) const = default;
};

// A declared parameter of a template or a test.
struct Param {
  ParamType type = ParamType::string;
  bool required = false;
  std::optional<FreeValue> default_value;
  std::vector<std::string> values;
  bool alert = false;
  std::optional<std::string> description;
  bool operator==(const Param&) const = default;
};

// One alert rule of a template.
struct Alert {
  std::optional<std::string> expr;
  std::optional<std::string> absent;
  std::string window;
  std::string for_duration;
  std::optional<std::string> summary;
  std::optional<std::string> description;
  Table<std::string> labels;
  bool operator==(const Alert&) const = default;
};

}  // namespace ov::spec
