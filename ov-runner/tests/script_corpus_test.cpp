// Real JavaScript through both tokenizers, the module scan and the compile check: the ES modules
// of lodash-es and the parser tests of test262 (npm packages that scripts/setup.sh unpacks into
// a cache outside the clone; the tests skip when they are absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ov/runner/check.hpp"
#include "ov/runner/engine.hpp"
#include "ov/spec/js_module.hpp"

namespace {

namespace fs = std::filesystem;

fs::path npm_cache() {
  if (const char* dir = std::getenv("OV_NPM_CACHE")) return dir;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/") / ".cache" / "orvellectl-npm";
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> js_files(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".js") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// lodash-es files that the regex-or-division rule misreads, with the reason; empty while none do.
const std::map<std::string, std::string> lodash_misread = {};

TEST(ScriptCorpus, LodashModulesTokenizeAndScan) {
  const fs::path dir = npm_cache() / "lodash-es";
  if (!fs::exists(dir)) GTEST_SKIP() << "no lodash-es in " << dir;
  const auto files = js_files(dir);
  ASSERT_GT(files.size(), 600u);
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    if (lodash_misread.contains(name)) continue;
    const std::string text = read(file);
    auto module_tokens = ov::js_module::tokenize(text, std::nullopt);
    EXPECT_TRUE(module_tokens) << name << ": line " << module_tokens.error().line << ": " << module_tokens.error().message;
    auto script_tokens = ov::runner_check::tokenize(text);
    EXPECT_TRUE(script_tokens) << name << ": line " << script_tokens.error().line << ": " << script_tokens.error().message;
    auto scan = ov::js_module::scan(text, std::nullopt, true);
    if (scan) continue;
    for (const auto& error : scan.error()) {
      EXPECT_EQ(error.kind, ov::js_module::ModuleError::Kind::InvalidModuleName)
          << name << ": line " << error.line << ": " << error.message;
    }
  }
}

// Valid and invalid programs alike: nothing crashes, under the sanitizers too.
TEST(ScriptCorpus, Test262FilesEndWithoutCrash) {
  const fs::path dir = npm_cache() / "test262-parser-tests";
  if (!fs::exists(dir)) GTEST_SKIP() << "no test262-parser-tests in " << dir;
  std::size_t count = 0;
  for (const char* part : {"pass", "fail", "early"}) {
    for (const fs::path& file : js_files(dir / part)) {
      const std::string text = read(file);
      (void)ov::js_module::scan(text, std::nullopt, true);
      (void)ov::js_module::scan(text, std::nullopt, false);
      (void)ov::runner_check::tokenize(text);
      (void)ov::runner_engine::compile_check(text);
      ++count;
    }
  }
  EXPECT_GT(count, 3000u);
}

}  // namespace
