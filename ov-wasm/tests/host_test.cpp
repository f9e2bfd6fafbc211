// The plug-in host: its error texts, the sandbox a run sees, the limits and outcome classes of
// runs, and the module table with the compiled-module cache on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ov/core/file_io.hpp"
#include "ov/wasm/run.hpp"
#include "test_modules.hpp"

namespace ov::wasm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(PluginErrorText, EveryVariantInTextAndDebugForm) {
  ModuleId id;
  id.bytes[31] = 0xab;
  struct Case {
    PluginError error;
    std::string text;
    std::string debug;
  };
  const Case cases[] = {
      {plugin_error::Compile{"bad"}, "compiling the module: bad", "Compile(\"bad\")"},
      {plugin_error::NotLoaded{id}, "module " + std::string(62, '0') + "ab is not loaded",
       "NotLoaded(ModuleId(" + std::string(62, '0') + "ab))"},
      {plugin_error::Instantiate{"x"}, "instantiating the module: x", "Instantiate(\"x\")"},
      {plugin_error::Timeout{5s}, "the module ran longer than 5s", "Timeout(5s)"},
      {plugin_error::OutOfFuel{}, "the module ran out of fuel", "OutOfFuel"},
      {plugin_error::Exit{2, ""}, "the module exited with code 2: ",
       "Exit { code: 2, stderr: \"\" }"},
      {plugin_error::Exit{-3, "e"}, "the module exited with code -3: e",
       "Exit { code: -3, stderr: \"e\" }"},
      {plugin_error::Trap{"m", ""}, "the module trapped: m; stderr: ",
       "Trap { message: \"m\", stderr: \"\" }"},
      {plugin_error::InvalidRequest{"r"}, "invalid request: r", "InvalidRequest(\"r\")"},
      {plugin_error::Rejected{"no such parser"}, "no such parser", "Rejected(\"no such parser\")"},
      {plugin_error::Response{"no results"}, "invalid module response: no results",
       "Response(\"no results\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_plugin_error(c.error), c.text);
    EXPECT_EQ(debug_plugin_error(c.error), c.debug);
    EXPECT_EQ(to_error(c.error).full_text(), c.text);
  }
  // The I/O error is the cause, shown once.
  const Error cache = to_error(plugin_error::Cache{"/c/x.cwasm", "Is a directory (os error 21)"});
  EXPECT_EQ(cache.full_text(), "module cache /c/x.cwasm: Is a directory (os error 21)");
  EXPECT_EQ(cache.causes(), std::vector<std::string>{"Is a directory (os error 21)"});
}

TEST(PluginErrorText, CompactDurations) {
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {5s, "5s"}, {1500ms, "1.5s"}, {50ms, "50ms"}, {1250us, "1.25ms"},
      {3us, "3µs"}, {7ns, "7ns"},   {0ns, "0ns"},   {std::chrono::nanoseconds(1'000'000'001), "1.000000001s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(compact_duration(d), text);
}

TEST(ModuleIdentity, DigestTextIsAlwaysSixtyFourHexDigits) {
  // SHA-256 of the empty text, and a digest that begins with zero bytes.
  EXPECT_EQ(module_id_of("").text(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  ModuleId zeros;
  zeros.bytes[2] = 0x0f;
  EXPECT_EQ(zeros.text(), "00000f" + std::string(58, '0'));
}

// A scratch directory per test.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ov-wasm-host-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static PluginHost host(PluginHostConfig config = {}) {
    auto h = host_new(std::move(config));
    EXPECT_TRUE(h.has_value()) << h.error().full_text();
    return std::move(*h);
  }

  static Result<std::string> run(PluginHost& h, std::string_view module, std::string_view request = "",
                                 Instant time = {}) {
    return run_module(h, module, request, time);
  }

  fs::path dir_;
};

TEST_F(HostTest, CacheDirectoryIsCreatedPrivateOrRefused) {
  auto plain = host();
  EXPECT_TRUE(fs::is_empty(dir_));

  PluginHostConfig config;
  config.cache_dir = dir_ / "wasm" / "compiled";
  auto made = host(config);
  struct stat st{};
  ASSERT_EQ(::stat(config.cache_dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  std::ofstream(dir_ / "file") << "x";
  config.cache_dir = dir_ / "file";
  auto refused = host_new(config);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().full_text(),
            "module cache " + (dir_ / "file").string() + ": Not a directory (os error 20)");

  fs::create_directory_symlink(dir_ / "wasm", dir_ / "link");
  config.cache_dir = dir_ / "link";
  refused = host_new(config);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().full_text(),
            "module cache " + (dir_ / "link").string() + ": is a symbolic link, not a directory");
}

TEST_F(HostTest, SandboxShowsFixedRandomClockArgsAndNoFiles) {
  auto h = host();
  // 2001-09-09T01:46:40.5Z
  auto out = run(h, test::probe_module(), "", Instant{1'000'000'000, 500'000'000});
  ASSERT_TRUE(out.has_value()) << out.error().full_text();
  ASSERT_EQ(out->size(), 92u);
  auto u8 = [&](std::size_t i) { return static_cast<unsigned char>((*out)[i]); };
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(u8(i), i);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(u8(20 + i), 20 + i);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(u8(32 + i), i);
  auto u64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    std::memcpy(&v, out->data() + at, 8);
    return v;
  };
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, out->data() + at, 4);
    return v;
  };
  EXPECT_EQ(u64(40), 1'000'000'000'500'000'000u);
  EXPECT_EQ(u64(48), 1u);
  EXPECT_EQ(u32(56), 1u);  // argc
  EXPECT_EQ(u32(60), 7u);  // "module\0"
  EXPECT_EQ(u32(64), 1096u);
  EXPECT_EQ(out->substr(72, 7), std::string("module\0", 7));
  EXPECT_EQ(u32(80), 0u);   // no environment
  EXPECT_EQ(u32(88), 8u);   // path_open: bad descriptor, nothing is preopened

  // Before the epoch the wall clock shows the epoch itself.
  out = run(h, test::probe_module(), "", Instant{-5, 0});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(u64(40), 0u);
}

TEST_F(HostTest, OutcomeClasses) {
  PluginHostConfig config;
  config.timeout = 50ms;
  auto h = host(config);
  struct Case {
    std::string module;
    std::string request;
    Result<std::string> want;
  };
  const std::string trap = test::wat(R"((module (func (export "_start") unreachable)))");
  const Case cases[] = {
      {test::copy_module(1), "echo", std::string("echo")},
      {test::copy_module(1, 0), "", std::string()},
      {test::copy_module(2, 1), "to stderr", fail(to_error(plugin_error::Exit{1, "to stderr"}))},
      {test::copy_module(1, 3), "out", fail(to_error(plugin_error::Exit{3, ""}))},
      {test::spin_module(), "", fail(to_error(plugin_error::Timeout{50ms}))},
  };
  for (const auto& c : cases) {
    auto got = run(h, c.module, c.request);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? *got : got.error().full_text());
    if (got) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_EQ(got.error().full_text(), c.want.error().full_text());
    }
  }
  auto trapped = run(h, trap);
  ASSERT_FALSE(trapped.has_value());
  EXPECT_TRUE(trapped.error().message().starts_with("the module trapped: ")) << trapped.error().message();
  EXPECT_NE(trapped.error().message().find("unreachable"), std::string::npos);
  EXPECT_TRUE(trapped.error().message().ends_with("; stderr: "));

