// `orvellectl mib` run as a child process: the table, JSON and Telegraf settings of a small
// module, the warnings and errors, and the real modules read together and one by one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "mib_corpus.hpp"
#include "process_runner.hpp"

namespace {

using ov::test::ProcessOptions;
using ov::test::ProcessResult;

// Demo module for every test: a scalar, a table with its row and column, and a notification.
// demoLost hangs under vendorRoot, which nothing here defines, so each run reading this file warns
// about it. The two-line DESCRIPTION comes out in JSON joined by one blank, and SIZE(0..32) is
// printed as "SIZE (0..32)".
constexpr std::string_view demo_mib = R"(DEMO-MIB DEFINITIONS ::= BEGIN
IMPORTS mib-2 FROM SNMPv2-SMI;
demo OBJECT IDENTIFIER ::= { mib-2 99 }
demoUptime OBJECT-TYPE
    SYNTAX TimeTicks
    UNITS "centi-seconds"
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "Time since
                 the start."
    ::= { demo 1 }
demoTable OBJECT-TYPE SYNTAX SEQUENCE OF DemoEntry MAX-ACCESS not-accessible ::= { demo 2 }
demoEntry OBJECT-TYPE SYNTAX DemoEntry MAX-ACCESS not-accessible INDEX { IMPLIED demoName }
    ::= { demoTable 1 }
demoName OBJECT-TYPE SYNTAX DisplayString (SIZE(0..32)) MAX-ACCESS read-only ::= { demoEntry 1 }
demoEvent NOTIFICATION-TYPE OBJECTS { demoName } STATUS current ::= { demo 3 }
demoLost OBJECT IDENTIFIER ::= { vendorRoot 7 }
END
)";

class MibProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep each test, and each test process run in parallel, in a directory
    // of its own.
    home_ = std::filesystem::temp_directory_path() /
            ("ov-mib-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_);
    demo_ = write("DEMO-MIB.txt", demo_mib);
  }
  // Also removes whatever config or cache the child wrote under the redirected XDG directories.
  void TearDown() override { std::filesystem::remove_all(home_); }

  std::string write(const std::string& name, std::string_view text) const {
    const auto path = home_ / name;
    // Binary mode writes the bytes unchanged, which the invalid UTF-8 test needs. The temporary
    // stream is closed at the end of this statement, so the file is complete before the child
    // reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  ProcessResult run(std::vector<std::string> args) const {
    ProcessOptions o;
    o.args = std::move(args);
    // HOME and both XDG directories point into home_, so the child's config and cache stay in the
    // per-test directory that TearDown removes.
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()}};
    return ov::test::run_process(ORVELLECTL_BIN, o);
  }

  // Expected stderr whenever DEMO-MIB is read, with or without --object, because demoLost's parent
  // is never resolved.
  static constexpr std::string_view lost_warning =
      "unresolved: demoLost (DEMO-MIB) is under vendorRoot, which no given file defines\n";

  std::filesystem::path home_;
  std::string demo_;
};

// Each column is padded to its widest cell, and empty trailing cells are dropped: node and
// notification rows end after KIND. demoLost has no OID, so it gets no row. demo's OID is mib-2
// (1.3.6.1.2.1) plus 99.
TEST_F(MibProcessTest, TableOfEveryObjectWithEmptyCells) {
  const ProcessResult r = run({"mib", demo_});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, lost_warning);
  EXPECT_EQ(r.out,
            "NAME        OID                   KIND          SYNTAX                        "
            "ACCESS          UNITS\n"
            "demo        1.3.6.1.2.1.99        node\n"
            "demoUptime  1.3.6.1.2.1.99.1      scalar        TimeTicks                     "
            "read-only       centi-seconds\n"
            "demoTable   1.3.6.1.2.1.99.2      table         SEQUENCE OF DemoEntry         "
            "not-accessible\n"
            "demoEntry   1.3.6.1.2.1.99.2.1    row           DemoEntry                     "
            "not-accessible\n"
            "demoName    1.3.6.1.2.1.99.2.1.1  column        DisplayString (SIZE (0..32))  "
            "read-only\n"
            "demoEvent   1.3.6.1.2.1.99.3      notification\n");
}

