#pragma once
// Waiting for a long-running server operation, with progress lines on standard error.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::cmds {

// The progress line of an operation record: "{kind} {state}", then ": {percent}%" when it has a
// numeric "progress" (rounded half to even, not clamped).
std::string progress_line(const nlohmann::json& operation);

// Polls "/api/v1/operations/{id}" every poll interval until "state" is "succeeded" or "failed",
// writing the progress line whenever it changes; returns the final record. A "failed" operation
// is a result, not an error: the caller decides what it means. A record without a usable "id"
// (api::usable_id) is the error "no operation id in {record}" before any poll; a polled record
// without a "state" text ends the wait with "no state in the answer to GET {path}".
Result<nlohmann::json> wait_operation(CommandContext& context, const nlohmann::json& operation);

}  // namespace ov::cmds
