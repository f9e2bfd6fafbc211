/*
 * Turns a spec file's path and text into a loaded object with its canonical text, or into
 * diagnostics. load_file runs the path check, TOML parse, schema read, local rule check and
 * canonical size check in that order, and stops at the first failing stage. Every stage except the
 * rule check reports a single diagnostic. check_file calls load_file and keeps only the canonical
 * text.
 */
#include "ov/spec/loader.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/check.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::spec {

namespace {

std::unexpected<std::vector<Diagnostic>> one(Diagnostic d) {
  return std::unexpected(std::vector<Diagnostic>{std::move(d)});
}

// The canonical text of an object loaded from `text`, with the text's comments in their places,
// when it is within the limit; else its length.
std::expected<std::string, std::size_t> canonical_text(const SpecObject& object,
                                                       std::string_view text) {
  return canonical::write_document_within(objects::object_to_value(object),
                                          types::index(object.kind),
                                          canonical::collect_comments(text), max_canonical_bytes);
}

}  // namespace

bool is_spec_path(std::string_view path) {
  // Needs a relative path ending in ".toml", whose segments are non-empty and do not start with a
  // dot, with no control characters or backslashes. "a/b.toml" passes; ".toml", "a//b.toml",
  // "../b.toml" and "/a.toml" fail.
  if (path.size() < 5 || !path.ends_with(".toml")) return false;
  if (path.size() > max_path_bytes) return false;
  if (path.front() == '/') return false;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash - start);
    if (segment.empty() || segment.front() == '.') return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  bool ok = true;
  utf8::for_each(path, [&](char32_t cp) {
    if (utf8::is_control(cp) || cp == U'\\') ok = false;
  });
  return ok;
}

std::expected<SpecFile, std::vector<Diagnostic>> load_file(std::string_view path,
                                                           std::string_view text) {
  if (!is_spec_path(path))
    return one(file_error("spec.invalid_path", "invalid spec path " + ov::quoted(path), path));
  auto document = parse::parse_document(text);
  if (!document) {
    Diagnostic d = file_error("spec.syntax", std::move(document.error().message), path);
    // The parser's line is carried over so the syntax error points at it.
    d.line = document.error().line;
    return one(std::move(d));
  }
  auto object = objects::read_object(std::move(*document));
  if (!object) return one(file_error("spec.schema", std::move(object.error()), path));
  std::vector<Diagnostic> findings = file::check_object(path, *object);
  if (!findings.empty()) {
    // Findings are ordered by message, and stable_sort keeps equal messages in the order
    // check_object produced them.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.message < b.message; });
    return std::unexpected(std::move(findings));
  }
  auto canonical = canonical_text(*object, text);
  // An object over max_canonical_bytes fails with its canonical length in the message.
  if (!canonical)
    return one(file_error("spec.syntax",
                          fmt::format("file is {} bytes in canonical form, the limit is {}",
                                      canonical.error(), max_canonical_bytes),
                          path));
  return SpecFile{std::move(*object), std::string(path), std::move(*canonical)};
}

std::expected<std::string, std::vector<Diagnostic>> check_file(std::string_view path,
                                                               std::string_view text) {
  auto loaded = load_file(path, text);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(loaded->canonical);
}

}  // namespace ov::spec
