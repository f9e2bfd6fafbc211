// The module cache roads of the plug-in fetch, and the default agent version.

#include "ov/commands/cmds/tools/module_fetch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "api/fake_transport.hpp"
#include "ov/core/file_io.hpp"
#include "ov/wasm/host.hpp"
#include "output/capture.hpp"

namespace ov::tools {
namespace {

namespace fs = std::filesystem;

// The smallest valid modules: the header and one custom section named `name`.
std::string module_bytes(char name) {
  return std::string("\0asm\1\0\0\0\0\2\1", 11) + name;
}

class ModuleFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ov-fetch-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    transport_ = std::make_shared<testing::FakeTransport>();
    captured_.ctx.transport = transport_;
    captured_.ctx.cache_dir = dir_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result<std::string> fetch(std::string_view version = "1.30.0") {
    return fetch_plugin_module(captured_.ctx, "telegraf", version, "parsers");
  }
  fs::path pointer() const { return dir_ / "wasm" / "telegraf-1.30.0-parsers.sha256"; }
  static std::string digest(std::string_view bytes) { return wasm::module_id_of(bytes).text(); }

  fs::path dir_;
  std::shared_ptr<testing::FakeTransport> transport_;
  testing::CapturedContext captured_;
};

TEST_F(ModuleFetch, FirstFetchStoresTheModuleAndItsPointer) {
  const auto body = module_bytes('a');
  transport_->answer(200, body);
  EXPECT_EQ(fetch().value(), body);
  ASSERT_EQ(transport_->requests.size(), 1u);
  EXPECT_EQ(transport_->requests[0].path, "/api/v1/catalog/telegraf/1.30.0/wasm/parsers");
  EXPECT_TRUE(transport_->requests[0].headers.empty());
  EXPECT_EQ(lib::read_file(dir_ / "wasm" / (digest(body) + ".wasm")).value(), body);
  EXPECT_EQ(lib::read_file(pointer()).value(), digest(body) + "\n");
  EXPECT_EQ(fs::status(dir_ / "wasm").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ModuleFetch, RevalidatesTheCachedCopy) {
  const auto body = module_bytes('a');
  transport_->answer(200, body);
  ASSERT_TRUE(fetch().has_value());
  // 304: the cached bytes, nothing written.
  transport_->answer(304);
  EXPECT_EQ(fetch().value(), body);
  EXPECT_EQ(transport_->requests[1].headers,
            (api::Headers{{"if-none-match", "\"" + digest(body) + "\""}}));
  EXPECT_EQ(transport_->requests.size(), 2u);

  // 304 while the file no longer matches its digest: fetched again without the header.
  std::ofstream(dir_ / "wasm" / (digest(body) + ".wasm"), std::ios::trunc) << "changed";
  const auto fresh = module_bytes('b');
  transport_->answer(304).answer(200, fresh);
  EXPECT_EQ(fetch().value(), fresh);
  EXPECT_TRUE(transport_->requests[3].headers.empty());
  EXPECT_EQ(lib::read_file(pointer()).value(), digest(fresh) + "\n");

  // A pointer with CR LF and blanks still finds its module; one that is no digest does not.
  std::ofstream(pointer(), std::ios::trunc) << "  " << digest(fresh) << "\r\n";
  transport_->answer(304);
  EXPECT_EQ(fetch().value(), fresh);
  std::ofstream(pointer(), std::ios::trunc) << "../../etc/passwd";
  transport_->answer(304).answer(200, fresh);
  EXPECT_EQ(fetch().value(), fresh);
  EXPECT_TRUE(transport_->requests[5].headers.empty());
}

TEST_F(ModuleFetch, OfflineUsesAMatchingCachedCopy) {
  const auto body = module_bytes('a');
  transport_->answer(200, body);
  ASSERT_TRUE(fetch().has_value());
  transport_->refuse("connection refused").refuse().refuse();
  EXPECT_EQ(fetch().value(), body);
  EXPECT_EQ(captured_.err, "offline (connection refused); using the cached module\n");

  // A cached copy that no longer matches is none: the transport error ends the fetch.
  std::ofstream(dir_ / "wasm" / (digest(body) + ".wasm"), std::ios::trunc) << "changed";
  captured_.err.clear();
  transport_->refuse("down").refuse("down").refuse("down");
  EXPECT_EQ(fetch().error().full_text(), "down");
  EXPECT_EQ(captured_.err, "");
}

// A web page in the catalog's place is no module and no sign of being offline: the fetch fails
// naming the request, with or without a cached copy, and the cache keeps what it held.
TEST_F(ModuleFetch, AWebPageIsNoModuleAndNotOffline) {
  const api::Headers html = {{"content-type", "text/html"}};
  const std::string told =
      "GET /api/v1/catalog/telegraf/1.30.0/wasm/parsers: the answer (200, text/html) is a web "
      "page: \"<html>Sign in</html>\"; https://api.test may be a web page rather than the API's "
      "address";
  transport_->answer(200, "<html>Sign in</html>", html);
  EXPECT_EQ(fetch().error().full_text(), told);
  EXPECT_FALSE(fs::exists(pointer()));

  const auto body = module_bytes('a');
  transport_->answer(200, body);
  ASSERT_TRUE(fetch().has_value());
  transport_->answer(200, "<html>Sign in</html>", html);
  EXPECT_EQ(fetch().error().full_text(), told);
  EXPECT_EQ(captured_.err, "");
  EXPECT_EQ(lib::read_file(pointer()).value(), digest(body) + "\n");
}

TEST_F(ModuleFetch, FailuresAndRefusedBodies) {
  transport_->refuse("down").refuse("down").refuse("down");
  EXPECT_EQ(fetch().error().full_text(), "down");

  // Any other status: the error of a plain repeat.
  transport_->answer(404, R"({"title":"Not Found","detail":"no module"})")
      .answer(404, R"({"title":"Not Found","detail":"no module"})");
  auto missing = fetch();
  EXPECT_EQ(missing.error().full_text(), "404 no module");
  EXPECT_TRUE(transport_->requests.back().headers.empty());
  transport_->answer(500).answer(200, module_bytes('a'));
  EXPECT_EQ(fetch().error().full_text(), "HTTP 500");

  // A body that is not WebAssembly is not cached.
  transport_->answer(200, "<html>");
  EXPECT_TRUE(fetch().error().full_text().starts_with("compiling the module: "));
  EXPECT_FALSE(fs::exists(pointer()));
}

// Every file operation of the module cache and of the compiled-module cache's folder that fails
// is one error naming the path it concerns and its cause once, and it ends the command. A file
// where a folder must be, or a folder or a pipe where a file must be, provokes each.
TEST_F(ModuleFetch, CacheFailuresNameTheirPathOnce) {
  const auto body = module_bytes('a');
  const fs::path wasm = dir_ / "wasm";
  const fs::path module_file = wasm / (digest(body) + ".wasm");
  const auto file_at = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  };
  const auto folder_at = [](const fs::path& path) { fs::create_directories(path); };
  // A pointer to a module file that is a pipe: it exists, but cannot be read as a file.
  const auto cached_pipe = [&] {
    fs::create_directories(wasm);
    std::ofstream(pointer()) << digest(body) << "\n";
    ASSERT_EQ(::mkfifo(module_file.c_str(), 0600), 0);
  };
  const auto fetching = [&]() -> Result<void> {
    TRY(fetch());
    return {};
  };
  const auto building_the_host = [&]() -> Result<void> {
    TRY(plugin_host(captured_.ctx));
    return {};
  };
  const std::string not_a_dir = "Not a directory (os error 20)";
  const std::string is_a_dir = "Is a directory (os error 21)";
  struct Case {
    std::string what;
    std::function<void()> provoke;  // also queues the platform's answers
    std::function<Result<void>()> act;
    fs::path named;
    std::string cause;
  };
  const Case cases[] = {
      {"cache root is a file", [&] { file_at(dir_); }, fetching, wasm, not_a_dir},
      {"module folder is a file", [&] { file_at(wasm); }, fetching, wasm, not_a_dir},
      {"module file is a folder",
       [&] {
         folder_at(module_file);
         transport_->answer(200, body);
       },
       fetching, module_file, is_a_dir},
      {"pointer file is a folder",
       [&] {
         folder_at(pointer());
         transport_->answer(200, body);
       },
       fetching, pointer(), is_a_dir},
      {"cached module is a pipe, on a 304",
       [&] {
         cached_pipe();
         transport_->answer(304);
       },
       fetching, module_file, "not a regular file"},
      {"cached module is a pipe, offline",
       [&] {
         cached_pipe();
         transport_->refuse().refuse().refuse();
       },
       fetching, module_file, "not a regular file"},
      {"compiled folder is a file", [&] { file_at(wasm / "compiled"); }, building_the_host,
       wasm / "compiled", not_a_dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    transport_ = std::make_shared<testing::FakeTransport>();
    captured_.ctx.transport = transport_;
    captured_.err.clear();
    c.provoke();
    const auto done = c.act();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().full_text(), "module cache " + c.named.string() + ": " + c.cause);
    EXPECT_EQ(exit_code(done.error()), 1);
    EXPECT_EQ(captured_.err, "");
    if (fs::is_directory(wasm)) {
      for (const auto& entry : fs::directory_iterator(wasm)) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
      }
    }
  }
}

