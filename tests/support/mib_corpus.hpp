#pragma once
// The real MIB modules the MIB tests read: the Net-SNMP modules of Debian's libsnmp-base and the
// IETF and IANA modules of the npm package net-snmp 3.29.2, which scripts/setup.sh fetches into
// the cache.

#include <filesystem>
#include <vector>

namespace ov::test {

// The 11 modules of net-snmp's lib/mibs, then the 13 of /usr/share/snmp/mibs, each folder in name
// order; empty when either folder is missing.
std::vector<std::filesystem::path> mib_corpus_files();

}  // namespace ov::test
