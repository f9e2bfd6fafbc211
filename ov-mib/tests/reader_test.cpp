/*
 * Tests of the MIB reader: parse_modules on small inline modules, plus tokenize, clause_tokens,
 * join_syntax, index_names and the OID resolution helpers called directly. Each test builds its
 * text, parses it and compares object names, kinds, OIDs, clause values or unresolved entries with
 * fixed expectations. The cases pin down numeric OID ordering, repeated names sharing the last
 * OID, the text that is skipped, the 64-link and 128-sub-identifier limits, and that random byte
 * soup still yields a set without failing or stalling.
 */
#include "ov/mib/reader.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ov::mib {
namespace {

// Takes the sources by value so tests can pass a braced list of {label, text} pairs.
MibSet parse(std::vector<MibSource> sources) { return parse_modules(sources); }

// The label "test.mib" becomes the module of objects read outside any DEFINITIONS header, as the
// unresolved entries in RootsCyclesAndTheDepthLimit show.
MibSet parse_text(std::string text) { return parse({{"test.mib", std::move(text)}}); }

// Returns the first object with the name in set order, or null; with a repeated name the later
// ones are never returned.
const MibObject* find(const MibSet& set, std::string_view name) {
  for (const MibObject& o : set.objects)
    if (o.name == name) return &o;
  return nullptr;
}

// "(none)" matches the marker in the Table cases and differs from the empty OID that an empty
// value gives.
std::string oid_of(const MibSet& set, std::string_view name) {
  const MibObject* o = find(set, name);
  return o ? o->oid : "(none)";
}

// Names in set order, so comparing this list also checks the sort.
std::vector<std::string> names(const MibSet& set) {
  std::vector<std::string> out;
  for (const MibObject& o : set.objects) out.push_back(o.name);
  return out;
}

// Tokens of a clause body, as clause_tokens expects them.
std::vector<MibToken> body(std::string_view text) { return tokenize(text); }

// Traced from the cases: iso starts at 1, mib-2 at 1.3.6.1.2.1, and a bare number first gives a
// numeric OID with no root name at all.
TEST(MibOidValue, Table) {
  const struct {
    std::string_view value;
    std::string_view oid;  // "(none)" when unresolved
  } cases[] = {
      {"iso org(3) dod(6) 1", "1.3.6.1"},
      {"iso org(3) dod(6) internet(1) private(4) 1", "1.3.6.1.4.1"},
      {"iso(1) org(3)", "1.3"},
      {"mib-2 1", "1.3.6.1.2.1.1"},
      {"enterprises 9", "1.3.6.1.4.1.9"},
      {"1 3 6 1", "1.3.6.1"},
      {"myRoot(5) 1", "5.1"},
      {"1", "1"},
      {"", ""},
      {"zeroDotZero", "0.0"},
      // A plain number above 2^32 - 1 counts as 0; in parentheses it is left out.
      {"iso 4294967295 4294967296", "1.4294967295.0"},
      {"iso foo(4294967296) 2", "1.2"},
      {"iso foo(bar) 2", "1.2"},
      // A name(number) after the first place keeps its number, a bare name is ignored.
      {"iso org(3) iso(1)", "1.3.1"},
      {"iso foo 2", "1.2"},
      {", iso 2", "2"},
      {"nowhere 1", "(none)"},
  };
  for (const auto& c : cases) {
    // The value sits in a one-object module, so each case also passes through the header and END
    // handling.
    const MibSet set = parse_text("M DEFINITIONS ::= BEGIN x OBJECT IDENTIFIER ::= { " +
                                  std::string(c.value) + " } END");
    EXPECT_EQ(oid_of(set, "x"), c.oid) << c.value;
  }
}

// From the cases: a keyword inside braces, in parentheses or in quotes does not end the value, a
// keyword at the end gives an empty value, an absent one gives nullopt, and the token right after
// the keyword is kept even when it is itself a keyword.
TEST(MibClauses, ValueRunsToTheNextKeywordOutsideBrackets) {
  const struct {
    std::string_view body;
    std::string_view keyword;
    std::optional<std::string_view> value;  // joined by join_syntax
  } cases[] = {
      {"SYNTAX INTEGER { a(1) } MAX-ACCESS read-only", "SYNTAX", "INTEGER { a(1) }"},
      {"SYNTAX INTEGER MAX-ACCESS read-only", "MAX-ACCESS", "read-only"},
      {"INDEX { STATUS } STATUS current", "INDEX", "{ STATUS }"},
      {"INDEX ( STATUS ) STATUS current", "INDEX", "(STATUS)"},
      {"SYNTAX ) ( STATUS x", "SYNTAX", ") ("},
      {"OBJECT foo SYNTAX Integer32 MIN-ACCESS read-only", "SYNTAX", "Integer32"},
      {"STATUS current DESCRIPTION", "DESCRIPTION", ""},
      {"STATUS current", "UNITS", std::nullopt},
      {"DESCRIPTION \"SYNTAX\" STATUS x", "SYNTAX", std::nullopt},
      {"SYNTAX STATUS", "SYNTAX", "STATUS"},
  };
  for (const auto& c : cases) {
    const auto tokens = body(c.body);
    const auto value = clause_tokens(tokens, c.keyword);
    // Presence is asserted first, so a nullopt result is never dereferenced below.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.body;
    if (value) {
      EXPECT_EQ(join_syntax(*value), *c.value) << c.body;
    }
  }
}

// Spacing comes from the tokens, not the source: "( SIZE ( 0 .. 255 ) )" and "(SIZE(0..255))" both
// join to "(SIZE (0..255))", and a quoted token comes back in quotes.
TEST(MibClauses, JoinSyntaxAndIndexNames) {
  const struct {
    std::string_view tokens;
    std::string_view joined;
  } cases[] = {
      {"INTEGER {up(1),down(2)}", "INTEGER { up(1), down(2) }"},
      {"DisplayString (SIZE(0..255))", "DisplayString (SIZE (0..255))"},
      {"OCTET STRING ( SIZE ( 0 .. 255 ) )", "OCTET STRING (SIZE (0..255))"},
      {"SEQUENCE OF IfEntry", "SEQUENCE OF IfEntry"},
      {"INTEGER (0..65535)", "INTEGER (0..65535)"},
      {"INTEGER (-2147483648..2147483647)", "INTEGER (-2147483648..2147483647)"},
      {"Integer32 (1..10 | 20)", "Integer32 (1..10 | 20)"},
      {"BITS { a(0) } \"x y\"", "BITS { a(0) } \"x y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(join_syntax(tokenize(c.tokens)), c.joined);
  // IMPLIED, the comma and the quoted token are dropped, and the names keep their order.
  EXPECT_EQ(index_names(tokenize("{ IMPLIED ifName, ifIndex \"q\" }")),
            (std::vector<std::string>{"ifName", "ifIndex"}));
  EXPECT_TRUE(index_names(tokenize("{ }")).empty());
}

// A small module with every kind, SMIv2 and SMIv1 forms, and the clauses of each.
constexpr std::string_view kinds_module = R"(
TEST-MIB DEFINITIONS ::= BEGIN
IMPORTS
    fake OBJECT-TYPE ::= { mib-2 77 },   -- nothing in an import list is a definition
    mib-2 FROM SNMPv2-SMI;

testMIB MODULE-IDENTITY
    LAST-UPDATED "200001010000Z"
    DESCRIPTION "The module."
    ::= { mib-2 99 }

testObjects OBJECT IDENTIFIER ::= { testMIB 1 }

testScalar OBJECT-TYPE
    SYNTAX      Integer32 (-1..10)
    UNITS       "seconds"
    MAX-ACCESS  read-write
    STATUS      current
    DESCRIPTION
        "A scalar,
         over   two lines. "
    DEFVAL { 'FF'H }
    ::= { testObjects 1 }

testOld OBJECT-TYPE
    SYNTAX  INTEGER {up(1),down(2)}
    ACCESS  read-only
    STATUS  mandatory
    ::= { testObjects 2 }

testTable OBJECT-TYPE
    SYNTAX      SEQUENCE OF TestEntry
    MAX-ACCESS  not-accessible
    STATUS      current
    DESCRIPTION ""
    ::= { testObjects 3 }

testEntry OBJECT-TYPE
    SYNTAX      TestEntry
    MAX-ACCESS  not-accessible
    STATUS      current
    INDEX       { IMPLIED testName, testIndex }
    ::= { testTable 1 }

testIndex OBJECT-TYPE
    SYNTAX      Integer32
    MAX-ACCESS  not-accessible
    ACCESS      read-only
    STATUS      current
    ::= { testEntry 1 }

testName OBJECT-TYPE SYNTAX DisplayString ACCESS read-only STATUS current ::= { testEntry 2 }

testXTable OBJECT-TYPE SYNTAX SEQUENCE OF TestXEntry MAX-ACCESS not-accessible STATUS current
    ::= { testObjects 4 }
testXEntry OBJECT-TYPE SYNTAX TestXEntry MAX-ACCESS not-accessible STATUS current
    AUGMENTS { testEntry } ::= { testXTable 1 }
testXValue OBJECT-TYPE SYNTAX Counter64 MAX-ACCESS read-only STATUS current ::= { testXEntry 1 }

testUnderTable OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS read-only STATUS current
    ::= { testTable 7 }

testEvent NOTIFICATION-TYPE OBJECTS { testScalar } STATUS current ::= { testMIB 2 }
testTrap TRAP-TYPE ENTERPRISE testMIB VARIABLES { testScalar } ::= 3
testBracedTrap TRAP-TYPE ENTERPRISE testMIB ::= { testMIB 0 4 }
testGroup OBJECT-GROUP OBJECTS { testScalar } STATUS current ::= { testMIB 5 }
testCompliance MODULE-COMPLIANCE
    STATUS current
    MODULE
        OBJECT testOld SYNTAX INTEGER { up(1) } MIN-ACCESS read-only
    ::= { testMIB 6 }
TestEntry ::= SEQUENCE { testIndex Integer32, testName DisplayString }
testValue INTEGER ::= 5
END
)";

TEST(MibReader, KindsAndClauses) {
  const MibSet set = parse_text(std::string(kinds_module));
  EXPECT_EQ(set.modules, (std::vector<std::string>{"TEST-MIB"}));
  EXPECT_TRUE(set.unresolved.empty());
  // The order is numeric by OID: testBracedTrap (99.0.4) falls between testMIB (99) and
  // testObjects (99.1). testTrap's plain-number value, testValue, the TestEntry type and the
  // imported fake give no object.
  EXPECT_EQ(names(set),
            (std::vector<std::string>{"testMIB", "testBracedTrap", "testObjects", "testScalar",
                                      "testOld", "testTable", "testEntry", "testIndex", "testName",
                                      "testUnderTable", "testXTable", "testXEntry", "testXValue",
                                      "testEvent", "testGroup", "testCompliance"}));
  const struct {
    std::string_view name;
    MibKind kind;
    std::string_view oid;
  } kinds[] = {
      {"testMIB", MibKind::node, "1.3.6.1.2.1.99"},
      {"testObjects", MibKind::node, "1.3.6.1.2.1.99.1"},
      {"testScalar", MibKind::scalar, "1.3.6.1.2.1.99.1.1"},
      {"testTable", MibKind::table, "1.3.6.1.2.1.99.1.3"},
      {"testEntry", MibKind::row, "1.3.6.1.2.1.99.1.3.1"},
      {"testIndex", MibKind::column, "1.3.6.1.2.1.99.1.3.1.1"},
      {"testUnderTable", MibKind::scalar, "1.3.6.1.2.1.99.1.3.7"},
      {"testXEntry", MibKind::row, "1.3.6.1.2.1.99.1.4.1"},
      {"testXValue", MibKind::column, "1.3.6.1.2.1.99.1.4.1.1"},
      {"testEvent", MibKind::notification, "1.3.6.1.2.1.99.2"},
      {"testBracedTrap", MibKind::notification, "1.3.6.1.2.1.99.0.4"},
      {"testGroup", MibKind::conformance, "1.3.6.1.2.1.99.5"},
      {"testCompliance", MibKind::conformance, "1.3.6.1.2.1.99.6"},
  };
  for (const auto& k : kinds) {
    const MibObject* o = find(set, k.name);
    ASSERT_NE(o, nullptr) << k.name;
    EXPECT_EQ(o->kind, k.kind) << k.name;
    EXPECT_EQ(o->oid, k.oid) << k.name;
    EXPECT_EQ(o->module, "TEST-MIB");
  }

  const MibObject& scalar = *find(set, "testScalar");
  EXPECT_EQ(scalar.syntax, "Integer32 (-1..10)");
  EXPECT_EQ(scalar.units, "seconds");
  EXPECT_EQ(scalar.access, "read-write");
  // A description has its line break and runs of blanks collapsed to one blank and its trailing
  // blank dropped.
  EXPECT_EQ(scalar.description, "A scalar, over two lines.");
  const MibObject& old = *find(set, "testOld");
  EXPECT_EQ(old.syntax, "INTEGER { up(1), down(2) }");
  EXPECT_EQ(old.access, "read-only");
  // An absent DESCRIPTION is nullopt, while testTable's DESCRIPTION "" is an empty string.
  EXPECT_EQ(old.description, std::nullopt);
  EXPECT_EQ(find(set, "testTable")->description, "");
  EXPECT_EQ(find(set, "testIndex")->access, "not-accessible");  // MAX-ACCESS wins over ACCESS
  // IMPLIED is left out of the index; testXEntry takes the same list from testEntry through
  // AUGMENTS.
  EXPECT_EQ(find(set, "testEntry")->index, (std::vector<std::string>{"testName", "testIndex"}));
  EXPECT_EQ(find(set, "testXEntry")->index, (std::vector<std::string>{"testName", "testIndex"}));
  // The compliance's syntax comes from the SYNTAX inside its MODULE part and stops at MIN-ACCESS.
  EXPECT_EQ(find(set, "testCompliance")->syntax, "INTEGER { up(1) }");
  const MibObject& node = *find(set, "testObjects");
  // A plain OBJECT IDENTIFIER carries no clause values.
  EXPECT_FALSE(node.syntax || node.access || node.units || node.description);
  EXPECT_TRUE(node.index.empty());
}

TEST(MibReader, AugmentsChainsInReadingOrder) {
  // bEntry is read before cEntry, so cEntry reaches aEntry's index through bEntry. dEntry augments
  // an unknown name and stays a row with an empty index.
  const MibSet set = parse_text(R"(
aEntry OBJECT-TYPE SYNTAX A INDEX { aIndex } ::= { mib-2 1 1 }
bEntry OBJECT-TYPE SYNTAX B AUGMENTS { aEntry } ::= { mib-2 2 1 }
cEntry OBJECT-TYPE SYNTAX C AUGMENTS { bEntry } ::= { mib-2 3 1 }
dEntry OBJECT-TYPE SYNTAX D AUGMENTS { nowhere } ::= { mib-2 4 1 }
dValue OBJECT-TYPE SYNTAX Integer32 ::= { dEntry 1 }
)");
  for (const char* name : {"bEntry", "cEntry"})
    EXPECT_EQ(find(set, name)->index, (std::vector<std::string>{"aIndex"})) << name;
  EXPECT_EQ(find(set, "dEntry")->kind, MibKind::row);
  EXPECT_TRUE(find(set, "dEntry")->index.empty());
  EXPECT_EQ(find(set, "dValue")->kind, MibKind::column);
}

TEST(MibReader, ModulesLabelsAndRepeatedNames) {
  // An empty source list gives an empty set.
  EXPECT_TRUE(parse({}).objects.empty());
  // plain.txt has no header, so its object takes the file label as module; b.mib opens two
  // modules, and each header name is listed in set.modules.
  const MibSet set = parse({
      {"plain.txt", "early OBJECT IDENTIFIER ::= { 1 }"},
      {"a.mib", "A DEFINITIONS ::= BEGIN aix OBJECT IDENTIFIER ::= { enterprises 1 } END"},
      {"b.mib",
       "A DEFINITIONS ::= BEGIN B DEFINITIONS ::= BEGIN aix OBJECT IDENTIFIER ::= "
       "{ enterprises 2 } END"},
  });
  EXPECT_EQ(set.modules, (std::vector<std::string>{"A", "A", "B"}));
  EXPECT_EQ(find(set, "early")->module, "plain.txt");
  // The objects are early (OID "1") first, then the two aix entries, since 1 sorts before
  // 1.3.6.1.4.1.2.
  ASSERT_EQ(set.objects.size(), 3u);
  // Both definitions of one name carry the OID of the last one.
  EXPECT_EQ(set.objects[1].module, "A");
  EXPECT_EQ(set.objects[2].module, "B");
  EXPECT_EQ(set.objects[1].oid, "1.3.6.1.4.1.2");
  EXPECT_EQ(set.objects[2].oid, "1.3.6.1.4.1.2");
}

TEST(MibReader, WhatIsSkipped) {
  // "-- old --" closes the comment at its second "--", so ifFoo is read; y sits inside quotes and
  // z inside a line comment. Upper, the INTEGER value and the unbraced value give no object.
  const MibSet set = parse_text(R"(
-- old -- ifFoo OBJECT IDENTIFIER ::= { mib-2 99 }
x OBJECT-TYPE DESCRIPTION "y OBJECT IDENTIFIER ::= { mib-2 98 }" ::= { mib-2 97 }
-- z OBJECT IDENTIFIER ::= { mib-2 96 }
Upper OBJECT IDENTIFIER ::= { mib-2 95 }
plain INTEGER ::= { mib-2 94 }
unbraced OBJECT IDENTIFIER ::= 5
w OBJECT IDENTIFIER ::= { mib-2 93 }
broken OBJECT-TYPE SYNTAX X
after OBJECT IDENTIFIER ::= { mib-2 92 }
)");
  // "broken" finds the "::=" of "after" and takes its value; nothing after it is read.
  EXPECT_EQ(names(set), (std::vector<std::string>{"broken", "w", "x", "ifFoo"}));
  // The syntax runs from SYNTAX up to the "::=" it finds, taking in the words of the next line.
  EXPECT_EQ(find(set, "broken")->syntax, "X after OBJECT IDENTIFIER");
  // A value without its closing brace runs to the end of the text.
  const MibSet open = parse_text("a OBJECT IDENTIFIER ::= { mib-2 5 6");
  EXPECT_EQ(oid_of(open, "a"), "1.3.6.1.2.1.5.6");
  // A definition that reaches the end of the text with no "::=" gives no object.
  const MibSet headless = parse_text("a OBJECT IDENTIFIER ::= { mib-2 5 } b OBJECT-TYPE SYNTAX X");
  EXPECT_EQ(names(headless), (std::vector<std::string>{"a"}));
}

TEST(MibReader, InvalidUtf8IsReadThrough) {
  // The stray byte \xFF and the lone lead byte \xC3 each become U+FFFD, encoded EF BF BD.
  const MibSet set = parse_text("x OBJECT-TYPE DESCRIPTION \"bad \xFF\xC3 byte\" ::= { 1 }");
  EXPECT_EQ(find(set, "x")->description, "bad \xEF\xBF\xBD\xEF\xBF\xBD byte");
}

TEST(MibReader, ObjectsInNumericOidOrderThenByName) {
  // 2 sorts before 10 as a number, a parent comes before its child, equal OIDs go by name (alpha
  // before zeta), and short is mib-2 itself.
  const MibSet set = parse_text(R"(
ten OBJECT IDENTIFIER ::= { mib-2 10 }
two OBJECT IDENTIFIER ::= { mib-2 2 }
zeta OBJECT IDENTIFIER ::= { mib-2 2 1 }
alpha OBJECT IDENTIFIER ::= { mib-2 2 1 }
short OBJECT IDENTIFIER ::= { mib-2 }
)");
  EXPECT_EQ(names(set), (std::vector<std::string>{"short", "two", "alpha", "zeta", "ten"}));
}

TEST(MibResolve, RootsCyclesAndTheDepthLimit) {
  // A file's definition of a root name replaces the root.
  const MibSet over = parse_text(R"(
mib-2 OBJECT IDENTIFIER ::= { mgmt 7 }
sys OBJECT IDENTIFIER ::= { mib-2 1 }
)");
  EXPECT_EQ(oid_of(over, "sys"), "1.3.6.1.2.7.1");

  // a and b each wait on the other and c names an unknown parent, so all three stay unresolved in
  // reading order, each with its name, module and parent.
  const MibSet cycle = parse_text(R"(
a OBJECT IDENTIFIER ::= { b 1 }
b OBJECT IDENTIFIER ::= { a 2 }
c OBJECT IDENTIFIER ::= { missing 3 }
)");
  EXPECT_TRUE(cycle.objects.empty());
  ASSERT_EQ(cycle.unresolved.size(), 3u);
  EXPECT_EQ(cycle.unresolved[0].parent, "b");
  EXPECT_EQ(cycle.unresolved[2].name, "c");
  EXPECT_EQ(cycle.unresolved[2].module, "test.mib");
  EXPECT_EQ(cycle.unresolved[2].parent, "missing");

  // d0 under d1 under … under dN under iso: N + 1 links from d0.
  const auto chain = [](int last, bool reversed) {
    std::vector<std::string> lines;
    for (int i = 0; i <= last; ++i) {
      const std::string parent = i == last ? "iso" : "d" + std::to_string(i + 1);
      lines.push_back("d" + std::to_string(i) + " OBJECT IDENTIFIER ::= { " + parent + " 1 }\n");
    }
    if (reversed) std::reverse(lines.begin(), lines.end());
    std::string text;
    for (const auto& l : lines) text += l;
    return parse_text(text);
  };
  const MibSet links64 = chain(63, false);
  EXPECT_TRUE(links64.unresolved.empty());
  // d63 sits under iso, so d0 is "1" plus 64 ".1" parts: 1 + 128 = 129 characters.
  EXPECT_EQ(oid_of(links64, "d0").size(), std::string("1").size() + 64 * 2);
  // One link more: d0's walk gives up, and every name on it stays without OID.
  const MibSet links65 = chain(64, false);
  EXPECT_TRUE(links65.objects.empty());
  EXPECT_EQ(links65.unresolved.size(), 65u);
  // Read from the top, each name is found in the cache one link away.
  EXPECT_EQ(chain(64, true).objects.size(), 65u);
}

TEST(MibResolve, AnOidHasAtMost128SubIdentifiers) {
  const auto numbers = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += " 1";
    return text;
  };
  // a has 128 ones; b has 129; c = { a } copies those 128; d adds one more, giving 129; e has
  // zeroDotZero's two plus 127, also 129. Only a and c stay within the limit.
  const MibSet set =
      parse_text("a OBJECT IDENTIFIER ::= {" + numbers(128) + " }\n" + "b OBJECT IDENTIFIER ::= {" +
                 numbers(129) + " }\n" + "c OBJECT IDENTIFIER ::= { a }\n" +
                 "d OBJECT IDENTIFIER ::= { a 1 }\n" + "e OBJECT IDENTIFIER ::= { zeroDotZero" +
                 numbers(127) + " }\n");
  EXPECT_EQ(names(set), (std::vector<std::string>{"a", "c"}));
  ASSERT_EQ(set.unresolved.size(), 3u);
  EXPECT_EQ(set.unresolved[0].name, "b");
  // d is listed with its parent a, so the limit applies after the parent's OID is added.
  EXPECT_EQ(set.unresolved[1].parent, "a");
  EXPECT_EQ(set.unresolved[2].name, "e");
}

TEST(MibReader, AnyTextGivesASet) {
  // Fragments of MIB text in random order: the reader must neither fail nor stall.
  const std::vector<std::string_view> pieces = {
      "x",           "Y",       "OBJECT",   "IDENTIFIER", "OBJECT-TYPE", "TRAP-TYPE",
      "SYNTAX",      "INDEX",   "AUGMENTS", "MAX-ACCESS", "UNITS",       "DESCRIPTION",
      "DEFINITIONS", "IMPORTS", "::=",      "{",          "}",           "(",
      ")",           ";",       ",",        "..",         "--",          "-",
      "\"",          "'",       "H",        "1",          "4294967296",  "iso",
      "mib-2",       "\n",      " ",        "\xFF",       "\xC3\xA9",    "\xE2\x80\xA8",
      "SEQUENCE OF", "IMPLIED"};
  // A fixed seed makes every run draw the same texts, so a failure repeats.
  std::mt19937 random(28);
  for (int round = 0; round < 300; ++round) {
    std::vector<MibSource> sources(2);
    for (auto& source : sources) {
      source.label = "r" + std::to_string(round);
      for (int i = 0; i < 400; ++i) {
        source.text += pieces[random() % pieces.size()];
        // About one piece in three is followed by a blank; the rest touch, so pieces can merge
        // into longer tokens.
        source.text += random() % 3 == 0 ? " " : "";
      }
    }
    const MibSet set = parse_modules(sources);
    for (const MibObject& o : set.objects) EXPECT_FALSE(o.name.empty());
  }
}

// name_index maps the repeated x to its last definition, index 1, whose empty parent yields its
// sub_ids alone: "7.8".
TEST(MibResolve, CacheAndIndexHelpers) {
  std::vector<MibDefinition> defs(2);
  defs[0].name = "x";
  defs[0].parent = "iso";
  defs[0].sub_ids = {5};
  defs[1].name = "x";
  defs[1].sub_ids = {7, 8};
  const NameIndex index = name_index(defs);
  EXPECT_EQ(index.at("x"), 1u);
  const RootMap roots = root_map();
  // snmpModules is one of the 21 roots and resolves without any definition.
  EXPECT_EQ(roots.size(), 21u);
  OidCache cache;
  EXPECT_EQ(resolve_oid("x", defs, index, roots, cache, 0), "7.8");
  EXPECT_EQ(resolve_oid("snmpModules", defs, index, roots, cache, 0), "1.3.6.1.6.3");
  EXPECT_EQ(resolve_oid("nothing", defs, index, roots, cache, 0), std::nullopt);
  // A failed lookup is stored in the cache as well.
  EXPECT_TRUE(cache.contains("nothing"));
  cache["x"] = "9";
  // The cache is consulted before the definitions, so a cached "9" overrides the "7.8" that x
  // would otherwise resolve to.
  EXPECT_EQ(resolve_oid("x", defs, index, roots, cache, 0), "9");
}

}  // namespace
}  // namespace ov::mib
