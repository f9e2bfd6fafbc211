/*
 * Turns user text into name parts and file paths for imported objects. slug lowercases with full
 * Unicode case mapping and keeps ASCII letters, digits and the allowed punctuation, collapsing
 * each run of other characters into one hyphen. name_part trims the slug and, when it is too long,
 * truncates it and adds an 8-hex-digit hash suffix; it also reports whether the result equals the
 * slug as written. input_name and object_name derive an "imported-" name from an input's file
 * stem, and file_path places a name under the options' prefix. dedupe_paths and dedupe_names make
 * a list unique in order by appending "-2".
 */
#include "ov/spec/import/naming.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <set>

#include "ov/core/sha256.hpp"
#include "ov/core/utf8.hpp"

namespace ov::import {

std::string slug(std::string_view text, std::string_view allowed) {
  // Full case mapping: one character may become several (U+0130 gives "i" and U+0307).
  std::string lower;
  // The root locale keeps the mapping independent of the process locale.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  std::string out;
  utf8::for_each(lower, [&](char32_t c) {
    // Only ASCII can be kept; a non-ASCII letter, even after lowercasing, becomes a separator.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      (c < 0x80 && allowed.find(static_cast<char>(c)) != std::string_view::npos);
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else if (out.empty() || out.back() != '-') {
      out.push_back('-');
    }
  });
  // Leading and trailing hyphens are dropped; text with nothing kept gives the empty string.
  const std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

NamePart name_part(std::string_view text, std::string_view allowed, std::string_view fallback,
                   std::size_t max_bytes) {
  // Empty text gives the fallback's slug and is marked as not written that way.
  if (text.empty()) return {slug(fallback, allowed), false};
  // Computed only when needed: the first 8 hex digits of the SHA-256 of the original text, so
  // different texts that slug alike get different suffixes.
  const auto digits = [&] { return sha256::hex(sha256::of(text)).substr(0, 8); };
  const auto trimmed = [](std::string s) {
    // Dots are trimmed as well as hyphens, since slug keeps dots when the allowed set has them.
    const std::size_t first = s.find_first_not_of(".-");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(".-") - first + 1);
  };
  const std::string slugged = slug(text, allowed);
  std::string part = trimmed(slugged);
  // Text with nothing usable, such as "!!!", becomes the fallback slug, a hyphen and the 8 digits.
  if (part.empty()) return {slug(fallback, allowed) + "-" + digits(), false};
  if (part.size() > max_bytes) {
    // Nine bytes are reserved for "-" and the 8 digits; with max_bytes 20 the head keeps up to 11
    // bytes.
    const std::size_t head = max_bytes > 9 ? max_bytes - 9 : 0;
    part = trimmed(part.substr(0, head));
    part = (part.empty() ? slug(fallback, allowed) : part) + "-" + digits();
  }
  // Compared with the slug, not the raw text, so "Hello" giving "hello" still counts as written.
  const bool as_written = part == slugged;
  return {std::move(part), as_written};
}

std::string renamed_warning(std::string_view source, std::string_view name) {
  return std::string(source) + ": the name gives no valid name as it is; named " + std::string(name);
}

ObjectName input_name(const std::filesystem::path& input, std::string_view source,
                      std::string_view fallback) {
  const std::filesystem::path name = input.filename();
  std::string base;
  // A filename with no usable stem falls back to the given name.
  if (name.empty() || name == "." || name == "..") {
    base = std::string(fallback);
  } else {
    base = path_text(name.stem());
  }
  const NamePart part = name_part(base, ".", fallback);
  // A warning is added only when trimming, truncation or the fallback changed the slug.
  ObjectName out{"imported-" + part.text, std::nullopt};
  if (!part.as_written) out.warning = renamed_warning(source, out.name);
  return out;
}

std::string object_name(const std::filesystem::path& input, std::string_view fallback) {
  // With an empty source, the warning is built and then dropped.
  return input_name(input, "", fallback).name;
}

std::string file_path(const ImportOptions& options, std::string_view name) {
  std::string_view prefix = options.prefix;
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  while (name.starts_with("imported-")) name.remove_prefix(9);
  // For example, prefix "layers/" and name "imported-foo" give "layers/foo.toml"; every leading
  // "imported-" is removed.
  return std::string(prefix) + "/" + std::string(name) + ".toml";
}

namespace {

std::string with_suffix(std::string_view path) {
  // "a.toml" becomes "a-2.toml", and on a second clash "a-2-2.toml".
  if (path.ends_with(".toml")) return std::string(path.substr(0, path.size() - 5)) + "-2.toml";
  return std::string(path) + "-2.toml";
}

}  // namespace

void dedupe_paths(std::vector<ImportedFile>& files) {
  std::set<std::string> taken;
  for (ImportedFile& file : files) {
    while (taken.contains(file.path)) file.path = with_suffix(file.path);
    taken.insert(file.path);
  }
}

void dedupe_names(std::vector<std::string>& names) {
  std::set<std::string> taken;
  for (std::string& name : names) {
    while (taken.contains(name)) name += "-2";
    taken.insert(name);
  }
}

}  // namespace ov::import
