#pragma once
// Alloy configurations (one file, or the .alloy files of a directory read as one text) as one
// layer of agent kind alloy: one instance per component, its attributes and nested blocks as
// option values, null values and expressions kept as Alloy text in the instance's raw text.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ov/alloy_syntax/tree.hpp"
#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/number_literal.hpp"

namespace ov::alloy {

// The layer of the configuration at `path`.
Result<import::ImportedFile> import_alloy(const std::filesystem::path& path,
                                          const import::ImportOptions& options);

// The layer of one configuration text named `source` in messages, name and description.
Result<import::ImportedFile> convert_body(std::string_view source, std::string_view text,
                                          const import::ImportOptions& options);

// What the conversion of one import shares: its warnings and each component's instance key by
// its declared key ("name.label").
struct AlloyConvertContext {
  std::vector<std::string> warnings;
  std::map<std::string, std::string> renames;
};

// A label as the last part of an instance key: [a-z0-9_] kept (A-Z lowered), any other character
// "_", "_" before a leading digit or an empty result, "c_" before "orvelle…".
std::string normalize_label(std::string_view label);

// The dotted name, then "." and the label as written when there is one.
std::string declared_key(const alloy_syntax::AlloyBlock& block);

// The key of a nested block among option values: its dotted name, and ` "label"` when labelled.
std::string block_title(const alloy_syntax::AlloyBlock& block);

// Whether a value has no option form: null or an expression, at any depth.
bool needs_raw(const alloy_syntax::AlloyExpr& expr);

// A plain value as an option value; references as {"ref": path} with renamed components'
// keys put in. A number no layer holds (an integer outside the signed 64-bit range, a float
// past the largest double) is refused, its key path taken from the value.
import::Converted expr_to_value(const AlloyConvertContext& context,
                                const alloy_syntax::AlloyExpr& expr);

}  // namespace ov::alloy
