#pragma once
// The JSON exchanged with the Telegraf-parser plug-in: the request, the raw answer and its
// records, the checked answer, and their JSON values for `telegraf-parse --output json`.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

namespace ov::wasm {

struct TelegrafSample {
  std::string name;      // the sample file's name
  std::string data_b64;  // its bytes in padded standard Base64
};

struct TelegrafParseRequest {
  std::uint32_t abi = 1;
  std::string parser;
  std::string config_toml;
  std::optional<std::string> metric_name;
  std::optional<std::string> default_time;
  std::vector<TelegrafSample> samples;
};

struct Metric {
  std::string name;
  std::map<std::string, std::string> tags;
  nlohmann::json fields = nlohmann::json::object();
  std::string time;
};

struct SampleResult {
  std::string sample;
  std::vector<Metric> metrics;
  std::string line_protocol;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
};

struct RawResponse {
  std::uint32_t abi = 0;
  std::string telegraf_version;
  std::optional<std::vector<SampleResult>> results;
  std::optional<std::vector<std::string>> parsers;
  std::optional<std::string> error;
};

struct TelegrafParseResponse {
  std::uint32_t abi = 0;
  std::string telegraf_version;
  std::vector<SampleResult> results;
};

// Padded standard Base64 (RFC 4648, "+" and "/").
std::string base64_encode(std::string_view bytes);

// The request as one compact JSON object, members in their declaration order.
std::string write_telegraf_request(const TelegrafParseRequest& request);

// The module's output read as a RawResponse; the reading error names the fault and position.
Result<RawResponse> read_raw_response(std::string_view output);

// The JSON values of the checked answer and its records, every member present.
nlohmann::json telegraf_response_json(const TelegrafParseResponse& response);
nlohmann::json sample_result_json(const SampleResult& result);
nlohmann::json metric_json(const Metric& metric);

}  // namespace ov::wasm
