#pragma once
// The YAML reader: the first document of a YAML text as a JSON value, read as libyaml reads it
// (the parser the agents' own readers are built on), with plain scalars typed by the schema the
// input's program reads.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ov/spec/number_fault.hpp"

namespace ov::yaml {

// How plain scalars are typed.
enum class Schema : std::uint8_t {
  // YAML 1.1 as Beats and Hiera read it: true/false/yes/no/on/off in three cases; integers in
  // decimal, 0x, 0b and leading-0 octal, underscores among their digits ignored; floats with a
  // "." (underscores among the digits before it ignored).
  yaml11,
  // YAML 1.2 core: true/false in three cases; decimal, 0o and 0x integers; floats.
  core12,
};

// How a mapping's keys are taken, as the reader of the input's program takes them.
enum class Keys : std::uint8_t {
  // go-yaml v2 (Beats) and Psych (Hiera): the keys and merge keys of a mapping are taken in
  // order, a later one replacing what an earlier one gave: a key given again replaces the earlier
  // value; a merge key (`<<`) puts its mappings' keys in where it stands, over the keys before
  // it and under those after it, the first mapping of a merged list winning among the list.
  in_order,
  // serde_yaml (Vector): a key given twice, the merge key too, fails the read at the second
  // ("duplicate entry with key {key}"); merged mappings then give only the keys the mapping does
  // not give itself, the first mapping of a merged list winning among the list.
  unique,
};

// Bounds of one read.
struct ReadOptions {
  Schema schema = Schema::yaml11;
  Keys keys = Keys::in_order;
  std::size_t max_depth = 128;  // nested sequences and mappings
  // What aliases may expand to in all, in bytes of the values they copy (a text's bytes and a
  // share per value, about the memory the copies take): this many per input byte, and at least
  // alias_bytes_floor. An alias past it fails the read at its place, before it is copied, so that
  // alias bombs end in an error whether they repeat long texts, long lists or nested mappings.
  std::size_t alias_bytes_per_byte = 8;
  std::size_t alias_bytes_floor = std::size_t{32} << 20;
  // Where numbers must be held exactly: for a value whose path (the mapping keys and sequence
  // positions from the root) this accepts, an integer outside the signed 64-bit range, a float
  // literal past the range of a double, and .inf, -.inf and .nan in their spellings, plain or
  // under the !!int and !!float tags, end the read with ReadError::number. Elsewhere, and
  // without it, they read as below.
  std::function<bool(std::span<const ov::json::PathStep> path)> exact_numbers;
};

// Why a text did not read: the reader's message ("line {}, column {}: {}" where it has a place).
struct ReadError {
  std::string message;
  std::optional<std::uint32_t> line;  // 1-based
  std::optional<parse::NumberFault> number;  // a number refused under exact_numbers
  bool out_of_memory = false;  // the message is "out of memory": the text may well be YAML
};

// Every value with exact numbers, for ReadOptions::exact_numbers.
bool everywhere(std::span<const ov::json::PathStep> path);

// The first document; a text that is not YAML, also in a later document, is refused with the
// parser's message at its place. Null for an empty text. Quoted and block scalars, scalars under
// the tag "!" or an application's own tag, dates and everything the schema does not type stay
// text. A YAML type's tag gives its type: !!str text, !!timestamp the text of a timestamp, !!null,
// !!bool and !!int as the schema reads them, !!float also from a decimal literal without "." or an
// integer; !!map and !!set mappings, !!seq, !!omap and !!pairs sequences. A value its tag does not
// fit, and any other YAML type's tag, fails the read at its line and column with "{value} cannot
// be read as !!{type}" (the value quoted and cut to its head, or "a mapping" or "a sequence").
// Integers of 0 and more are unsigned, below 0 signed, past 64 bits floats; a float literal past
// the range of a double, .inf and .nan stay text (unless exact_numbers refuses them). Lines,
// columns and offsets are those of `text`, lines ended as libyaml ends them
// (parse::LineBreaks::yaml), a byte-order mark opening it counting no column. A mapping key is a
// scalar's text as written (a number or a boolean too), after the tag rules of a value: a key
// whose value is null (`~`, `null`, `Null`, `NULL`, an empty key, `!!null`) fails, as does a key
// that is not a scalar. The merge key (plain "<<", or any scalar under !!merge) merges mappings
// into the one holding it; a key given twice and the merge key's precedence follow
// ReadOptions::keys. An alias stands for its anchored node each time it is used; one inside the
// node it names fails, and so does the alias that takes the expansion past ReadOptions' bound:
// "aliases expand to more than {bound} bytes". Memory that runs out fails the read with "out of
// memory" (ReadError::out_of_memory), the value built so far freed without taking memory. A
// failure inside a node an alias brought in is placed at the alias (the outermost one), with the
// node's own place after the message: "{message} (in *{anchor}, at line {}, column {})".
std::expected<nlohmann::json, ReadError> read(std::string_view text,
                                              const ReadOptions& options = {});

}  // namespace ov::yaml
