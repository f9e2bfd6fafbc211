#pragma once
// The JSON exchanged with the VRL plug-in: the request it reads, the envelope and answer it
// writes, and the JSON value of an answer for `vector-vrl --output json`.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

namespace ov::wasm {

// One row of an enrichment table: a JSON object from column name to value.
using EnrichmentRow = nlohmann::json;

struct VrlRequest {
  std::uint32_t abi = 1;
  std::string program;
  std::vector<nlohmann::json> events;
  std::optional<std::string> default_time;
  std::optional<std::string> timezone;
  std::map<std::string, std::vector<EnrichmentRow>> enrichment_tables;
};

struct VrlLabel {
  std::string message;
  bool primary = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

struct VrlDiagnostic {
  std::string severity;
  std::uint64_t code = 0;
  std::string message;
  std::vector<VrlLabel> labels;
  std::vector<std::string> notes;
};

struct VrlResult {
  nlohmann::json event;                 // null is a value
  std::optional<nlohmann::json> output;  // null reads as absent
  bool dropped = false;
  std::optional<std::string> error;
};

struct VrlResponse {
  std::uint32_t abi = 0;
  std::string vector_version;
  std::string vrl_version;
  bool compiled = false;
  std::vector<VrlDiagnostic> diagnostics;
  std::string diagnostics_text;
  std::vector<VrlResult> results;
};

// The request as one compact JSON object: "abi", "program", "events", then "default_time" and
// "timezone" when present, and "enrichment_tables" when it holds a table.
std::string write_vrl_request(const VrlRequest& request);

// The envelope's "error" (absent when missing or null); a reading error otherwise.
Result<std::optional<std::string>> visit_vrl_envelope(std::string_view output);

// The whole answer; the reading error names the fault, its line and column.
Result<VrlResponse> visit_vrl_response(std::string_view output);

// The JSON values of the answer and its records: every member, absent ones as null.
nlohmann::json serialize_vrl_response(const VrlResponse& response);
nlohmann::json serialize_vrl_diagnostic(const VrlDiagnostic& diagnostic);
nlohmann::json serialize_vrl_label(const VrlLabel& label);
nlohmann::json serialize_vrl_result(const VrlResult& result);

}  // namespace ov::wasm
