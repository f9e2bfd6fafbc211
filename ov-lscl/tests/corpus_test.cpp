// Real Logstash pipelines from the shared corpus (skipped when it is absent).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ov/lscl/parser.hpp"

namespace ov::lscl {
namespace {

namespace fs = std::filesystem;

TEST(LsclCorpus, RealPipelinesParse) {
  const fs::path root = fs::path(OV_SHARED_DIR) / "corpus/importers/logstash";
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".conf" && ext != ".cfg")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = parse_config(buffer.str(), false);
    EXPECT_TRUE(parsed) << entry.path() << ": " << parsed.error().text();
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace ov::lscl
