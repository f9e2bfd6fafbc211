/*
 * Checks the canonical TOML writer on whole documents. Each source is read with toml::read and
 * then written by write_document, using the layout of a given kind and the comments that
 * collect_comments finds in the same source. Most tests compare the result with an expected text.
 * They then pass that expected text through again, so the canonical form must be a fixed point.
 * The golden rows share one header and differ only in their spec bodies. The comment cases all use
 * the Test layout, and the last test checks the key paths that comments are filed under.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/kinds.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::canonical {
namespace {

using types::SpecKind;

// The canonical text of a TOML source read as a document of `kind`, its comments kept.
std::string canonical(SpecKind kind, std::string_view source) {
  // Reads with empty options. The streamed message touches error() only when the read failed,
  // because a successful result has no error to print.
  auto document = toml::read(source, {});
  EXPECT_TRUE(document) << (document ? "" : document.error().message);
  // A failed read yields an empty string, so the caller's EXPECT_EQ also fails instead of
  // dereferencing a missing document.
  if (!document) return {};
  // The layout comes from the SpecKind argument through types::index, not from the document's own
  // kind text. The comments come from the same source, so their paths match the parsed document.
  return write_document(*document, types::index(kind), collect_comments(source));
}

// The head that every golden source and expected text begin with. Its kind text "K" does not
// choose the layout, because Golden::kind does.
const std::string header = "apiVersion = \"v1\"\nkind = \"K\"\n\n[metadata]\nname = \"a\"\n";

// The source has its keys and tables out of order. The result puts apiVersion and kind first, name
// before owner, precedence before agentKind, and sub-tables after their parent's plain keys.
TEST(CanonicalDocument, LayerExample) {
  const std::string source = R"(kind = "Layer"
[spec.instances."inputs.cpu".options]
percpu = true
[metadata]
owner = "admins"
name = "base"
[spec]
agentKind = "telegraf"
precedence = 400
)";
  const std::string want = "apiVersion = \"v1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"base\"\n"
                           "owner = \"admins\"\n\n[spec]\nprecedence = 400\nagentKind = \"telegraf\"\n"
                           "\n[spec.instances.\"inputs.cpu\".options]\npercpu = true\n";
  // apiVersion is prepended so that kind comes after it in the source, and the writer still has to
  // put metadata and spec in place. The second check writes the expected text again and must get
  // it back unchanged.
  EXPECT_EQ(canonical(SpecKind::Layer, "apiVersion = \"v1\"\n" + source), want);
  EXPECT_EQ(canonical(SpecKind::Layer, want), want);
}

// One row of the parameterized suite. Its name becomes the test's name through the lambda below,
// so it must be a valid gtest name of letters, digits and underscores.
struct Golden {
  const char* name;
  SpecKind kind;
  std::string source;  // the body after the common header
  std::string want;
};

class CanonicalGolden : public ::testing::TestWithParam<Golden> {};

// The header is added to both the source and the expected text. The second expectation checks that
// the canonical text is a fixed point.
TEST_P(CanonicalGolden, Writes) {
  const Golden& g = GetParam();
  const std::string want = header + g.want;
  EXPECT_EQ(canonical(g.kind, header + g.source), want);
  EXPECT_EQ(canonical(g.kind, want), want) << "canonical text written again";
}

// In LayerUsesAndInstances, web's four-entry with becomes inline, db's five entries stay a
// sub-table, and sibling tables come out in key order: db before web, merge before options. In
// TemplateParamsAt120And121Bytes, the inline form of a with 83 x's is 2+7+8+2+14+1+83+3 = 120
// bytes and is written inline, while b's 84 y's make 121 bytes and b stays a table. QuotedKeys
// orders "" before Zed before "a b" by raw bytes. EmptyTables writes an empty table as {}.
const Golden goldens[] = {
    {"LayerUsesAndInstances", SpecKind::Layer,
     R"(
[spec]
agentKind = "telegraf"
[spec.uses.web.with]
a = 1
b = 2
c = 3
d = 4
[spec.uses.web]
template = "http"
[spec.uses.db]
template = "sql"
with = { a = 1, b = 2, c = 3, d = 4, e = 5 }
tags = { team = "x" }
alertLabels = { sev = "page" }
[spec.instances."inputs.cpu".options]
percpu = true
[spec.instances."inputs.cpu".merge]
"tags.x" = "append"
)",
     R"(
[spec]
agentKind = "telegraf"

[spec.uses.db]
template = "sql"
alertLabels = { sev = "page" }

[spec.uses.db.with]
a = 1
b = 2
c = 3
d = 4
e = 5

[spec.uses.db.tags]
team = "x"

[spec.uses.web]
template = "http"
with = { a = 1, b = 2, c = 3, d = 4 }

[spec.instances."inputs.cpu".merge]
"tags.x" = "append"

[spec.instances."inputs.cpu".options]
percpu = true
)"},
    {"BrowserTestWithCookies", SpecKind::Test,
     R"(
[spec]
timeout = "30s"
[spec.browser]
locale = "de-DE"
viewport = { width = 800, height = 600 }
startUrl = "https://x"
[[spec.browser.cookies]]
value = "v"
name = "sid"
secure = true
[[spec.browser.cookies]]
name = "b"
value = "w"
)",
     R"(
[spec]
timeout = "30s"

[spec.browser]
startUrl = "https://x"
viewport = { height = 600, width = 800 }
locale = "de-DE"

[[spec.browser.cookies]]
name = "sid"
value = "v"
secure = true

[[spec.browser.cookies]]
name = "b"
value = "w"
)"},
    {"BrowserInline", SpecKind::Test,
     R"(
[spec.browser]
viewport = { width = 800, height = 600 }
startUrl = "https://x"
)",
     R"(
[spec]
browser = { startUrl = "https://x", viewport = { height = 600, width = 800 } }
)"},
    {"SuiteNotifyTables", SpecKind::Suite,
     R"(
[spec]
tests = ["a"]
[[spec.notify]]
url = "https://h"
kind = "webhook"
)",
     R"(
[spec]
tests = ["a"]

[[spec.notify]]
kind = "webhook"
url = "https://h"
)"},
    {"SuiteNotifyInlineWithSecretRef", SpecKind::Suite,
     R"(
[spec]
tests = ["a"]
[[spec.notify]]
url = "https://h"
kind = "webhook"
[[spec.notify]]
secretRef = "s"
kind = "slack"
)",
     R"(
[spec]
tests = ["a"]
notify = [{ kind = "webhook", url = "https://h" }, { kind = "slack", secretRef = "s" }]
)"},
    {"RolloutPolicy", SpecKind::RolloutPolicy,
     R"(
[[spec.stages]]
bakeTime = "1h"
selector = { env = "canary" }
name = "canary"
[[spec.stages]]
name = "all"
[spec.appliesTo]
kind = "Layer"
)",
     R"(
[spec]
appliesTo = { kind = "Layer" }

[[spec.stages]]
name = "canary"
selector = { env = "canary" }
bakeTime = "1h"

[[spec.stages]]
name = "all"
)"},
    {"TemplateParamsAt120And121Bytes", SpecKind::Template,
     "\n[spec]\nagentKind = \"telegraf\"\n[spec.params.a]\ndescription = \"" + std::string(83, 'x') +
         "\"\ntype = \"string\"\n[spec.params.b]\ntype = \"string\"\ndescription = \"" +
         std::string(84, 'y') + "\"\n",
     "\n[spec]\nagentKind = \"telegraf\"\n\n[spec.params]\na = { type = \"string\", description = \"" +
         std::string(83, 'x') + "\" }\n\n[spec.params.b]\ndescription = \"" + std::string(84, 'y') +
         "\"\ntype = \"string\"\n"},
    {"TemplateParamsAllSubTables", SpecKind::Template,
     "\n[spec.params.b]\ntype = \"string\"\ndescription = \"" + std::string(84, 'y') + "\"\n",
     "\n[spec.params.b]\ndescription = \"" + std::string(84, 'y') + "\"\ntype = \"string\"\n"},
    {"QuotedKeys", SpecKind::Environment,
     R"(
[spec]
selector = { env = "prod" }
[spec.values]
"a b" = 1
"" = 2
Zed = 3
[spec.values."x.y".z]
w = 1
)",
     R"(
[spec]
selector = { env = "prod" }

[spec.values]
"" = 2
Zed = 3
"a b" = 1

[spec.values."x.y".z]
w = 1
)"},
    {"EmptyTables", SpecKind::Test, "\n[spec]\n[spec.desktop]\n",
     "\n[spec]\ndesktop = {}\n"},
    {"EmptySpec", SpecKind::Test, "\n[spec]\n", "\n[spec]\n"},
    {"InlineArrayKeepsHeader", SpecKind::Targets,
     "\n[spec]\n[[spec.hosts]]\nname = \"a\"\n", "\n[spec]\nhosts = [{ name = \"a\" }]\n"},
};

// Names each instance after its Golden::name.
INSTANTIATE_TEST_SUITE_P(Families, CanonicalGolden, ::testing::ValuesIn(goldens),
                         [](const auto& info) { return std::string(info.param.name); });

// A document without apiVersion and kind gets neither added, and its leading comment stays on top.
TEST(CanonicalDocument, WithoutHeaderKeys) {
  EXPECT_EQ(canonical(SpecKind::Test, "# note\n[metadata]\nname = \"a\"\n"),
            "# note\n[metadata]\nname = \"a\"\n");
}

// Each case is a source and the text written for it with the Test layout. Comments on header lines
// and inside multi-line arrays are dropped. A comment after a closing bracket or value is kept,
// with two spaces before its '#'.
TEST(CanonicalComments, Places) {
  // A case's name is streamed with its failure so the failing row can be found.
  struct Case {
    const char* name;
    std::string source;
    std::string want;
  };
  // A comment above a table turned inline moves above its key. Comments directly above a header
  // belong to that header. Comments at the end of the file trail after a blank line. Dotted keys
  // become a sub-table and each keeps its own comment. CRLF comes out as LF, and text after '#'
  // keeps its inner spacing.
  const Case cases[] = {
      {"top of file", "# top\n\n  # two  \napiVersion = \"v1\"\n",
       "# top\n# two\napiVersion = \"v1\"\n"},
      {"after a value", "apiVersion = \"v1\"   # the version   \n",
       "apiVersion = \"v1\"  # the version\n"},
      {"header lines and brackets drop theirs",
       "[metadata] # gone\nname = \"a\"\nlabels = [ # gone\n  \"x\", # gone\n] # kept\n"
       "[spec] # gone\nselector = { a = 1 } # kept too\n",
       "[metadata]\nname = \"a\"\nlabels = [\"x\"]  # kept\n\n[spec]\nselector = { a = 1 }  # kept "
       "too\n"},
      {"table turned inline",
       "[metadata]\nname = \"a\"\n# the browser\n[spec.browser]\nstartUrl = \"u\"\n",
       "[metadata]\nname = \"a\"\n\n[spec]\n# the browser\nbrowser = { startUrl = \"u\" }\n"},
      {"array elements by index",
       "[[spec.stages]]\nname = \"a\"\n# second\n[[spec.stages]]\n# its name\nname = \"b\"\n",
       "[[spec.stages]]\nname = \"a\"\n\n# second\n[[spec.stages]]\n# its name\nname = \"b\"\n"},
      {"before a header belongs to it, the end trails",
       "[metadata]\nname = \"a\"\n# end of metadata?\n[spec]\nx = 1\n\n# the end\n  # really\n",
       "[metadata]\nname = \"a\"\n\n# end of metadata?\n[spec]\nx = 1\n\n# the end\n# really\n"},
      {"dotted keys keep their own comments",
       "[spec]\n# of a.b\na.b = 1\n# of a.c\na.c = 2\n",
       "[spec.a]\n# of a.b\nb = 1\n# of a.c\nc = 2\n"},
      {"tables without lines keep their header under comments",
       "# the spec\n[spec]\n# the table\n[spec.x.y]\nz = 1\n[spec.w.v]\nu = 1\n",
       "# the spec\n[spec]\n\n[spec.w.v]\nu = 1\n\n# the table\n[spec.x.y]\nz = 1\n"},
      {"comments before a header are the sub-table's", "[spec.a]\n# of b\n[spec.a.b]\nc = 1\n",
       "# of b\n[spec.a.b]\nc = 1\n"},
      {"comments above a sub-table without lines",
       "[spec.x]\nv = 1\n# of a\n[spec.a]\n[spec.a.b]\nc = 1\n",
       "# of a\n[spec.a]\n\n[spec.a.b]\nc = 1\n\n[spec.x]\nv = 1\n"},
      {"CRLF and text after # kept", "apiVersion = \"v1\"\r\n#  two  blanks\t#x\r\n",
       "apiVersion = \"v1\"\n\n#  two  blanks\t#x\n"},
  };
  // Every case is written with the Test layout.
  for (const auto& c : cases) EXPECT_EQ(canonical(SpecKind::Test, c.source), c.want) << c.name;
}

// Paths for comments use an element's index in an array of tables as a decimal segment. The second
// [[a]] is "1", so [a.b] after it files under a/1/b, and the first [[a.c]] is a/1/c/0. Quoted and
// literal keys give their plain text as segments.
TEST(CanonicalComments, ArrayOfTablesPaths) {
  const auto comments = collect_comments(
      "[[a]]\n[[a]]\n# b of a 1\n[a.b]\n# c\n[[a.c]]\n# x\nx = 1\n# top\n\"q k\".'r' = 2\n");
  // Only "# b of a 1" stands above [a.b], so exactly one line is expected.
  const KeyPath b{"a", "1", "b"};
  const KeyPath c{"a", "1", "c", "0"};
  const KeyPath x{"a", "1", "c", "0", "x"};
  // The comment above a dotted key is filed under the full dotted path beneath the current table,
  // here the segments "q k" and "r".
  const KeyPath q{"a", "1", "c", "0", "q k", "r"};
  EXPECT_EQ(comments.lines_above(b).size(), 1u);
  EXPECT_EQ(comments.lines_above(c).front(), "# c");
  EXPECT_EQ(comments.lines_above(x).front(), "# x");
  EXPECT_EQ(comments.lines_above(q).front(), "# top");
}

}  // namespace
}  // namespace ov::canonical
