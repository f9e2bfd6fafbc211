// File arguments of the administration commands are joined to the command's current directory,
// read whole before any request, and named in full when they cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/commands/cmds/admin/assistant.hpp"
#include "ov/commands/cmds/admin/audit.hpp"
#include "ov/commands/cmds/admin/platform.hpp"
#include "ov/commands/cmds/admin/trust_anchors.hpp"

namespace ov::admin {
namespace {

namespace fs = std::filesystem;
using ov::testing::CapturedContext;
using ov::testing::FakeTransport;

// Each test gets a scratch directory named with the process id, holding a sink definition and a
// bundle. The context's current directory is set to it, so the bare file names given to commands
// must resolve against ctx.cwd to be found.
class FileArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ov-admin-files-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "sink.json") << R"({"kind":"s3"})";
    std::ofstream(dir_ / "bundle.tgz") << "bundle";
    run_.ctx.cwd = dir_;
    run_.ctx.transport = transport_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  // The same transport is handed to the context in SetUp, so the test reads the requests the
  // commands sent.
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  CapturedContext run_;
};

TEST_F(FileArguments, RelativePathsAreJoinedToTheCurrentDirectory) {
  // Answers are used in queue order: the sink create gets the id s-1, and the import gets an empty
  // 201.
  transport_->answer(201, R"({"id":"s-1"})").answer(201, "");
  ASSERT_EQ(run_audit_command(run_.ctx, AuditCommand{AuditSink{AuditSinkCreate{"sink.json"}}}), 0);
  ASSERT_EQ(run_platform_command(
                run_.ctx, PlatformCommand{PlatformCatalog{PlatformCatalogImport{"bundle.tgz"}}}),
            0);
  // The import reports the absolute path it read, and the sink create reports the id from its
  // answer.
  EXPECT_EQ(run_.out, "created audit sink s-1\nimported " + (dir_ / "bundle.tgz").string() + "\n");
  ASSERT_EQ(transport_->requests.size(), 2u);
  // Each body is the file's content exactly as written in SetUp.
  EXPECT_EQ(transport_->requests[0].body, R"({"kind":"s3"})");
  EXPECT_EQ(transport_->requests[1].body, "bundle");
}

TEST_F(FileArguments, AnUnreadableFileSendsNothing) {
  const std::string missing = (dir_ / "missing").string();
  // All six results are gathered before any assertion, so the final checks cover requests and
  // output from every run.
  const std::vector<std::pair<std::string, Result<int>>> runs = [&] {
    std::vector<std::pair<std::string, Result<int>>> r;
    r.emplace_back("sink create",
                   run_audit_command(run_.ctx, AuditCommand{AuditSink{AuditSinkCreate{"missing"}}}));
    r.emplace_back("sink update", run_audit_command(run_.ctx, AuditCommand{AuditSink{
                                                                  AuditSinkUpdate{"s", "missing"}}}));
    r.emplace_back("providers set",
                   run_assistant_command(run_.ctx, AssistantCommand{AssistantProviders{
                                                       ProvidersSet{"missing"}}}));
    r.emplace_back("catalog import",
                   run_platform_command(run_.ctx, PlatformCommand{PlatformCatalog{
                                                      PlatformCatalogImport{"missing"}}}));
    r.emplace_back("trust-anchor create",
                   run_trust_anchor_command(
                       run_.ctx, TrustAnchorCommand{TrustAnchorCreate{"n", "missing", {}, {}}}));
    // Because the tenant is given as a UUID, the file read is the only step that can fail before a
    // request.
    r.emplace_back("tenant update (a UUID, so no look-up)",
                   run_platform_command(
                       run_.ctx, PlatformCommand{PlatformTenant{PlatformTenantUpdate{
                                     "67e5504410b1426f9247bb680e5fe0c8", "missing"}}}));
    return r;
  }();
  for (const auto& [what, result] : runs) {
    ASSERT_FALSE(result) << what;
    // The message names the path joined to the scratch directory, followed by the system's error
    // text and number, and each command exits with 1.
    EXPECT_EQ(result.error().full_text(), missing + ": No such file or directory (os error 2)")
        << what;
    EXPECT_EQ(exit_code(result.error()), 1);
  }
  // No request was sent by any command, so each one read its file before its first request.
  EXPECT_TRUE(transport_->requests.empty());
  EXPECT_EQ(run_.out, "");
}

// Only a top-level array is wrapped as "items". An object, with or without "items", and scalars
// are returned unchanged.
TEST(ProvidersBody, ABareArrayIsWrappedAndAnythingElseSentAsRead) {
  EXPECT_EQ(providers_body(nlohmann::json::parse(R"([{"name":"a"}])")),
            nlohmann::json::parse(R"({"items":[{"name":"a"}]})"));
  for (const char* text : {R"({"items":[]})", R"({"other":1})", "3", R"("x")"}) {
    EXPECT_EQ(providers_body(nlohmann::json::parse(text)), nlohmann::json::parse(text));
  }
}

}  // namespace
}  // namespace ov::admin