  auto no_start = run(h, test::wat("(module)"));
  ASSERT_FALSE(no_start.has_value());
  EXPECT_EQ(no_start.error().message(),
            "the module trapped: the module exports no function \"_start\"; stderr: ");

  auto foreign = run(h, test::wat(R"((module (import "env" "f" (func)) (func (export "_start"))))"));
  ASSERT_FALSE(foreign.has_value());
  EXPECT_TRUE(foreign.error().message().starts_with("instantiating the module: "));
}

TEST_F(HostTest, AWaitInPollEndsAtTheRunsDeadline) {
  // poll_oneoff on the monotonic clock for 60 s, then a loop: the wait is cut at the deadline
  // and the loop meets the interrupt.
  const auto sleeper = test::wat(R"((module
    (import "wasi_snapshot_preview1" "poll_oneoff" (func $poll (param i32 i32 i32 i32) (result i32)))
    (memory (export "memory") 1)
    (func (export "_start")
      (i32.store8 (i32.const 8) (i32.const 0))
      (i32.store (i32.const 16) (i32.const 1))
      (i64.store (i32.const 24) (i64.const 60000000000))
      (drop (call $poll (i32.const 0) (i32.const 64) (i32.const 1) (i32.const 128)))
      (loop $forever (br $forever)))))");
  PluginHostConfig config;
  config.timeout = 50ms;
  auto h = host(config);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(h, sleeper).error().full_text(), "the module ran longer than 50ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(HostTest, FuelCountsOnlyWhenConfigured) {
  PluginHostConfig config;
  config.fuel = 10000;
  auto h = host(config);
  auto out = run(h, test::spin_module());
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().full_text(), "the module ran out of fuel");
  EXPECT_EQ(run(h, test::copy_module(1), "ok").value(), "ok");
}

