// A Chrome Recorder export, read by the program's JSON reader and converted: the Test file reads
// as TOML, and no comment line of its script holds a line terminator (so no recorded text ends a
// comment and runs as code); the script tokenizes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/json_read.hpp"
#include "ov/runner/check.hpp"
#include "ov/runner/import.hpp"
#include "ov/spec/toml_reader.hpp"
#include "property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto recording = ov::json::value_from_bytes(fuzz::text_of(data, size));
  if (!recording) return 0;
  ov::runner_import::RecordingImportOptions options;
  options.name = "fuzz";
  options.owner = "team";
  options.interval = "5m";
  const auto converted = ov::runner_import::convert_recording(options, *recording);
  if (!converted) return 0;

  const auto document = ov::parse::parse_document(converted->test.text);
  fuzz::require(document.has_value(), "the Test file reads", converted->test.text);
  const nlohmann::json::json_pointer at("/spec/script");
  fuzz::require(document->contains(at) && document->at(at).is_string(), "the Test file has a script");
  const std::string script = document->at(at).get<std::string>();
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::string_view line = std::string_view(script).substr(start, end - start);
    if (line.find_first_not_of(' ') != std::string_view::npos &&
        line.substr(line.find_first_not_of(' ')).starts_with("//")) {
      fuzz::require(line.find('\r') == std::string_view::npos &&
                        line.find("\xE2\x80\xA8") == std::string_view::npos &&
                        line.find("\xE2\x80\xA9") == std::string_view::npos,
                    "a comment line of the script holds no line terminator", line);
    }
    start = end + 1;
  }
  const auto tokens = ov::runner_check::tokenize(script);
  fuzz::require(tokens.has_value(), "the script tokenizes", script);
  if (converted->monitor) {
    fuzz::require(ov::parse::parse_document(converted->monitor->text).has_value(), "the Monitor file reads",
                  converted->monitor->text);
  }
  return 0;
}
