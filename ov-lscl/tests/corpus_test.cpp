// Real Logstash pipelines from the shared corpus (skipped when it is absent).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ov/lscl/host_setup.hpp"
#include "ov/lscl/importer.hpp"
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
    auto imported = logstash::import_pipeline(entry.path(), import::ImportOptions{}, false);
    EXPECT_TRUE(imported) << entry.path() << ": " << imported.error().full_text();
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// Real logstash.yml files: the settings block goes in unless one of them sets what the platform
// owns.
TEST(LsclCorpus, RealSettingsFiles) {
  const fs::path root = fs::path(OV_SHARED_DIR) / "corpus/importers/logstash";
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().filename() != "logstash.yml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto merged = logstash::check_settings_yml(buffer.str(), "# BEGIN orvelle\n# END orvelle\n");
    if (merged) {
      EXPECT_TRUE(merged->ends_with("# BEGIN orvelle\n# END orvelle\n")) << entry.path();
    } else {
      EXPECT_TRUE(merged.error().full_text().ends_with("Orvelle sets it") ||
                  merged.error().full_text().starts_with("logstash.yml has a nested"))
          << entry.path();
    }
  }
}

}  // namespace
}  // namespace ov::lscl
