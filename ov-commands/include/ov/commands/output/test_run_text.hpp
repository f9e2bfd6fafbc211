#pragma once
// The texts of one test run, one trial result and one exploration result, as the test commands
// print them in table mode.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "ov/commands/arg_readers.hpp"

namespace ov::test {

// `test run-show`: the run's key-value block, its steps and its evidence table.
std::string render_run(const nlohmann::json& run);

// `test try`: the heading line, the numbered steps, the message and the output.
std::string render_try_result(const nlohmann::json& result);

// `test explore start`, `do` and `snapshot`: the session line, the result line, the page or app,
// the output and the snapshot.
std::string render_explore_result(const nlohmann::json& result);

// One "wrote {path}" line per written file, in order, each path shown as file::written_path
// shows one so named.
std::string wrote_lines(std::span<const std::filesystem::path> paths,
                        file::NamedBy named_by = file::NamedBy::us);

}  // namespace ov::test
