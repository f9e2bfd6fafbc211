/*
 * Tests that turn a small MIB module into Telegraf SNMP option blocks, checking both which objects
 * a list of names selects and the exact TOML text written for them. Each case parses its modules
 * with parse_modules first, then calls select_objects, telegraf_snmp_options or the lower writers
 * on the resulting MibSet. The helpers keep the checks short: `settings` returns the written text
 * or an empty string after recording a failure, `entries` reduces that text to its block kinds and
 * names in order, and `selected` lists the selected names or a single "missing: …" entry.
 */
#include "ov/mib/settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/mib/reader.hpp"

namespace ov::mib {
namespace {

// The shared module. sysTen hangs from mib-2 10, not from system, so it sits beside the system
// subtree rather than inside it. ifTable has a not-accessible index column and an
// accessible-for-notify column. aTable and its columns mostly have no access clause. linkUp and
// ifGroup are neither scalars nor tables.
constexpr std::string_view if_module = R"(
IF-TEST DEFINITIONS ::= BEGIN
system OBJECT IDENTIFIER ::= { mib-2 1 }
interfaces OBJECT IDENTIFIER ::= { mib-2 2 }
sysUpTime OBJECT-TYPE SYNTAX TimeTicks MAX-ACCESS read-only ::= { system 3 }
sysLocked OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS not-accessible ::= { system 4 }
sysAddr OBJECT-TYPE SYNTAX IpAddress MAX-ACCESS read-only ::= { system 5 }
sysMac OBJECT-TYPE SYNTAX PhysAddress MAX-ACCESS read-only ::= { system 6 }
sysLabel OBJECT-TYPE SYNTAX DisplayString (SIZE (0..255)) MAX-ACCESS read-only ::= { system 7 }
sysRate OBJECT-TYPE UNITS "bits/s" ::= { system 8 }
sysPlain OBJECT-TYPE MAX-ACCESS read-only ::= { system 9 }
sysTen OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS read-only ::= { mib-2 10 }
ifTable OBJECT-TYPE SYNTAX SEQUENCE OF IfEntry MAX-ACCESS not-accessible ::= { interfaces 2 }
ifEntry OBJECT-TYPE SYNTAX IfEntry MAX-ACCESS not-accessible INDEX { ifIndex } ::= { ifTable 1 }
ifIndex OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS not-accessible ::= { ifEntry 1 }
ifDescr OBJECT-TYPE SYNTAX DisplayString (SIZE (0..255)) MAX-ACCESS read-only ::= { ifEntry 2 }
ifPhysAddress OBJECT-TYPE SYNTAX PhysAddress MAX-ACCESS read-only ::= { ifEntry 6 }
ifNotify OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS accessible-for-notify ::= { ifEntry 7 }
aTable OBJECT-TYPE SYNTAX SEQUENCE OF AEntry ::= { mib-2 50 }
aEntry OBJECT-TYPE SYNTAX AEntry INDEX { aName } ::= { aTable 1 }
aName OBJECT-TYPE SYNTAX SnmpAdminString MAX-ACCESS read-only UNITS "x" ::= { aEntry 1 }
aAddr OBJECT-TYPE SYNTAX IpAddress ::= { aEntry 2 }
linkUp NOTIFICATION-TYPE ::= { mib-2 60 }
ifGroup OBJECT-GROUP ::= { mib-2 61 }
END
)";

MibSet if_set() {
  return parse_modules(std::vector<MibSource>{{"if.mib", std::string(if_module)}});
}

// On failure the EXPECT marks the test failed and an empty string comes back, so the caller's
// comparison fails instead of dereferencing an empty result.
std::string settings(const MibSet& set, std::vector<std::string> names,
                     std::string_view instance = "inputs.snmp") {
  auto text = telegraf_snmp_options(set, names, instance);
  EXPECT_TRUE(text.has_value());
  return text ? *text : "";
}

// The names of the entries, in order, as "field:x", "table:x" or "column:x".
std::vector<std::string> entries(std::string_view text) {
  std::vector<std::string> out;
  std::string kind;
  // Walks the text one line at a time; a last line without a newline still counts because `end`
  // falls back to the text's size.
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // The latest header line sets the kind given to every following name line, so each name is
    // tagged with the block it belongs to.
    if (line.ends_with(".options.field]]")) kind = "field:";
    if (line.ends_with(".options.table]]")) kind = "table:";
    if (line.ends_with(".options.table.field]]")) kind = "column:";
    // Cuts the 8 characters of `name = "` and the closing quote: `name = "ifDescr"` is 16 bytes,
    // and substr(8, 7) gives ifDescr.
    if (line.starts_with("name = \""))
      out.push_back(kind + std::string(line.substr(8, line.size() - 9)));
    pos = end + 1;
  }
  return out;
}

