// Telegraf's own configurations, committed in data/: each imports, or fails with the error that
// its content calls for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "ov/spec/import/imported_file.hpp"
#include "ov/telegraf/import_conf.hpp"

namespace ov::telegraf {
namespace {

namespace fs = std::filesystem;

TEST(TelegrafRealConfigs, EachImportsOrFailsAsItShould) {
  const char* source = std::getenv("OV_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "OV_SOURCE_DIR is not set";
  const fs::path root = fs::path(source) / "ov-telegraf/tests/data/telegraf-v1.37.2";
  ASSERT_TRUE(fs::is_directory(root));
  // Refused ones: ${VAR} stands where a value must (Telegraf substitutes it before parsing), a
  // key given twice, and files with nothing but parser or serializer settings.
  const std::map<std::string, std::string> refused = {
      {"config/testdata/envvar_non_string.conf", "not valid TOML at line 4, column 10: "},
      {"config/testdata/envvar_non_string_multiline.conf", "not valid TOML at line 4, column 10: "},
      {"plugins/inputs/jti_openconfig_telemetry/sample.conf", "not valid TOML at line 30, column 13: "},
      {"plugins/serializers/csv/testcases/basic.conf", "no plugins, [agent] or [global_tags]"},
      {"plugins/parsers/xpath/testcases/earthquakes.conf", "no plugins, [agent] or [global_tags]"},
  };
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".conf" && ext != ".toml")) continue;
    ++files;
    const std::string key = entry.path().lexically_relative(root).string();
    auto text = import::read_input(entry.path());
    ASSERT_TRUE(text) << key;
    auto file = convert_file(key, *text, import::ImportOptions{});
    if (auto it = refused.find(key); it != refused.end()) {
      ASSERT_FALSE(file) << key;
      EXPECT_TRUE(file.error().full_text().starts_with(key + ": " + it->second)) << file.error().full_text();
      continue;
    }
    ASSERT_TRUE(file) << key << ": " << file.error().full_text();
    EXPECT_FALSE(file->text.empty());
    for (const std::string& warning : file->warnings)
      EXPECT_FALSE(warning.starts_with(":") || warning.find(": spec.") != std::string::npos)
          << key << " was refused by the loader: " << warning;
  }
  EXPECT_GT(files, 100u);
  const fs::path subconfig = root / "config/testdata/subconfig";
  auto directory = import_conf(subconfig, import::ImportOptions{});
  ASSERT_TRUE(directory) << directory.error().full_text();
  EXPECT_EQ(directory->size(), 3u);
}

}  // namespace
}  // namespace ov::telegraf
