// Real Vector configurations from the shared corpus (skipped when it is absent): every file
// imports or fails with an error that names it; the namespacing examples import as directories
// with their per-kind files.
#include <gtest/gtest.h>

#include <filesystem>

#include "ov/vector/importer.hpp"

namespace ov::vector {
namespace {

namespace fs = std::filesystem;

TEST(VectorCorpus, RealConfigurationsImport) {
  const fs::path root = fs::path(OV_SHARED_DIR) / "corpus/importers/vector";
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  int imported = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    auto files = import_vector(entry.path(), import::ImportOptions{});
    if (files) {
      ++imported;
    } else {
      EXPECT_EQ(files.error().full_text().rfind(entry.path().filename().string() + ": ", 0), 0u)
          << files.error().full_text();
    }
  }
  EXPECT_GT(imported, 30);

  for (const char* dir : {"vector-master/config/examples/namespacing",
                          "vector-master/tests/namespacing/success"}) {
    auto files = import_vector(root / dir, import::ImportOptions{});
    ASSERT_TRUE(files) << dir << ": " << files.error().full_text();
    ASSERT_EQ(files->size(), 2u) << dir;
    EXPECT_EQ(files->back().source, fs::path(dir).filename().string() + ".d");
    EXPECT_GE(files->back().instances.size(), 3u) << dir;
  }
}

}  // namespace
}  // namespace ov::vector
