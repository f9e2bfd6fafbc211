#pragma once
// A JSON table written as TOML text: the one writer of every TOML file the program makes from
// data (imported layers, the documents of a recording). Values are written by the canonical
// form's value functions (basic strings with escapes, a multi-line literal only where it reads
// back unchanged, floats by their shortest round-trip digits), so the text reads back exactly;
// the layout is plain: a table's lines first, then its sub-tables as [headers], then its arrays
// of tables as [[headers]], keys in ascending byte order, every key that is not bare quoted. A
// header repeats its whole key path, so a sub-table or an array of tables stands under headers of
// its own only where they are no longer than the lines they head; else it is written inline as one
// line of the table above (an empty table too). No key path is thus written more often than the
// text it introduces, and the text stays within about twice its lines however long or deep the
// keys are.

#include <cstddef>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/spec/toml_reader.hpp"

namespace ov::toml {

// The TOML text of a JSON object. Fails, naming no place, with "u64 value was too large" for an
// integer past the signed 64-bit range, "null has no TOML form" for a null, "nan and inf have
// no TOML form" for a float that is not finite, "the text is not valid UTF-8" or "the key is
// not valid UTF-8" for a text or key that TOML cannot hold, and "nesting deeper than 64" for a
// value the reader would find nested past toml::kMaxLexicalDepth (a key of its path or an array
// around it counting one each).
std::expected<std::string, std::string> write(const nlohmann::json& table);

// The first value of the table that write refuses, or that lies deeper than `max_depth` (counted as
// the reader's Limits::depth counts it: a table's member or an array's element one level below it),
// with its place: "{key path}: {write's message}" or "{key path}: nesting deeper than {max_depth}",
// the path dotted as check_reads_back writes it and cut as a literal in a message
// (parse::literal_head); empty when there is none.
std::string unwritable_value(const nlohmann::json& table,
                             std::size_t max_depth = kMaxLexicalDepth);

// Nothing when `text` reads back through the TOML reader to exactly `table` (integers by value:
// the reader gives those of 0 and more as unsigned); else why not: the reader's message, or the
// dotted key path of the first entry that differs ("{path}: reads back as a different value").
std::expected<void, std::string> check_reads_back(std::string_view text,
                                                  const nlohmann::json& table);

}  // namespace ov::toml
