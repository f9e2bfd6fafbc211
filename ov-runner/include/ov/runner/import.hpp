#pragma once
// The conversion of a Chrome Recorder export into a Test file (and, with an interval, a Monitor
// file) whose script replays the recorded steps through the test API. It reads and writes no
// file: it returns the texts, the warnings and what the script types.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ov/runner/api.hpp"

namespace ov::runner_import {

// What the caller decides: the Test's (and Monitor's) name and owner, the Monitor's interval as
// written (absent: no Monitor) and its runner selector in table form.
struct RecordingImportOptions {
  std::string name;
  std::string owner;
  std::optional<std::string> interval;
  std::optional<nlohmann::json> selector;
};

// A produced spec file: its working-copy path and its text.
struct ProducedFile {
  std::string path;
  std::string text;
};

// A value the script types: the selector literal, its number of characters, the script line.
struct TypedValue {
  std::string selector;
  std::size_t characters = 0;
  std::uint32_t line = 0;
  bool operator==(const TypedValue&) const = default;
};

// The result of a conversion.
struct RecordingImport {
  ProducedFile test;
  std::vector<std::string> warnings;
  std::vector<TypedValue> typed_values;
  std::optional<ProducedFile> monitor;
  std::uint32_t dropped_passwords = 0;
};

// Why a conversion failed: the recording cannot be converted, or the options or produced files
// are not acceptable.
struct RecordingImportError {
  enum class Kind : std::uint8_t { InvalidRecording, InvalidTest };
  Kind kind;
  std::string message;
  // "invalid recording: {}" or "invalid test: {}".
  std::string display() const;
};

// Converts a recording (the export's JSON); all or nothing.
std::expected<RecordingImport, RecordingImportError> convert_recording(
    const RecordingImportOptions& options, const nlohmann::json& recording);

// A document written as TOML and loaded as a spec file under `path`: its canonical text.
std::expected<std::string, RecordingImportError> render_spec_file(std::string_view path,
                                                                  const nlohmann::json& document);

// One recording selector converted: the selector, its preference (0 best, up to 5) and the
// recording's parts joined with " >> ".
struct SelectorCandidate {
  runner_api::ElementSelector selector;
  std::uint8_t rank = 0;
  std::string text;
};

// The selector part lists of a step's "selectors" (strings and non-empty string arrays).
std::vector<std::vector<std::string>> recording_selectors(const nlohmann::json* selectors);

// Converts one non-empty part list.
SelectorCandidate convert_selector(const std::vector<std::string>& parts);

// The candidates by rank, equal ranks in recording order.
std::vector<SelectorCandidate> rank_candidates(std::vector<SelectorCandidate> candidates);

}  // namespace ov::runner_import
