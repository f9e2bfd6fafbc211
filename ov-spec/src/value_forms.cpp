/*
 * Reads and writes the small value forms of specs: parameter text, test secrets, test files and
 * evidence levels. Each read_* function returns the parsed value, or a message giving the accepted
 * form. Each *_to_value function builds the JSON shape its reader accepts, so written values read
 * back the same. test_file_bytes yields a test file's raw bytes, and secret_ref_of picks a
 * secretRef out of a table.
 */
#include "ov/spec/value_forms.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/base64.hpp"
#include "ov/core/quote.hpp"

namespace ov::objects {

using nlohmann::json;

namespace {

constexpr std::string_view param_text_form =
    R"(expected a string or { param = "<name>", format = "…{}…" })";
constexpr std::string_view test_secret_form =
    R"(a secret is { secretRef = "<Secret>" } or { required = true })";
constexpr std::string_view test_file_form = R"(a file is { text = "…" } or { base64 = "…" })";
constexpr std::string_view evidence_texts = R"("off", "failure", "trace" or "always")";
// parse_evidence casts an index to spec::Evidence and evidence_text indexes by the enum's value,
// so this order must match the enum's.
constexpr std::string_view evidence_names[] = {"off", "failure", "trace", "always"};

std::unexpected<std::string> refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace

// A string is literal text. A table may hold only param, which is required and a string, and
// format, which is optional and a string; any other key is refused.
std::expected<spec::ParamText, std::string> read_param_text(const json& value) {
  if (value.is_string()) return spec::ParamText{value.get<std::string>()};
  if (!value.is_object()) return refuse(param_text_form);
  const json* param = nullptr;
  const json* format = nullptr;
  for (const auto& [key, member] : value.items()) {
    if (key == "param") {
      param = &member;
    } else if (key == "format") {
      format = &member;
    } else {
      return refuse(param_text_form);
    }
  }
  if (param == nullptr || !param->is_string()) return refuse(param_text_form);
  if (format != nullptr && !format->is_string()) return refuse(param_text_form);
  spec::ParamRef ref{param->get<std::string>(), std::nullopt};
  if (format != nullptr) ref.format = format->get<std::string>();
  return spec::ParamText{std::move(ref)};
}

std::expected<spec::TestSecret, std::string> read_test_secret(const json& value) {
  // Exactly one member: secretRef with a string, or required set to true. {required = false} is
  // refused.
  if (!value.is_object() || value.size() != 1) return refuse(test_secret_form);
  const auto& [key, member] = *value.get_ref<const json::object_t&>().begin();
  if (key == "secretRef" && member.is_string()) return spec::TestSecret{member.get<std::string>()};
  // A secret with no secretRef stands for "required".
  if (key == "required" && member.is_boolean() && member.get<bool>()) return spec::TestSecret{};
  return refuse(test_secret_form);
}

std::expected<spec::TestFile, std::string> read_test_file(const json& value) {
  if (!value.is_object() || value.size() != 1) return refuse(test_file_form);
  const auto& [key, member] = *value.get_ref<const json::object_t&>().begin();
  // The member must be a string before its key is even looked at.
  if (!member.is_string()) return refuse(test_file_form);
  if (key == "text")
    return spec::TestFile{spec::TestFile::Encoding::text, member.get<std::string>()};
  if (key == "base64")
    return spec::TestFile{spec::TestFile::Encoding::base64, member.get<std::string>()};
  return refuse(test_file_form);
}

std::expected<spec::Evidence, std::string> read_evidence(const json& value) {
  if (!value.is_string()) return std::unexpected(fmt::format("evidence is {}", evidence_texts));
  return parse_evidence(value.get_ref<const std::string&>());
}

// The match is exact and case-sensitive, and the index in evidence_names becomes the enum value.
std::expected<spec::Evidence, std::string> parse_evidence(std::string_view text) {
  for (std::size_t i = 0; i < std::size(evidence_names); ++i)
    if (evidence_names[i] == text) return static_cast<spec::Evidence>(i);
  return std::unexpected(fmt::format("evidence {} is not {}", ov::quoted(text), evidence_texts));
}

std::string_view evidence_text(spec::Evidence evidence) {
  return evidence_names[static_cast<std::size_t>(evidence)];
}

json param_text_to_value(const spec::ParamText& text) {
  // A literal is written back as a plain string, and a reference as a table that has format only
  // when one is set.
  if (const auto* literal = std::get_if<std::string>(&text.value)) return *literal;
  const auto& ref = std::get<spec::ParamRef>(text.value);
  json object = {{"param", ref.param}};
  if (ref.format) object["format"] = *ref.format;
  return object;
}

json test_secret_to_value(const spec::TestSecret& secret) {
  if (secret.secret_ref) return {{"secretRef", *secret.secret_ref}};
  return {{"required", true}};
}

json test_file_to_value(const spec::TestFile& file) {
  // Any encoding other than text is written under the base64 key.
  const char* key = file.encoding == spec::TestFile::Encoding::text ? "text" : "base64";
  return {{key, file.content}};
}

json evidence_to_value(spec::Evidence evidence) { return std::string(evidence_text(evidence)); }

// Text content is returned as is. Base64 content has spaces, tabs, newlines, form feeds and
// carriage returns removed first, so line-wrapped base64 decodes.
std::expected<std::string, std::string> test_file_bytes(const spec::TestFile& file) {
  if (file.encoding == spec::TestFile::Encoding::text) return file.content;
  std::string text;
  text.reserve(file.content.size());
  for (char c : file.content)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') text.push_back(c);
  auto bytes = base64::decode(text);
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

// Matches the same shape as read_test_secret's secretRef case, but gives nothing instead of an
// error, and the view points into `value`.
std::optional<std::string_view> secret_ref_of(const json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const auto& [key, member] = *value.get_ref<const json::object_t&>().begin();
  if (key != "secretRef" || !member.is_string()) return std::nullopt;
  return std::string_view(member.get_ref<const std::string&>());
}

}  // namespace ov::objects