TEST_F(ModuleFetch, VersionsWithSlashesAreEncodedAndNamedSafely) {
  EXPECT_EQ(pointer_file_name("telegraf", "1.30/rc1\\x", "parsers"),
            "telegraf-1.30_rc1_x-parsers.sha256");
  transport_->answer(200, module_bytes('a'));
  ASSERT_TRUE(fetch("1.30/rc1").has_value());
  EXPECT_EQ(transport_->requests[0].path, "/api/v1/catalog/telegraf/1.30%2Frc1/wasm/parsers");
  EXPECT_TRUE(fs::exists(dir_ / "wasm" / "telegraf-1.30_rc1-parsers.sha256"));
}

TEST_F(ModuleFetch, DefaultAgentVersionByCountThenText) {
  transport_->answer(200, R"({"groups":[{"key":{"version":"1.9.0"},"count":5},
                                        {"key":{"version":"1.10.0"},"count":5},
                                        {"version":"9.9.9","count":100}]})");
  EXPECT_EQ(default_agent_version(captured_.ctx, "telegraf").value(), "1.9.0");
  EXPECT_EQ(transport_->requests[0].path, "/api/v1/agents/summary?kind=telegraf&group_by=version");
  transport_->answer(200, R"({"groups":[]})");
  const auto none = default_agent_version(captured_.ctx, "telegraf");
  EXPECT_EQ(none.error().full_text(), "no telegraf agents to take the version from; give --version");
  EXPECT_EQ(exit_code(none.error()), 2);
}

}  // namespace
}  // namespace ov::tools
