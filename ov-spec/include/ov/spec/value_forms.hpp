#pragma once
// The value forms that stand inside test records: a text that may come from a parameter, a
// test's secret, a test's file and the evidence setting; their readers and writers.

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov::spec {

// A reference to a test parameter, with an optional format holding "{}".
struct ParamRef {
  std::string param;
  std::optional<std::string> format;
  bool operator==(const ParamRef&) const = default;
};

// A text written out, or taken from a test parameter at run time.
struct ParamText {
  std::variant<std::string, ParamRef> value;
  bool operator==(const ParamText&) const = default;
};

// How a test obtains a secret: from a named Secret object, or given at run time (no name).
struct TestSecret {
  std::optional<std::string> secret_ref;
  bool operator==(const TestSecret&) const = default;
};

// A file handed to a browser test, as text or as Base64 kept exactly as written.
struct TestFile {
  enum class Encoding { text, base64 };
  Encoding encoding = Encoding::text;
  std::string content;
  bool operator==(const TestFile&) const = default;
};

// How much evidence a test run keeps.
enum class Evidence { off, failure, trace, always };

}  // namespace ov::spec

namespace ov::objects {

// A string, or a table of `param` (a string) and an optional `format` (a string).
std::expected<spec::ParamText, std::string> read_param_text(const nlohmann::json& value);
// { secretRef = "<Secret>" } or { required = true }.
std::expected<spec::TestSecret, std::string> read_test_secret(const nlohmann::json& value);
// { text = "…" } or { base64 = "…" }.
std::expected<spec::TestFile, std::string> read_test_file(const nlohmann::json& value);
// One of the texts "off", "failure", "trace", "always".
std::expected<spec::Evidence, std::string> read_evidence(const nlohmann::json& value);
// The evidence named by a text, exactly.
std::expected<spec::Evidence, std::string> parse_evidence(std::string_view text);
// The text form of an evidence setting.
std::string_view evidence_text(spec::Evidence evidence);

// The JSON forms written back: a string or { param, format }; { secretRef } or
// { required = true }; { text } or { base64 }; the evidence text.
nlohmann::json param_text_to_value(const spec::ParamText& text);
nlohmann::json test_secret_to_value(const spec::TestSecret& secret);
nlohmann::json test_file_to_value(const spec::TestFile& file);
nlohmann::json evidence_to_value(spec::Evidence evidence);

// The bytes of a file: the text's UTF-8 bytes, or the strictly decoded Base64 (ASCII blanks
// removed first); a failure gives "base64 does not decode: {kind} at {position}".
std::expected<std::string, std::string> test_file_bytes(const spec::TestFile& file);

// The Secret name of a value that is exactly { secretRef = "<name>" }.
std::optional<std::string_view> secret_ref_of(const nlohmann::json& value);

}  // namespace ov::objects