TEST_F(MibProcessTest, ObjectSubtrees) {
  // Both spellings of --object are accepted. The selected subtrees are merged and printed in OID
  // order.
  const ProcessResult r = run({"mib", "--object", "demoTable", "--object=demoUptime", demo_});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // demoUptime (…99.1) is the first row after the header, although it was named second.
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1).substr(0, 10), "demoUptime");
  EXPECT_NE(r.out.find("\ndemoName "), std::string::npos);
  EXPECT_EQ(r.out.find("demoEvent"), std::string::npos);
  // Five lines: the header, demoUptime, and demoTable with its row and column; demoEvent is
  // outside both subtrees.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
}

TEST_F(MibProcessTest, JsonLeavesAbsentMembersOut) {
  // --output comes before the subcommand. Selecting demo selects its whole subtree: six objects.
  const ProcessResult r = run({"--output", "json", "mib", "--object", "demo", demo_});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, lost_warning);
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["modules"], nlohmann::json::parse(R"(["DEMO-MIB"])"));
  // Without --telegraf the key is missing entirely, not empty.
  EXPECT_FALSE(doc.contains("telegraf"));
  EXPECT_EQ(
      doc["unresolved"],
      nlohmann::json::parse(R"([{"module":"DEMO-MIB","name":"demoLost","parent":"vendorRoot"}])"));
  ASSERT_EQ(doc["objects"].size(), 6u);
  EXPECT_EQ(doc["objects"][0],
            nlohmann::json::parse(
                R"({"kind":"node","module":"DEMO-MIB","name":"demo","oid":"1.3.6.1.2.1.99"})"));
  EXPECT_EQ(doc["objects"][1],
            nlohmann::json::parse(R"({"access":"read-only","description":"Time since the start.",
              "kind":"scalar","module":"DEMO-MIB","name":"demoUptime","oid":"1.3.6.1.2.1.99.1",
              "syntax":"TimeTicks","units":"centi-seconds"})"));
  // Object 3 is demoEntry; the IMPLIED keyword is dropped and only the index column's name is
  // kept.
  EXPECT_EQ(doc["objects"][3]["index"], nlohmann::json::parse(R"(["demoName"])"));
  // Members in byte order, two blanks of indent.
  EXPECT_EQ(r.out.substr(0, 14), "{\n  \"modules\":");
  // "objects" sorts before "unresolved" by bytes.
  EXPECT_LT(r.out.find("\"objects\""), r.out.find("\"unresolved\""));
}

TEST_F(MibProcessTest, TelegrafSettingsInBothModes) {
  const ProcessResult text =
      run({"mib", "--telegraf", "--object", "demoEntry", "--instance", "inputs.snmp.demo", demo_});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.err, lost_warning);
  EXPECT_EQ(text.out,
            "[[spec.instances.\"inputs.snmp.demo\".options.table]]\nname = \"demoTable\"\n"
            "oid = \"1.3.6.1.2.1.99.2\"\nindex_as_tag = true\n\n"
            "[[spec.instances.\"inputs.snmp.demo\".options.table.field]]\nname = \"demoName\"\n"
            "oid = \"1.3.6.1.2.1.99.2.1.1\"\nis_tag = true\n# DisplayString (SIZE (0..32))\n\n");

  const ProcessResult json =
      run({"mib", "--output=json", "--telegraf", "--object", "demoUptime", demo_});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["telegraf"],
            "[[spec.instances.\"inputs.snmp\".options.field]]\nname = \"demoUptime\"\n"
            "oid = \"1.3.6.1.2.1.99.1.0\"\n# TimeTicks; units: centi-seconds\n\n");
  EXPECT_EQ(doc["objects"].size(), 1u);

  // A notification alone gives no settings.
  const ProcessResult none = run({"mib", "--telegraf", "--object", "demoEvent", demo_});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.out, "");
  const ProcessResult none_json =
      run({"--output", "json", "mib", "--telegraf", "--object", "demoEvent", demo_});
  // With --telegraf the JSON key is always present, here as an empty string.
  EXPECT_EQ(nlohmann::json::parse(none_json.out)["telegraf"], "");
}