TEST_F(HostTest, RequestAndMemoryAndStderrLimits) {
  PluginHostConfig config;
  config.max_request = 10;
  config.max_memory = 3 * 65536;
  config.max_output = 4;
  auto h = host(config);
  EXPECT_EQ(run(h, test::copy_module(1), "0123").value(), "0123");
  // A request of exactly the limit runs; one byte more is refused before the module runs.
  EXPECT_EQ(run(h, test::copy_module(2, 1), "0123456789").error().full_text(),
            "the module exited with code 1: 0123456789");
  EXPECT_EQ(run(h, test::copy_module(2, 1), "0123456789+").error().full_text(),
            "invalid request: request larger than 10 bytes");
  // Standard output keeps at most its capacity.
  EXPECT_EQ(run(h, test::copy_module(1), "01234567").value(), "0123");

  auto grow = [&](int pages) {
    std::int32_t result = 0;
    auto out = run(h, test::grow_module(pages));
    EXPECT_TRUE(out.has_value());
    if (out && out->size() == 4) std::memcpy(&result, out->data(), 4);
    return result;
  };
  EXPECT_EQ(grow(2), 1);   // three pages: at the limit
  EXPECT_EQ(grow(3), -1);  // four pages: one past it
}

TEST_F(HostTest, StandardErrorIsCapturedUpToSixtyFourKibibytes) {
  PluginHostConfig config;
  config.max_request = 100000;
  auto h = host(config);
  auto out = run(h, test::copy_module(2, 1), std::string(70000, 'e'));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().full_text(), "the module exited with code 1: " + std::string(65536, 'e'));
}

TEST_F(HostTest, ModuleTableLoadsOnceAndEvictsTheOldest) {
  PluginHostConfig config;
  config.max_loaded_modules = 2;
  auto h = host(config);
  const auto a = test::answer_module("a");
  const auto b = test::answer_module("b");
  const auto c = test::answer_module("c");
  const ModuleId ia = load_module(h, a).value();
  EXPECT_EQ(load_module(h, a).value(), ia);
  load_module(h, b).value();
  load_module(h, c).value();
  EXPECT_FALSE(is_module_loaded(h, ia));
  EXPECT_TRUE(is_module_loaded(h, module_id_of(c)));
  EXPECT_EQ(run_module(h, ia, "", {}).error().full_text(), "module " + ia.text() + " is not loaded");
  EXPECT_EQ(run_module(h, module_id_of(b), "", {}).value(), "b");

  config.max_loaded_modules = 0;
  auto one = host(config);
  load_module(one, a).value();
  load_module(one, b).value();
  EXPECT_FALSE(is_module_loaded(one, ia));
  EXPECT_TRUE(is_module_loaded(one, module_id_of(b)));
}

