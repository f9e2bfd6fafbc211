// The reader on real modules (Net-SNMP's of libsnmp-base, the IETF and IANA ones of the npm
// package net-snmp 3.29.2; skipped when absent), against what libsmi's smidump makes of them.
// The golden data/smidump-identifiers.txt was made once, with Debian's smitools 0.4.8, by
//   for f in <net-snmp lib/mibs>/* /usr/share/snmp/mibs/*; do
//     SMIPATH=<net-snmp lib/mibs>:/usr/share/snmp/mibs smidump -k -q -f identifiers "$f"
//   done
// (-k because libsmi aborts on the SMIv1 modules without it): module, name, kind, OID.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mib_corpus.hpp"
#include "ov/core/file_io.hpp"
#include "ov/mib/reader.hpp"

namespace ov::mib {
namespace {

struct GoldenRow {
  std::string module, name, kind, oid;
};

std::vector<GoldenRow> golden_rows() {
  const char* root = std::getenv("OV_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/ov-mib/tests/data/smidump-identifiers.txt");
  std::vector<GoldenRow> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    GoldenRow row;
    fields >> row.module >> row.name >> row.kind >> row.oid;
    rows.push_back(row);
  }
  return rows;
}

// smidump's kinds in ours: groups and compliances are conformance.
std::string our_kind(const std::string& smi_kind) {
  if (smi_kind == "group" || smi_kind == "compliance") return "conformance";
  return smi_kind;
}

std::string kind_text(MibKind kind) {
  static constexpr const char* texts[] = {"node",   "scalar",       "table",      "row",
                                          "column", "notification", "conformance"};
  return texts[static_cast<int>(kind)];
}

// Rows of smidump that are no object of ours, each with its reason.
const std::map<std::pair<std::string, std::string>, std::string> not_objects = {
    // TRAP-TYPE values are plain numbers, not OIDs in braces.
    {{"RFC-1215", "coldStart"}, "SMIv1 trap with a plain number"},
    {{"RFC-1215", "warmStart"}, "SMIv1 trap with a plain number"},
    {{"RFC-1215", "linkDown"}, "SMIv1 trap with a plain number"},
    {{"RFC-1215", "linkUp"}, "SMIv1 trap with a plain number"},
    {{"RFC-1215", "authenticationFailure"}, "SMIv1 trap with a plain number"},
    {{"RFC-1215", "egpNeighborLoss"}, "SMIv1 trap with a plain number"},
    // "<unknown>" rows: names libsmi makes up from references.
    {{"RFC-1215", "snmp"}, "its definition is commented out; only ENTERPRISE names it"},
    {{"RFC1155-SMI", "org"}, "only the name(number) form inside internet's value"},
    {{"RFC1155-SMI", "dod"}, "only the name(number) form inside internet's value"},
};

TEST(MibCorpus, AgreesWithSmidump) {
  const auto files = ov::test::mib_corpus_files();
  if (files.empty()) GTEST_SKIP() << "MIB corpus not fetched (scripts/setup.sh)";
  std::vector<MibSource> sources;
  for (const auto& f : files) sources.push_back({f.filename().string(), *lib::read_file(f)});
  const MibSet set = parse_modules(sources);
  const std::vector<GoldenRow> golden = golden_rows();
  ASSERT_EQ(golden.size(), 1075u);

  EXPECT_EQ(set.modules.size(), 24u);
  EXPECT_TRUE(set.unresolved.empty());
  std::map<std::pair<std::string, std::string>, const MibObject*> ours;
  std::map<std::string, std::vector<const MibObject*>> by_name;
  for (const MibObject& o : set.objects) {
    EXPECT_TRUE(ours.emplace(std::pair(o.module, o.name), &o).second) << o.module << " " << o.name;
    by_name[o.name].push_back(&o);
  }
  // The module read last, by module name.
  std::map<std::string, std::size_t> module_at;
  for (std::size_t i = 0; i < set.modules.size(); ++i) module_at[set.modules[i]] = i;

  std::map<std::string, std::vector<const GoldenRow*>> golden_by_name;
  std::set<std::pair<std::string, std::string>> golden_keys;
  for (const GoldenRow& row : golden) {
    if (row.kind == "type") continue;  // type assignments are not read
    golden_keys.insert({row.module, row.name});
    if (!not_objects.contains({row.module, row.name})) golden_by_name[row.name].push_back(&row);
  }

  // SMIv1 tables of RFC1158-MIB have no INDEX clauses: their rows stay scalars, and their columns
  // are columns only because rows of the same names exist in RFC1213-MIB and IF-MIB.
  std::map<std::string, int> smiv1_kinds;
  std::size_t compared = 0;
  for (const auto& [name, rows] : golden_by_name) {
    const GoldenRow* last = rows.front();
    for (const GoldenRow* row : rows)
      if (module_at.at(row->module) > module_at.at(last->module)) last = row;
    for (const GoldenRow* row : rows) {
      const auto found = ours.find({row->module, row->name});
      if (found == ours.end()) {
        ADD_FAILURE() << "missing " << row->module << " " << row->name;
        continue;
      }
      const MibObject& o = *found->second;
      // A name defined more than once takes the OID of its last definition.
      EXPECT_EQ(o.oid, last->oid) << row->module << " " << row->name;
      const std::string kind = kind_text(o.kind);
      if (kind != our_kind(row->kind)) {
        EXPECT_EQ(row->module, "RFC1158-MIB") << row->name << ": " << row->kind << " " << kind;
        ++smiv1_kinds[row->kind + " as " + kind];
      }
      ++compared;
    }
  }
  EXPECT_EQ(smiv1_kinds,
            (std::map<std::string, int>{{"row as scalar", 8}, {"scalar as column", 67}}));
  EXPECT_EQ(compared, set.objects.size());
  for (const auto& [key, reason] : not_objects)
    EXPECT_FALSE(ours.contains(key)) << key.first << " " << key.second << ": " << reason;

  // The names defined twice whose OIDs differ: NET-SNMP-TC's agent OIDs, which UCD-SNMP-MIB
  // defines again under its own subtree (read later, so its OIDs win).
  std::set<std::string> differing;
  for (const auto& [name, rows] : golden_by_name)
    for (const GoldenRow* row : rows)
      if (row->oid != rows.front()->oid) differing.insert(name);
  EXPECT_EQ(differing.size(), 17u);
  EXPECT_TRUE(differing.contains("aix"));
  EXPECT_EQ(by_name.at("aix").size(), 2u);
  EXPECT_EQ(by_name.at("aix")[0]->oid, "1.3.6.1.4.1.2021.250.15");
}

TEST(MibCorpus, TruncatedFilesReadWithoutFault) {
  const auto files = ov::test::mib_corpus_files();
  if (files.empty()) GTEST_SKIP() << "MIB corpus not fetched (scripts/setup.sh)";
  for (const auto& f : files) {
    const std::string text = *lib::read_file(f);
    // Every prefix cut at a line end is a truncated file the reader must survive.
    for (std::size_t cut = text.find('\n', text.size() / 2); cut != std::string::npos;
         cut = text.find('\n', cut + 4096)) {
      const std::vector<MibSource> one = {{f.filename().string(), text.substr(0, cut)}};
      const MibSet set = parse_modules(one);
      EXPECT_LE(set.objects.size() + set.unresolved.size(), text.size());
    }
  }
}

}  // namespace
}  // namespace ov::mib
