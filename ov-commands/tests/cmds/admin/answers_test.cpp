// The administration commands that take an answer whose body may be empty or no JSON (a catalog
// import, a provider list set) read it as every answer is read: a byte order mark before the JSON
// text is the encoding's and a byte that is not UTF-8 is U+FFFD, so its members steer the command
// as they would without them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/commands/cmds/admin/assistant.hpp"
#include "ov/commands/cmds/admin/platform.hpp"

namespace ov::admin {
namespace {

namespace fs = std::filesystem;
using ov::testing::CapturedContext;
using ov::testing::FakeTransport;

class AdminAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ov-admin-answers-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "bundle.tgz") << "bundle";
    std::ofstream(dir_ / "providers.json") << R"([{"name":"a"},{"name":"b"}])";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// How the answer's JSON text stands in its body.
struct Form {
  std::string name;
  std::string before;   // bytes before the JSON text
  std::string in_text;  // bytes inside one of its texts
};

const Form forms[] = {
    {"plain", "", "e"},
    {"a byte order mark", "\xEF\xBB\xBF", "e"},
    {"a byte that is not UTF-8", "", "\xe9"},
    {"both", "\xEF\xBB\xBF", "\xe9"},
};

// A 202 answer with an operation is waited for, and an operation that fails is no import.
TEST_F(AdminAnswers, ACatalogImportWaitsForTheOperationItsAnswerNames) {
  for (const Form& form : forms) {
    CapturedContext run;
    auto transport = std::make_shared<FakeTransport>();
    run.ctx.cwd = dir_;
    run.ctx.transport = transport;
    transport
        ->answer(
            202,
            form.before + R"({"id":"op-1","state":"queued","note":"caf)" + form.in_text + R"("})",
            {{"content-type", "application/json"}})
        .answer(200, R"({"id":"op-1","state":"failed","error":"bundle signature invalid"})");
    const auto code = run_platform_command(
        run.ctx, PlatformCommand{PlatformCatalog{PlatformCatalogImport{"bundle.tgz"}}});
    ASSERT_TRUE(code) << form.name << ": " << code.error().full_text();
    EXPECT_EQ(*code, 3) << form.name;
    EXPECT_EQ(run.out,
              "import of " + (dir_ / "bundle.tgz").string() + " failed: bundle signature invalid\n")
        << form.name;
    ASSERT_EQ(transport->requests.size(), 2u) << form.name;
    EXPECT_EQ(transport->requests[1].path, "/api/v1/operations/op-1") << form.name;
  }
}

// The count of providers set is the answer's.
TEST_F(AdminAnswers, AProviderListSetCountsTheProvidersOfItsAnswer) {
  for (const Form& form : forms) {
    CapturedContext run;
    auto transport = std::make_shared<FakeTransport>();
    run.ctx.cwd = dir_;
    run.ctx.transport = transport;
    transport->answer(200, "{}").answer(
        200, form.before + R"({"items":[{"name":"caf)" + form.in_text + R"("},{"name":"b"}]})",
        {{"content-type", "application/json"}});
    const auto code = run_assistant_command(
        run.ctx, AssistantCommand{AssistantProviders{ProvidersSet{"providers.json"}}});
    ASSERT_TRUE(code) << form.name << ": " << code.error().full_text();
    EXPECT_EQ(run.out, "set 2 provider(s)\n") << form.name;
  }
}

}  // namespace
}  // namespace ov::admin