TEST_F(HostTest, CompiledModuleCache) {
  PluginHostConfig config;
  config.cache_dir = dir_ / "compiled";
  auto h = host(config);
  const auto a = test::answer_module("a");
  const auto b = test::answer_module("b");
  const fs::path file = *config.cache_dir / cache_file_name(h, module_id_of(a));
  EXPECT_TRUE(cache_file_name(h, module_id_of(a)).ends_with(".cwasm"));
  EXPECT_EQ(cache_file_name(h, module_id_of(a)).size(), 64u + 1 + 16 + 6);

  EXPECT_EQ(run(h, a).value(), "a");
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(lib::read_file(file).value(), precompile_module(h, a).value());
  // Only the cache file and its digest remain: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(*config.cache_dir), fs::directory_iterator()), 2);

  // A later host takes the file; a damaged one is compiled afresh and replaced.
  {
    auto again = host(config);
    EXPECT_EQ(run(again, a).value(), "a");
  }
  std::ofstream(file, std::ios::trunc) << "not compiled code";
  {
    auto again = host(config);
    EXPECT_EQ(run(again, a).value(), "a");
    EXPECT_EQ(lib::read_file(file).value(), precompile_module(again, a).value());
  }
  // A file someone else could have written is never loaded: b's compiled code under a's name
  // would answer "b".
  const auto b_code = precompile_module(h, b).value();
  for (const auto mode : {0664, 0646}) {
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << b_code;
    ::chmod(file.c_str(), static_cast<mode_t>(mode));
    auto again = host(config);
    EXPECT_EQ(run(again, a).value(), "a") << std::oct << mode;
  }
  // The same test for a file of another owner needs root.
  if (::geteuid() == 0) {
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << b_code;
    ::chmod(file.c_str(), 0600);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    auto again = host(config);
    EXPECT_EQ(run(again, a).value(), "a");
    struct stat st{};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_uid, 0u);
  }
  // A symbolic link is not followed, and it is replaced.
  fs::remove(file);
  std::ofstream(dir_ / "elsewhere", std::ios::binary) << b_code;
  fs::create_symlink(dir_ / "elsewhere", file);
  {
    auto again = host(config);
    EXPECT_EQ(run(again, a).value(), "a");
    EXPECT_FALSE(fs::is_symlink(file));
  }
  // A directory in the file's place: compiled, then the rename fails naming the file.
  fs::remove(file);
  fs::create_directory(file);
  {
    auto again = host(config);
    auto out = run(again, a);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().full_text(),
              "module cache " + file.string() + ": Is a directory (os error 21)");
  }
  // Modules that differ have their own files; a module that cannot be linked is still cached.
  const auto foreign = test::wat(R"((module (import "env" "f" (func)) (func (export "_start"))))");
  EXPECT_FALSE(run(h, foreign).has_value());
  EXPECT_TRUE(fs::is_regular_file(*config.cache_dir / cache_file_name(h, module_id_of(foreign))));
}

TEST_F(HostTest, CompiledFilesAreTakenOnlyWithTheirDigest) {
  PluginHostConfig config;
  config.cache_dir = dir_ / "compiled";
  const auto a = test::answer_module("a");
  const auto b = test::answer_module("b");
  auto h = host(config);
  const fs::path a_file = *config.cache_dir / cache_file_name(h, module_id_of(a));
  const fs::path b_file = *config.cache_dir / cache_file_name(h, module_id_of(b));
  const fs::path a_digest = a_file.string() + ".sha256";
  const fs::path b_digest = b_file.string() + ".sha256";
  EXPECT_EQ(run(h, a).value(), "a");
  EXPECT_EQ(run(h, b).value(), "b");
  const std::string a_code = lib::read_file(a_file).value();
  const std::string a_sum = lib::read_file(a_digest).value();
  ASSERT_EQ(a_sum.size(), 65u);
  ASSERT_NE(a_sum, lib::read_file(b_digest).value());

  // Writes the file owner-only, as the cache does.
  auto put = [](const fs::path& path, const std::string& content) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << content;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  };
  // Each damage is found before the engine sees the bytes; the module is compiled afresh, runs
  // as itself, and the file and digest are whole again.
  auto expect_recompiled = [&](const char* what) {
    auto again = host(config);
    EXPECT_EQ(run(again, a).value(), "a") << what;
    EXPECT_EQ(lib::read_file(a_file).value(), a_code) << what;
    EXPECT_EQ(lib::read_file(a_digest).value(), a_sum) << what;
  };

  std::string flipped = a_code;
  for (std::size_t i = 0; i < 64; ++i) flipped[flipped.size() / 2 + i] ^= 0x5a;
  put(a_file, flipped);
  expect_recompiled("64 bytes flipped in the middle");

  std::string one_bit = a_code;
  one_bit[one_bit.size() / 3] ^= 0x01;
  put(a_file, one_bit);
  expect_recompiled("one bit flipped");

  fs::remove(a_digest);
  expect_recompiled("digest missing");

  put(a_digest, "0000");
  expect_recompiled("digest damaged");

  // Another module's compiled file with its own digest copied over this one's.
  put(a_file, lib::read_file(b_file).value());
  put(a_digest, lib::read_file(b_digest).value());
  expect_recompiled("b's file and digest under a's name");
}

