#pragma once
// The canonical TOML form of a spec document: one text for one table and its comments, whatever
// the order or layout of the text it was read from. Values are written inline by the value
// functions; the document writer decides which tables stand as lines, sub-tables or arrays of
// tables, and where the kept comments go.

#include <cstddef>
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::canonical {

// The name of an entry: table keys from the root, with the decimal index of each array-of-tables
// element in between ("spec", "stages", "0", "name").
using KeyPath = std::vector<std::string>;

// The comments of one file by key path; every text is one trimmed line starting with "#".
struct CanonicalComments {
  std::vector<std::string> trailing;                 // after the last item of the document
  std::map<KeyPath, std::vector<std::string>> above;  // the lines above an entry or header
  std::map<KeyPath, std::string> after;               // the comment after a value on its line

  // The lines above a path; empty when there are none.
  std::span<const std::string> lines_above(const KeyPath& path) const;
  // The comment after a path's value; empty when there is none.
  std::string_view comment_after(const KeyPath& path) const;
};

// The comments of a TOML text that the loader accepted; empty comments when it does not lex.
CanonicalComments collect_comments(std::string_view text);

// The canonical text of a document table (apiVersion, kind, metadata, spec) of the kind with the
// given index, with the comments in their places. Never fails; floats must be finite.
std::string write_document(const nlohmann::json& document, std::size_t kind_index,
                           const CanonicalComments& comments);

// write_document's text when it has at most `max_bytes` bytes; else only its length, counted
// without keeping the text past that size. Every header repeats its table's whole key path, so a
// long key path above many tables makes a text far longer than its document; it never takes the
// memory such a text would fill (the walk holds each header path once).
std::expected<std::string, std::size_t> write_document_within(const nlohmann::json& document,
                                                              std::size_t kind_index,
                                                              const CanonicalComments& comments,
                                                              std::size_t max_bytes);

// The inline TOML text of a value.
std::string write_value(const nlohmann::json& value);

// A string as a multi-line literal (when it holds a line feed and reads back unchanged in that
// form) or as a basic string.
std::string write_string(std::string_view text);

// A string between double quotes with TOML's escapes.
std::string write_basic_string(std::string_view text);

// A key bare when it is made of ASCII letters, digits, "-" and "_", else quoted.
std::string key_text(std::string_view key);

// A finite float: shortest digits, plain from 1e-4 to below 1e16, else with an exponent.
std::string write_float(double value);

// An inline table with the given keys first: "{ a = 1, b = 2 }", "{  }" when empty.
std::string write_inline_ordered(const nlohmann::json& table, std::span<const std::string_view> order);

// The keys of a table in write order: the present keys of `order` in that order, then the others
// in ascending byte order.
std::vector<std::string_view> ordered_keys(const nlohmann::json& table,
                                           std::span<const std::string_view> order);

// True for a parameter reference, a targets clause, a secret reference, a label reference or an
// `each` marker.
bool is_reference_table(const nlohmann::json& table);

// True when a table under `key` is written inline rather than as a sub-table.
bool is_inline_table(std::string_view key, const nlohmann::json& table, bool free_form);

// True when a parameter definition holds no table and its inline text has at most 120 bytes.
bool fits_inline_param(const nlohmann::json& table);

}  // namespace ov::canonical
