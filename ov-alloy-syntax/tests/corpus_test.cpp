// Real Alloy files from the shared corpus (skipped when it is absent): the Alloy parser's own
// invalid test files fail, except commas.alloy (this grammar asks no comma before a line break),
// and so does a scenario whose last block lacks its closing brace; everything else parses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ov/alloy_syntax/parser.hpp"

namespace ov::alloy_syntax {
namespace {

namespace fs = std::filesystem;

TEST(AlloyCorpus, RealFilesParse) {
  const fs::path root = fs::path(OV_SHARED_DIR) / "corpus/importers/alloy";
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".alloy") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string p = entry.path().generic_string();
    const bool invalid = (p.find("/syntax/parser/testdata/") != std::string::npos &&
                          p.find("/valid/") == std::string::npos &&
                          !p.ends_with("/commas.alloy")) ||
                         p.ends_with("alloy-scenarios-main/routing/config.alloy");
    auto parsed = parse(buffer.str());
    EXPECT_EQ(parsed.has_value(), !invalid)
        << p << ": " << (parsed ? "parsed" : parsed.error().display());
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace ov::alloy_syntax
