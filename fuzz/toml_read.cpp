// A TOML text through the lexer and the reader. The lexer's tokens are slices of the text in
// order; a document that reads is written by the TOML writer and, line by line, by the canonical
// form's value writer, and each text reads back exactly equal to it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/canonical_json.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/toml_lexer.hpp"
#include "ov/spec/toml_reader.hpp"
#include "ov/spec/toml_writer.hpp"
#include "property.hpp"

namespace {

std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void check_tokens(std::string_view text) {
  ov::toml::Lexer lexer(text);
  std::size_t next = 0;
  for (;;) {
    const auto token = lexer.next();
    if (!token) return;
    if (token->kind == ov::toml::TokenKind::end) return;
    fuzz::require(token->offset >= next && token->offset + token->text.size() <= text.size() &&
                      token->text.data() == text.data() + token->offset,
                  "a token is a slice of the text after the one before it");
    next = token->offset + token->text.size();
  }
}

void check_read_back(const nlohmann::json& document, const std::string& written,
                     const ov::toml::ReadOptions& options, std::string_view writer) {
  const auto again = ov::toml::read(written, options);
  fuzz::require(again.has_value(), writer, [&] {
    return "the written text reads\n" + written + "\n---\n" + again.error().message;
  });
  fuzz::require(ov::json::exactly_equal(document, *again), writer, [&] {
    return "the written text reads back exactly equal\n" + dump(document) + "\n---\n" + written +
           "\n---\n" + dump(*again);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  check_tokens(text);
  (void)ov::toml::check_nesting(text, 32);

  ov::toml::ReadOptions options;
  options.limits = ov::toml::Limits{};
  options.on_date_time = [](std::span<const ov::json::PathStep>, std::string_view) {};
  const auto document = ov::toml::read(text, options);
  if (!document) return 0;

  const auto written = ov::toml::write(*document);
  fuzz::require(written.has_value(), "a document that reads can be written", [&] { return written.error(); });
  check_read_back(*document, *written, options, "toml::write");

  std::string lines;
  for (const auto& [key, value] : document->items())
    lines += ov::canonical::key_text(key) + " = " + ov::canonical::write_value(value) + "\n";
  check_read_back(*document, lines, options, "canonical::write_value");
  return 0;
}
