// The produced documents as spec files: JSON written as TOML by the one TOML writer, checked to
// read back as written, then loaded as a spec file, whose canonical text is what the import
// returns.
#include "ov/runner/import.hpp"
#include "ov/spec/loader.hpp"
#include "ov/spec/toml_writer.hpp"

namespace ov::runner_import {

std::expected<std::string, RecordingImportError> render_spec_file(std::string_view path,
                                                                  const nlohmann::json& document) {
  auto invalid = [](std::string message) {
    return std::unexpected(RecordingImportError{RecordingImportError::Kind::InvalidTest, std::move(message)});
  };
  if (!document.is_object()) return invalid("a spec document must be a table");
  auto text = toml::write(document);
  if (!text) return invalid(std::move(text.error()));
  if (auto exact = toml::check_reads_back(*text, document); !exact)
    return invalid(std::move(exact.error()));
  auto loaded = spec::check_file(path, *text);
  if (!loaded) {
    std::string messages;
    for (const Diagnostic& diagnostic : loaded.error()) {
      if (!messages.empty()) messages += "; ";
      messages += diagnostic.message;
    }
    return invalid(std::move(messages));
  }
  return std::move(*loaded);
}

}  // namespace ov::runner_import
