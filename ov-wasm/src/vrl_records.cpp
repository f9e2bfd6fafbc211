/*
 * Encodes requests for a VRL module as JSON text and decodes its JSON replies into typed records,
 * then back into nlohmann::json. write_vrl_request builds the request string. visit_vrl_envelope
 * reads just an error key from a reply, while visit_vrl_response reads the full reply by nesting
 * read_diagnostic, read_label and read_result on one json::RecordReader. The serialize_vrl_*
 * functions walk the same records from the response down to labels, writing every key and using
 * null for unset optional values.
 */
#include "ov/wasm/vrl_records.hpp"

#include "ov/core/json_record.hpp"
#include "ov/core/json_text.hpp"

namespace ov::wasm {

namespace {

using json::RecordReader;

// Upper bounds passed to unsigned_integer together with the type name the reader reports; abi is
// checked against the 32-bit bound, diagnostic codes and label offsets against the 64-bit one.
constexpr std::uint64_t u32_max = 4294967295u;
constexpr std::uint64_t u64_max = UINT64_MAX;

// All four keys are required; the switch index follows the order of fields, with end taken by
// default.
Result<VrlLabel> read_label(RecordReader& r) {
  static constexpr json::Field fields[] = {json::required("message"), json::required("primary"),
                                           json::required("start"), json::required("end")};
  VrlLabel label;
  TRY(r.record("struct VrlLabel", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(label.message, r.text());
      case 1: return r.store(label.primary, r.boolean());
      case 2: return r.store(label.start, r.unsigned_integer(u64_max, "u64"));
      default: return r.store(label.end, r.unsigned_integer(u64_max, "u64"));
    }
  }));
  return label;
}

// severity, code and message are required while labels and notes are defaulted; labels are read
// one by one through read_label on the same reader.
Result<VrlDiagnostic> read_diagnostic(RecordReader& r) {
  static constexpr json::Field fields[] = {json::required("severity"), json::required("code"),
                                           json::required("message"), json::defaulted("labels"),
                                           json::defaulted("notes")};
  VrlDiagnostic d;
  TRY(r.record("struct VrlDiagnostic", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(d.severity, r.text());
      case 1: return r.store(d.code, r.unsigned_integer(u64_max, "u64"));
      case 2: return r.store(d.message, r.text());
      case 3: return r.store(d.labels, r.list([&] { return read_label(r); }));
      default: return r.store(d.notes, r.texts());
    }
  }));
  return d;
}

// event is required and read as any JSON value; output is defaulted and dropped is required.
Result<VrlResult> read_result(RecordReader& r) {
  static constexpr json::Field fields[] = {json::required("event"), json::defaulted("output"),
                                           json::required("dropped"), json::defaulted("error")};
  VrlResult result;
  TRY(r.record("struct VrlResult", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(result.event, r.value());
      case 1: {
        // A JSON null output is stored as nullopt, so a null and an absent output look the same
        // afterwards, and serialize_vrl_result writes null for both.
        TRY_ASSIGN(auto v, r.value());
        result.output = v.is_null() ? std::nullopt : std::optional<nlohmann::json>(std::move(v));
        return {};
      }
      case 2: return r.store(result.dropped, r.boolean());
      default: return r.store(result.error, r.optional_text());
    }
  }));
  return result;
}