// Folds the error case into the returned list, so one EXPECT_EQ covers both found and missing
// names.
std::vector<std::string> selected(const MibSet& set, std::vector<std::string> names) {
  const auto chosen = select_objects(set, names);
  std::vector<std::string> out;
  if (!chosen) return {"missing: " + fmt_name_list(chosen.error())};
  for (const MibObject* o : *chosen) out.push_back(o->name);
  return out;
}

// Pins the whole output. A scalar's OID gains ".0", a table gets index_as_tag, and its INDEX
// column gets is_tag. PhysAddress adds conversion = "hwaddr", and the syntax follows as a comment.
// Scalars come first even though ifTable was named first.
TEST(MibSettings, TheExampleByteForByte) {
  const MibSet set = parse_modules(std::vector<MibSource>{{"x", R"(
sysUpTime OBJECT-TYPE SYNTAX TimeTicks MAX-ACCESS read-only ::= { system 3 }
ifTable OBJECT-TYPE SYNTAX SEQUENCE OF IfEntry MAX-ACCESS not-accessible ::= { interfaces 2 }
ifEntry OBJECT-TYPE SYNTAX IfEntry INDEX { ifDescr } ::= { ifTable 1 }
ifDescr OBJECT-TYPE SYNTAX DisplayString (SIZE (0..255)) MAX-ACCESS read-only ::= { ifEntry 2 }
ifPhysAddress OBJECT-TYPE SYNTAX PhysAddress MAX-ACCESS read-only ::= { ifEntry 6 }
)"}});
  EXPECT_EQ(settings(set, {"ifTable", "sysUpTime"}),
            "[[spec.instances.\"inputs.snmp\".options.field]]\n"
            "name = \"sysUpTime\"\n"
            "oid = \"1.3.6.1.2.1.1.3.0\"\n"
            "# TimeTicks\n"
            "\n"
            "[[spec.instances.\"inputs.snmp\".options.table]]\n"
            "name = \"ifTable\"\n"
            "oid = \"1.3.6.1.2.1.2.2\"\n"
            "index_as_tag = true\n"
            "\n"
            "[[spec.instances.\"inputs.snmp\".options.table.field]]\n"
            "name = \"ifDescr\"\n"
            "oid = \"1.3.6.1.2.1.2.2.1.2\"\n"
            "is_tag = true\n"
            "# DisplayString (SIZE (0..255))\n"
            "\n"
            "[[spec.instances.\"inputs.snmp\".options.table.field]]\n"
            "name = \"ifPhysAddress\"\n"
            "oid = \"1.3.6.1.2.1.2.2.1.6\"\n"
            "conversion = \"hwaddr\"\n"
            "# PhysAddress\n"
            "\n");
}

// Each case gives the names passed in and the expected block sequence from `entries`. An empty
// expectation means nothing pollable was selected.
TEST(MibSettings, WhatEachKindOfNameWrites) {
  const MibSet set = if_set();
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> entries;
  } cases[] = {
      // A node: its pollable scalars (sysLocked is not) and its tables.
      {{"system"},
       {"field:sysUpTime", "field:sysAddr", "field:sysMac", "field:sysLabel", "field:sysRate",
        "field:sysPlain"}},
      {{"sysLocked"}, {"field:sysLocked"}},
      {{"sysUpTime", "system"},
       {"field:sysUpTime", "field:sysAddr", "field:sysMac", "field:sysLabel", "field:sysRate",
        "field:sysPlain"}},
      {{"sysMac", "sysUpTime", "sysMac"}, {"field:sysMac", "field:sysUpTime"}},
      // A table, its row or a node above it: all accessible columns (a column without access
      // passes).
      {{"ifEntry"}, {"table:ifTable", "column:ifDescr", "column:ifPhysAddress"}},
      {{"interfaces"}, {"table:ifTable", "column:ifDescr", "column:ifPhysAddress"}},
      {{"aTable"}, {"table:aTable", "column:aName", "column:aAddr"}},
      // Table then column: that column; column then table: every column.
      {{"ifTable", "ifDescr"}, {"table:ifTable", "column:ifDescr"}},
      {{"ifDescr", "ifTable"}, {"table:ifTable", "column:ifDescr", "column:ifPhysAddress"}},
      // Tables in byte order of their names, after the scalars.
      {{"ifTable", "aTable", "sysUpTime"},
       {"field:sysUpTime", "table:aTable", "column:aName", "column:aAddr", "table:ifTable",
        "column:ifDescr", "column:ifPhysAddress"}},
      {{"linkUp", "ifGroup"}, {}},
  };
  // Prints the case's names on failure, since the cases are otherwise indistinguishable in the
  // report.
  for (const auto& c : cases) {
    EXPECT_EQ(entries(settings(set, c.names)), c.entries) << ::testing::PrintToString(c.names);
  }
}

// IpAddress adds conversion = "ipaddr". Units alone give "# units: bits/s", and an object with
// neither syntax nor units gets no comment line.
TEST(MibSettings, FieldLines) {
  const MibSet set = if_set();
  EXPECT_EQ(settings(set, {"sysLabel", "sysAddr", "sysRate", "sysPlain"}),
            "[[spec.instances.\"inputs.snmp\".options.field]]\nname = \"sysLabel\"\n"
            "oid = \"1.3.6.1.2.1.1.7.0\"\n# DisplayString (SIZE (0..255))\n\n"
            "[[spec.instances.\"inputs.snmp\".options.field]]\nname = \"sysAddr\"\n"
            "oid = \"1.3.6.1.2.1.1.5.0\"\nconversion = \"ipaddr\"\n# IpAddress\n\n"
            "[[spec.instances.\"inputs.snmp\".options.field]]\nname = \"sysRate\"\n"
            "oid = \"1.3.6.1.2.1.1.8.0\"\n# units: bits/s\n\n"
            "[[spec.instances.\"inputs.snmp\".options.field]]\nname = \"sysPlain\"\n"
            "oid = \"1.3.6.1.2.1.1.9.0\"\n\n");
  // Naming one column writes its table with only that column, and syntax and units are joined by
  // "; ". The instance name's quote and backslash are escaped inside the header.
  EXPECT_EQ(settings(set, {"aName"}, "inputs.snmp\"x\\y"),
            "[[spec.instances.\"inputs.snmp\\\"x\\\\y\".options.table]]\nname = \"aTable\"\n"
            "oid = \"1.3.6.1.2.1.50\"\nindex_as_tag = true\n\n"
            "[[spec.instances.\"inputs.snmp\\\"x\\\\y\".options.table.field]]\nname = \"aName\"\n"
            "oid = \"1.3.6.1.2.1.50.1.1\"\nis_tag = true\n# SnmpAdminString; units: x\n\n");
}

// CR, LF, \x01 and \x7f each become a space while the tab stays, so "Foo\r\n[x]\x01\x7f\tz" turns
// into "Foo  [x]  \tz". The newline in the units becomes a space too.
TEST(MibSettings, CommentsStayOnOneLine) {
  MibObject o{"n",          "m",    "1.2", MibKind::scalar, "Foo\r\n[x]\x01\x7f\tz",
              std::nullopt, "a\nb", {},    std::nullopt};
  std::string out;
  write_snmp_field(out, "[[h]]", o, true, false);
  EXPECT_EQ(out, "[[h]]\nname = \"n\"\noid = \"1.2.0\"\n# Foo  [x]  \tz; units: a b\n\n");
  out.clear();
  // An empty syntax is dropped from the comment, but units that are present and empty still write
  // "units: ". The second call's fourth argument false also leaves the OID without ".0".
  o.syntax = "";
  o.units = "";
  write_snmp_field(out, "[[h]]", o, false, true);
  EXPECT_EQ(out, "[[h]]\nname = \"n\"\noid = \"1.2\"\n# units: \n\n");
}

TEST(MibSettings, Quote) {
  EXPECT_EQ(quote(""), "\"\"");
  EXPECT_EQ(quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote("\b\t\n\f\r\x01\x1f"), "\"\\b\\t\\n\\f\\r\\u0001\\u001f\"");
  EXPECT_EQ(quote("\x7f\xC3\xA9\x7f"), "\"\\u007f\xC3\xA9\\u007f\"");
}

TEST(MibSelect, SubtreesAndMissingNames) {
  const MibSet set = if_set();
  // An empty name list selects every object in the set.
  EXPECT_EQ(selected(set, {}).size(), set.objects.size());
  // "1.3.6.1.2.1.1" (system) does not take "1.3.6.1.2.1.10" (sysTen).
  EXPECT_EQ(selected(set, {"sysUpTime", "system", "sysUpTime"}),
            (std::vector<std::string>{"system", "sysUpTime", "sysLocked", "sysAddr", "sysMac",
                                      "sysLabel", "sysRate", "sysPlain"}));
  EXPECT_EQ(selected(set, {"ifEntry"}), (std::vector<std::string>{"ifEntry", "ifIndex", "ifDescr",
                                                                  "ifPhysAddress", "ifNotify"}));
  // Every unknown name is reported in the order given, duplicates kept. One known name among them
  // does not turn the result into a selection.
  EXPECT_EQ(selected(set, {"nope", "sysUpTime", "nope", "also"}),
            (std::vector<std::string>{"missing: unknown object(s): nope, nope, also"}));
  auto missing = telegraf_snmp_options(set, std::vector<std::string>{"x", "x"}, "k");
  ASSERT_FALSE(missing);
  EXPECT_EQ(fmt_name_list(missing.error()), "unknown object(s): x, x");
  // Ancestry is checked by whole OID components, so 1.3.61 is not below 1.3.6, while an OID counts
  // as below itself.
  EXPECT_TRUE(is_at_or_below("1.3.6", "1.3.6"));
  EXPECT_TRUE(is_at_or_below("1.3.6.1", "1.3.6"));
  EXPECT_FALSE(is_at_or_below("1.3.61", "1.3.6"));
}

// Both same-named objects are kept, in source order: the selection has size 2 with module A first,
// yet the settings text shows B's syntax Y.
TEST(MibSelect, TwoObjectsOfOneName) {
  // The selection takes the first of them; the settings take the last.
  const MibSet set = parse_modules(std::vector<MibSource>{
      {"a", "A DEFINITIONS ::= BEGIN dup OBJECT-TYPE SYNTAX X ::= { mib-2 1 } END"},
      {"b", "B DEFINITIONS ::= BEGIN dup OBJECT-TYPE SYNTAX Y ::= { mib-2 1 } END"}});
  const auto chosen = select_objects(set, std::vector<std::string>{"dup"});
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->size(), 2u);
  EXPECT_EQ((*chosen)[0]->module, "A");
  EXPECT_NE(settings(set, {"dup"}).find("# Y\n"), std::string::npos);
}

}  // namespace
}  // namespace ov::mib
