// Under a file-size limit (ulimit -f) a writing command fails naming the file it could not
// write, as for any other write error; the limit's signal does not end it without a word.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "platform_process.hpp"

namespace {

namespace fs = std::filesystem;
using ov::testing::FakePlatform;
using ov::testing::json_answer;

class FileSizeLimit : public ov::testing::PlatformProcessTest {
 protected:
  // The program run by a shell that sets the limit first, in 512-byte blocks, and leaves SIGXFSZ
  // at its default: what a user's shell hands it.
  ov::test::ProcessResult run_limited(std::vector<std::string> args, std::string input = "") {
    std::vector<std::string> all{"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", ORVELLECTL_BIN};
    all.insert(all.end(), args.begin(), args.end());
    auto o = options(std::move(all));
    o.input = std::move(input);
    return ov::test::run_process("/bin/sh", o);
  }
};

TEST_F(FileSizeLimit, AWriteOverTheLimitIsAnErrorNamingItsFile) {
  // An ignored signal would stay ignored in the child and hide the fault.
  ASSERT_NE(::signal(SIGXFSZ, SIG_DFL), SIG_ERR);
  FakePlatform plain(FakePlatform::Options{.tls = false});
  plain.on("GET", "/api/v1/me", json_answer(R"({"display_name":"Ada"})"));

  std::string conf = "[[inputs.cpu]]\n";
  for (int i = 0; i < 400; ++i) conf += "[[inputs.disk]]\n  mount_points = [\"/m" + std::to_string(i) + "\"]\n";
  fs::create_directories(work() / ".orvelle");
  std::ofstream(work() / ".orvelle" / "base.json") << "{\"revision\": 7}\n";
  std::ofstream(home_ / "telegraf.conf") << conf;

  struct Case {
    std::vector<std::string> args;
    std::string input;
    fs::path written;
  };
  const Case cases[] = {
      {{"import", "telegraf", (home_ / "telegraf.conf").string()},
       "",
       work() / "layers" / "imported" / "telegraf.toml"},
      {{"login", "--server", plain.url(), "--name", std::string(2000, 'n')},
       "ovt_" + std::string(2000, 't') + "\n",
       home_ / "config" / "orvellectl" / "config.toml"},
  };
  for (const auto& c : cases) {
    const auto r = run_limited(c.args, c.input);
    EXPECT_EQ(r.signal, 0) << c.args[0] << " ended by signal " << r.signal;
    EXPECT_EQ(r.exit_code, 1) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.written.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.written)) << c.written;
  }
}

}  // namespace
