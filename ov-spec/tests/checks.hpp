#pragma once
// Test helpers for the rule checker: objects from TOML snippets and their findings as text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/check.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::spec::testing {

// A document of `kind` with the given metadata lines, then `body`.
inline std::string object_text(std::string_view kind, std::string_view body,
                               std::string_view metadata = "name = \"a\"\nowner = \"team\"\n") {
  return "apiVersion = \"v1\"\nkind = \"" + std::string(kind) + "\"\n[metadata]\n" +
         std::string(metadata) + std::string(body);
}

// The object read from `text`; fails the test when it does not read.
inline SpecObject read_text(std::string_view text) {
  auto document = parse::parse_document(text);
  EXPECT_TRUE(document) << text;
  if (!document) return {};
  auto object = objects::read_object(std::move(*document));
  EXPECT_TRUE(object) << (object ? "" : object.error()) << "\n" << text;
  return object ? std::move(*object) : SpecObject{};
}

// One finding as "code | message | path" ("-" for no path).
inline std::string show(const Diagnostic& d) {
  return d.code + " | " + d.message + " | " + (d.path ? *d.path : "-");
}

// The checker's findings for `text` at `path`, in production order.
inline std::vector<std::string> findings_at(std::string_view path, std::string_view text) {
  std::vector<std::string> out;
  for (const auto& d : file::check_object(path, read_text(text))) out.push_back(show(d));
  return out;
}

// The findings of a `kind` object with `body`, in its own directory.
inline std::vector<std::string> findings_of(std::string_view kind, std::string_view body) {
  const auto parsed = types::parse_spec_kind(kind);
  EXPECT_TRUE(parsed);
  return findings_at(std::string(file::kind_directory(*parsed)) + "a.toml",
                     object_text(kind, body));
}

// A table row: a body and the findings it gives.
struct RuleCase {
  std::string body;
  std::vector<std::string> want;
};

// Checks each row as a `kind` object.
inline void expect_findings(std::string_view kind, const std::vector<RuleCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(findings_of(kind, c.body), c.want) << c.body;
}

}  // namespace ov::spec::testing
