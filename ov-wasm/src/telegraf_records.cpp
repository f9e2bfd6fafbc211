/*
 * Builds the JSON request sent to a Telegraf parser module and turns the module's JSON reply into
 * typed records, then into nlohmann::json for callers. write_telegraf_request assembles the
 * request text by hand with json::append_string. read_raw_response drives one json::RecordReader
 * over the reply and descends through read_sample_result and read_metric for the nested lists.
 * metric_json, sample_result_json and telegraf_response_json map the typed records back to JSON
 * objects. base64_encode is a standalone helper over OpenSSL's EVP_EncodeBlock.
 */
#include "ov/wasm/telegraf_records.hpp"

#include <openssl/evp.h>

#include "ov/core/json_record.hpp"
#include "ov/core/json_text.hpp"

namespace ov::wasm {

namespace {

using json::RecordReader;

// The callback's index is the position of a key in fields, so the switch cases must stay in the
// same order as the array, with the last key, time, falling to default.
Result<Metric> read_metric(RecordReader& r) {
  static constexpr json::Field fields[] = {json::required("name"), json::defaulted("tags"),
                                           json::defaulted("fields"), json::required("time")};
  Metric metric;
  TRY(r.record("struct Metric", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(metric.name, r.text());
      case 1:
        // Clearing first means that if this case runs more than once, the map holds only the
        // entries of the last tags object; within one object, a repeated key keeps its last value.
        metric.tags.clear();
        return r.map([&](std::string key) -> Result<void> {
          TRY_ASSIGN(metric.tags[std::move(key)], r.text());
          return {};
        });
      case 2:
        // Starting from an empty object means a present but empty fields map serializes as {}
        // rather than the null a default nlohmann::json holds.
        metric.fields = nlohmann::json::object();
        return r.map([&](std::string key) -> Result<void> {
          // A field value is kept as the module wrote it: "-0" or an integer beyond 64 bits
          // stays as written rather than turning into a double.
          TRY_ASSIGN(metric.fields[std::move(key)], r.value_keeping_integers());
          return {};
        });
      default: return r.store(metric.time, r.text());
    }
  }));
  return metric;
}

// Only sample is required; metrics are read element by element through read_metric on the same
// reader, and the switch order again follows fields.
Result<SampleResult> read_sample_result(RecordReader& r) {
  static constexpr json::Field fields[] = {json::required("sample"), json::defaulted("metrics"),
                                           json::defaulted("line_protocol"),
                                           json::defaulted("warnings"), json::defaulted("error")};
  SampleResult result;
  TRY(r.record("struct SampleResult", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(result.sample, r.text());
      case 1: return r.store(result.metrics, r.list([&] { return read_metric(r); }));
      case 2: return r.store(result.line_protocol, r.text());
      case 3: return r.store(result.warnings, r.texts());
      default: return r.store(result.error, r.optional_text());
    }
  }));
  return result;
}

}  // namespace

// Four characters per started group of three bytes, padding included: 5 bytes give 4 * ((5 + 2) /
// 3) = 8 characters. Empty input returns the empty string without calling OpenSSL.
std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (out.empty()) return out;
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  // EVP_EncodeBlock returns the number of characters it encoded, and the string is trimmed to that
  // length.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Writes the request directly as text with keys in a fixed order; metric_name and default_time are
// left out entirely when unset rather than written as null, and each sample becomes an object of
// name and data_b64.
std::string write_telegraf_request(const TelegrafParseRequest& request) {
  std::string out = "{\"abi\":" + std::to_string(request.abi) + ",\"parser\":";
  json::append_string(out, request.parser);
  out += ",\"config_toml\":";
  json::append_string(out, request.config_toml);
  if (request.metric_name) {
    out += ",\"metric_name\":";
    json::append_string(out, *request.metric_name);
  }
  if (request.default_time) {
    out += ",\"default_time\":";
    json::append_string(out, *request.default_time);
  }
  out += ",\"samples\":[";
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    // The comma goes before every sample but the first, so an empty list gives "samples":[].
    if (i > 0) out += ',';
    out += "{\"name\":";
    json::append_string(out, request.samples[i].name);
    out += ",\"data_b64\":";
    json::append_string(out, request.samples[i].data_b64);
    out += '}';
  }
  out += "]}";
  return out;
}

// abi is the only required key and must fit in 32 bits; results and parsers go through optional,
// and the reader is finished only after the whole record was read.
Result<RawResponse> read_raw_response(std::string_view output) {
  static constexpr json::Field fields[] = {json::required("abi"), json::defaulted("telegraf_version"),
                                           json::defaulted("results"), json::defaulted("parsers"),
                                           json::defaulted("error")};
  RecordReader r(output);
  RawResponse response;
  TRY(r.record("struct RawResponse", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(response.abi, r.unsigned_integer(4294967295u, "u32"));
      case 1: return r.store(response.telegraf_version, r.text());
      case 2:
        return r.store(response.results, r.optional([&] {
          return r.list([&] { return read_sample_result(r); });
        }));
      case 3: return r.store(response.parsers, r.optional([&] { return r.texts(); }));
      default: return r.store(response.error, r.optional_text());
    }
  }));
  TRY(r.finish());
  return response;
}

nlohmann::json metric_json(const Metric& metric) {
  nlohmann::json object = nlohmann::json::object();
  object["name"] = metric.name;
  object["tags"] = metric.tags;
  object["fields"] = metric.fields;
  object["time"] = metric.time;
  return object;
}

nlohmann::json sample_result_json(const SampleResult& result) {
  nlohmann::json metrics = nlohmann::json::array();
  for (const auto& metric : result.metrics) metrics.push_back(metric_json(metric));
  nlohmann::json object = nlohmann::json::object();
  object["sample"] = result.sample;
  object["metrics"] = std::move(metrics);
  object["line_protocol"] = result.line_protocol;
  object["warnings"] = result.warnings;
  // An absent error becomes an explicit null, so the key is always present.
  object["error"] = result.error ? nlohmann::json(*result.error) : nlohmann::json(nullptr);
  return object;
}

// Only abi, telegraf_version and results are emitted; results is always an array, empty when there
// are none.
nlohmann::json telegraf_response_json(const TelegrafParseResponse& response) {
  nlohmann::json results = nlohmann::json::array();
  for (const auto& result : response.results) results.push_back(sample_result_json(result));
  nlohmann::json object = nlohmann::json::object();
  object["abi"] = response.abi;
  object["telegraf_version"] = response.telegraf_version;
  object["results"] = std::move(results);
  return object;
}

}  // namespace ov::wasm