// Every file operation of the cache that fails is one error naming the path it concerns and its
// cause once, and it ends the command: the cache's failures are errors, not a reason to run
// from memory. No temporary file is left behind.
TEST_F(HostTest, CacheFailuresNameTheirPathOnce) {
  const auto a = test::answer_module("a");
  auto in_memory = host();
  const std::string cwasm = cache_file_name(in_memory, module_id_of(a));
  const fs::path compiled = dir_ / "compiled";
  const std::string not_a_dir = "Not a directory (os error 20)";
  const std::string is_a_dir = "Is a directory (os error 21)";
  enum class When { building_the_host, running };
  struct Case {
    std::string what;
    fs::path cache_dir;
    fs::path obstacle;  // a file where a folder must be, or a folder where a file must be
    bool obstacle_is_folder;
    bool after_host;    // put in place once the host has made its cache folder
    When fails;
    fs::path named;
    std::string cause;
  };
  const Case cases[] = {
      {"cache root is a file", dir_ / "root" / "wasm" / "compiled", dir_ / "root", false, false,
       When::building_the_host, dir_ / "root" / "wasm" / "compiled", not_a_dir},
      {"module folder is a file", compiled, compiled, false, false, When::building_the_host,
       compiled, not_a_dir},
      {"the .cwasm is a folder", compiled, compiled / cwasm, true, true, When::running,
       compiled / cwasm, is_a_dir},
      {"the digest path is a folder", compiled, compiled / (cwasm + ".sha256"), true, true,
       When::running, compiled / (cwasm + ".sha256"), is_a_dir},
      {"the folder of the temporary file is a file", compiled, compiled, false, true, When::running,
       compiled / cwasm, not_a_dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto put_obstacle = [&] {
      fs::remove_all(c.obstacle);
      if (c.obstacle_is_folder) {
        fs::create_directories(c.obstacle);
      } else {
        std::ofstream(c.obstacle) << "x";
      }
    };
    if (!c.after_host) put_obstacle();
    PluginHostConfig config;
    config.cache_dir = c.cache_dir;
    auto built = host_new(config);
    ASSERT_EQ(built.has_value(), c.fails == When::running);
    Result<std::string> ran = std::string();
    if (built) {
      if (c.after_host) put_obstacle();
      ran = run(*built, a);
      ASSERT_FALSE(ran.has_value());
    }
    const Error& error = built ? ran.error() : built.error();

    const std::string text = error.full_text();
    const std::string prefix = "module cache ";
    const std::string suffix = ": " + c.cause;
    ASSERT_TRUE(text.starts_with(prefix) && text.ends_with(suffix)) << text;
    const std::string named = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    EXPECT_EQ(named, c.named.string());
    EXPECT_EQ(text.find(c.cause), text.rfind(c.cause)) << text;
    EXPECT_EQ(text.find(named), text.rfind(named)) << text;

    if (fs::is_directory(compiled)) {
      for (const auto& entry : fs::directory_iterator(compiled)) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
      }
    }
  }
}

TEST_F(HostTest, DroppingAHostStopsItsEpochThread) {
  // The thread waits on a condition variable, so the drop does not wait out a tick; a hang here
  // would show as a test timeout.
  for (int i = 0; i < 20; ++i) auto h = host();
}

}  // namespace
}  // namespace ov::wasm
