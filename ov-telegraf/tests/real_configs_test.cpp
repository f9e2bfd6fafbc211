// Telegraf's own configurations from the shared corpus (skipped when it is absent): a directory of
// plugin files imports as one layer per file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ov/spec/import/imported_file.hpp"
#include "ov/telegraf/import_conf.hpp"

namespace ov::telegraf {
namespace {

namespace fs = std::filesystem;

TEST(TelegrafRealConfigs, TheSubconfigDirectoryImportsFileByFile) {
  const char* source = std::getenv("OV_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "OV_SOURCE_DIR is not set";
  const fs::path subconfig = fs::path(source) /
                             "../shared/corpus/importers/telegraf/telegraf-master/config/testdata/subconfig";
  if (!fs::is_directory(subconfig)) GTEST_SKIP() << "no Telegraf corpus at " << subconfig;
  auto directory = import_conf(subconfig, import::ImportOptions{});
  ASSERT_TRUE(directory) << directory.error().full_text();
  EXPECT_EQ(directory->size(), 3u);
}

}  // namespace
}  // namespace ov::telegraf