// Writes the text or, when it is unset, an explicit null, so the key is always present in the
// object.
void add_optional_text(nlohmann::json& object, const char* key,
                       const std::optional<std::string>& text) {
  object[key] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

// program and the events array are always written; each event is written in compact form with
// commas between, so no events give "events":[]. default_time, timezone and enrichment_tables are
// appended only when set or non-empty.
std::string write_vrl_request(const VrlRequest& request) {
  std::string out = "{\"abi\":" + std::to_string(request.abi) + ",\"program\":";
  json::append_string(out, request.program);
  out += ",\"events\":[";
  for (std::size_t i = 0; i < request.events.size(); ++i) {
    if (i > 0) out += ',';
    out += json::to_compact(request.events[i]);
  }
  out += ']';
  if (request.default_time) {
    out += ",\"default_time\":";
    json::append_string(out, *request.default_time);
  }
  if (request.timezone) {
    out += ",\"timezone\":";
    json::append_string(out, *request.timezone);
  }
  if (!request.enrichment_tables.empty()) {
    nlohmann::json tables = nlohmann::json::object();
    // Each table's rows become one member of an object keyed by table name, and the object is then
    // written compactly as a whole.
    for (const auto& [name, rows] : request.enrichment_tables) tables[name] = rows;
    out += ",\"enrichment_tables\":" + json::to_compact(tables);
  }
  out += '}';
  return out;
}

// Reads a reply as a record whose only listed key is error and returns that text when the reply
// carried one; the reader is finished after the record.
Result<std::optional<std::string>> visit_vrl_envelope(std::string_view output) {
  static constexpr json::Field fields[] = {json::defaulted("error")};
  RecordReader r(output);
  std::optional<std::string> error;
  // The index is ignored because fields has a single entry.
  TRY(r.record("struct Raw", fields,
               [&](std::size_t) -> Result<void> { return r.store(error, r.optional_text()); }));
  TRY(r.finish());
  return error;
}

// abi, both version strings and compiled are required, with abi bounded to 32 bits; diagnostics,
// diagnostics_text and results are defaulted. The reader is finished after the record, as in
// visit_vrl_envelope.
Result<VrlResponse> visit_vrl_response(std::string_view output) {
  static constexpr json::Field fields[] = {
      json::required("abi"),          json::required("vector_version"),
      json::required("vrl_version"),  json::required("compiled"),
      json::defaulted("diagnostics"), json::defaulted("diagnostics_text"),
      json::defaulted("results")};
  RecordReader r(output);
  VrlResponse response;
  TRY(r.record("struct VrlResponse", fields, [&](std::size_t i) -> Result<void> {
    switch (i) {
      case 0: return r.store(response.abi, r.unsigned_integer(u32_max, "u32"));
      case 1: return r.store(response.vector_version, r.text());
      case 2: return r.store(response.vrl_version, r.text());
      case 3: return r.store(response.compiled, r.boolean());
      case 4: return r.store(response.diagnostics, r.list([&] { return read_diagnostic(r); }));
      case 5: return r.store(response.diagnostics_text, r.text());
      default: return r.store(response.results, r.list([&] { return read_result(r); }));
    }
  }));
  TRY(r.finish());
  return response;
}

// start and end are written as the unsigned 64-bit numbers that were read.
nlohmann::json serialize_vrl_label(const VrlLabel& label) {
  return nlohmann::json{{"message", label.message},
                        {"primary", label.primary},
                        {"start", label.start},
                        {"end", label.end}};
}

// labels is always an array, empty when the diagnostic has none.
nlohmann::json serialize_vrl_diagnostic(const VrlDiagnostic& diagnostic) {
  nlohmann::json labels = nlohmann::json::array();
  for (const auto& label : diagnostic.labels) labels.push_back(serialize_vrl_label(label));
  return nlohmann::json{{"severity", diagnostic.severity},
                        {"code", diagnostic.code},
                        {"message", diagnostic.message},
                        {"labels", std::move(labels)},
                        {"notes", diagnostic.notes}};
}

nlohmann::json serialize_vrl_result(const VrlResult& result) {
  nlohmann::json object = nlohmann::json::object();
  object["event"] = result.event;
  // An unset output becomes null.
  object["output"] = result.output ? *result.output : nlohmann::json(nullptr);
  object["dropped"] = result.dropped;
  add_optional_text(object, "error", result.error);
  return object;
}

// Writes every key visit_vrl_response reads, with diagnostics and results always arrays, empty
// when there are none.
nlohmann::json serialize_vrl_response(const VrlResponse& response) {
  nlohmann::json diagnostics = nlohmann::json::array();
  for (const auto& d : response.diagnostics) diagnostics.push_back(serialize_vrl_diagnostic(d));
  nlohmann::json results = nlohmann::json::array();
  for (const auto& result : response.results) results.push_back(serialize_vrl_result(result));
  return nlohmann::json{{"abi", response.abi},
                        {"vector_version", response.vector_version},
                        {"vrl_version", response.vrl_version},
                        {"compiled", response.compiled},
                        {"diagnostics", std::move(diagnostics)},
                        {"diagnostics_text", response.diagnostics_text},
                        {"results", std::move(results)}};
}

}  // namespace ov::wasm