TEST_F(MibProcessTest, UsageErrorsComeBeforeAnyWarning) {
  // Unknown names are listed in the order given, duplicates included, and the known demo is left
  // out. Exit 2 with no lost_warning on stderr shows names are checked before any warning is
  // printed.
  const ProcessResult unknown =
      run({"mib", "--object", "nope", "--object", "demo", "--object", "nope", demo_});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "error: unknown object(s): nope, nope\n");
  // An unresolved name is no object either.
  EXPECT_EQ(run({"mib", "--object", "demoLost", demo_}).err,
            "error: unknown object(s): demoLost\n");

  // --telegraf without any --object is also a usage error, exit 2.
  const ProcessResult bare = run({"mib", "--telegraf", demo_});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, "error: --telegraf needs --object NAME\n");
}

// File errors exit 1, not 2. The directory is the second argument, yet nothing reaches stdout, so
// every file is read before output starts. The missing file's message carries the OS error text
// and number.
TEST_F(MibProcessTest, UnreadableFileFailsBeforeAnythingIsPrinted) {
  std::filesystem::create_directory(home_ / "folder");
  const ProcessResult dir = run({"mib", demo_, (home_ / "folder").string()});
  EXPECT_EQ(dir.exit_code, 1);
  EXPECT_EQ(dir.out, "");
  EXPECT_EQ(dir.err, "error: " + (home_ / "folder").string() + ": not a regular file\n");
  const ProcessResult missing = run({"mib", (home_ / "absent.mib").string(), demo_});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "error: " + (home_ / "absent.mib").string() +
                             ": No such file or directory (os error 2)\n");
}

TEST_F(MibProcessTest, InvalidUtf8IsReadThrough) {
  // With no DEFINITIONS header there is no module name: modules stays empty, and each object's
  // module is the file path. y lies under x at { 1 3 }, so its OID is 1.3.9.
  const std::string bad =
      write("bad.mib",
            "x OBJECT-TYPE UNITS \"\xFF\xFE ms\" ::= { 1 3 }\ny OBJECT IDENTIFIER ::= { x 9 }\n");
  const ProcessResult r = run({"--output", "json", "mib", bad});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["modules"], nlohmann::json::array());
  // Each of the two invalid bytes becomes one U+FFFD replacement character; the rest of the text
  // is kept.
  EXPECT_EQ(doc["objects"][0]["units"], "\xEF\xBF\xBD\xEF\xBF\xBD ms");
  EXPECT_EQ(doc["objects"][0]["module"], bad);
  EXPECT_EQ(doc["objects"][1]["oid"], "1.3.9");
}

TEST_F(MibProcessTest, RealModulesTogetherAndAlone) {
  const auto files = ov::test::mib_corpus_files();
  if (files.empty()) GTEST_SKIP() << "MIB corpus not fetched (scripts/setup.sh)";
  // The committed warnings of each module read alone.
  const char* root = std::getenv("OV_SOURCE_DIR");
  std::ifstream list(std::string(root ? root : ".") + "/tests/data/mib-unresolved.txt");
  std::map<std::string, std::string> expected;
  std::string current;
  // List format: "#" lines are skipped. "== NAME" opens the section for one file name. Every other
  // line is added, with its newline, to that file's expected stderr. A section with no lines
  // expects no warnings.
  for (std::string line; std::getline(list, line);) {
    if (line.starts_with("#")) continue;
    if (line.starts_with("== "))
      expected[current = line.substr(3)];
    else
      expected[current] += line + "\n";
  }
  // One section per corpus file. A line before the first "==" would add an entry keyed "" and fail
  // this check.
  ASSERT_EQ(expected.size(), files.size());

  std::vector<std::string> args = {"mib"};
  for (const auto& f : files) args.push_back(f.string());
  const ProcessResult all = run(args);
  EXPECT_EQ(all.exit_code, 0);
  // Read together, the modules resolve each other's names, so no warning is left; the table has
  // 1021 lines, header included.
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 1021);

  for (const auto& f : files) {
    const ProcessResult one = run({"mib", f.string()});
    EXPECT_EQ(one.exit_code, 0) << f;
    EXPECT_EQ(one.err, expected[f.filename().string()]) << f;
  }
}

}  // namespace
