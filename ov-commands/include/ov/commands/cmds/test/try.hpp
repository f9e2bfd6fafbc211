#pragma once
// `test try`: a Test file of the working copy run once on an exploration runner, with the
// modules it imports, the Environment it asks for and parameter values; and the loading of
// Test files and the search for Environment files that exploration shares.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/cmds/test/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/spec/records.hpp"

namespace ov::test {

// A Test file as loaded: its working-copy path, its text and its record.
struct LoadedTest {
  std::string path;
  std::string content;
  spec::Test test;
};

// A file sent beside the test: its working-copy path and its text.
struct SpecText {
  std::string path;
  std::string content;
};

// Reads and loads the Test file (joined to the current directory). Its path is relative to the
// working-copy root when it lies below it, else "tests/{file name}".
Result<LoadedTest> load_test_file(CommandContext& ctx, const std::filesystem::path& file);

// The working copy's Environment file of that name ("environments/…"); nothing without a
// working copy or such a file.
Result<std::optional<SpecText>> find_environment_file(CommandContext& ctx, std::string_view name);

// The module files for the Test file: the working copy's "test-modules", else the first
// "test-modules" beside the file or up to three directories above it, else in the current
// directory.
Result<std::vector<SpecText>> find_test_modules(CommandContext& ctx,
                                                const std::filesystem::path& file);

// Appends every ".toml" file below `dir`, entries in name order, as "test-modules/{path below
// root}" with its components joined by "/". Linked directories are not entered.
Result<void> collect_module_files(const std::filesystem::path& dir,
                                  const std::filesystem::path& root, std::vector<SpecText>& list);

// Runs `test try`: 0 when the trial passed, 3 when it did not.
Result<int> try_file(CommandContext& ctx, const cli::TestTry& args);

}  // namespace ov::test
