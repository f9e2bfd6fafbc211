/*
 * Tests for the MIB tools. `read_mib_sources` resolves each given path against a directory and
 * labels every source with the path as it was written. `run_mib` writes its unresolved-parent
 * warnings to standard error before a failing standard output ends it. Each test gets a directory
 * named after the process id, holding one module with one object under a parent that no given file
 * defines.
 */
#include "ov/commands/cmds/tools/mib.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "output/capture.hpp"

namespace ov {
namespace {

using ov::testing::CapturedContext;

class MibCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing or
    // deleting each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("ov-mib-cmd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The object a sits under x, which nothing defines, so the second test expects a warning for
    // it. The expected warning names only a, so b's parent mib-2 draws no warning.
    std::ofstream(dir_ / "a.mib") << "A DEFINITIONS ::= BEGIN a OBJECT IDENTIFIER ::= { x 1 } "
                                     "b OBJECT IDENTIFIER ::= { mib-2 1 } END";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(MibCommandTest, FilesResolveAgainstTheCurrentDirectoryAndKeepTheirLabels) {
  // The same file is given twice, once relative and once absolute. The labels check that each
  // keeps the form it was given in rather than its resolved path.
  const std::vector<std::filesystem::path> files = {"a.mib", dir_ / "a.mib"};
  const auto sources = tools::read_mib_sources(dir_, files);
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->size(), 2u);
  EXPECT_EQ((*sources)[0].label, "a.mib");
  EXPECT_EQ((*sources)[1].label, (dir_ / "a.mib").string());
  const auto missing = tools::read_mib_sources(dir_, std::vector<std::filesystem::path>{"b.mib"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::plain);
  // The error names the resolved path (dir_/b.mib), not the relative label "b.mib", and ends in
  // the OS error text with its code.
  EXPECT_EQ(missing.error().full_text(),
            (dir_ / "b.mib").string() + ": No such file or directory (os error 2)");
}

TEST_F(MibCommandTest, AClosedStandardOutputFailsTheCommandAfterTheWarnings) {
  // Going by the test's name and the expected exit code, these flags make writes to standard
  // output fail while standard error is still captured.
  CapturedContext c(false, true);
  c.ctx.cwd = dir_;
  tools::MibArgs args;
  args.files = {"a.mib"};
  const auto result = tools::run_mib(c.ctx, args);
  ASSERT_FALSE(result);
  EXPECT_EQ(exit_code(result.error()), 1);
  // The warning appears in full even though the command fails, so warnings are written before the
  // output that cannot be written.
  EXPECT_EQ(c.err, "unresolved: a (A) is under x, which no given file defines\n");
}

}  // namespace
}  // namespace ov
