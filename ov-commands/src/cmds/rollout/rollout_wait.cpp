/*
 * Follows a rollout until it ends. wait_rollout polls the rollout record at a fixed interval and
 * writes a progress line to stderr only when that line changes. Once rollout_end_code reports an
 * end state, it prints the full rollout and returns that code as the exit code.
 * rollout_progress_line and rollout_end_code only read the record, so they can be used without
 * polling.
 */
#include "ov/commands/cmds/rollout/rollout_wait.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/rollout/rollouts.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/rollout_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/wait.hpp"

namespace ov::rollout {

namespace {

// The element of "stages" at the integer index "current_stage", if there is one.
const nlohmann::json* current_stage(const nlohmann::json& rollout) {
  const auto& stages = output::member(rollout, "stages");
  // A missing current_stage, one exact_int64 cannot give, a negative index or an index at or past
  // the end of stages all give nullptr.
  const auto index = output::exact_int64(output::member(rollout, "current_stage"));
  if (!stages.is_array() || !index || *index < 0 ||
      static_cast<std::uint64_t>(*index) >= stages.size())
    return nullptr;
  return &stages[static_cast<std::size_t>(*index)];
}

}  // namespace

// Example: number 12, state running, and stage 1 named canary in state applying with 3 of 10
// agents gives "RO-12 running: stage canary applying 3/10".
std::string rollout_progress_line(const nlohmann::json& rollout) {
  std::string line = fmt::format("RO-{} {}", output::json_text(output::member(rollout, "number")),
                                 output::text_of(output::member(rollout, "state")));
  if (const auto* stage = current_stage(rollout)) {
    line += fmt::format(": stage {} {} {}/{}", output::field_cell(*stage, "name"),
                        output::field_cell(*stage, "state"),
                        output::integer_of(output::member(*stage, "agents_applied")),
                        output::integer_of(output::member(*stage, "agents_total")));
  }
  return line;
}

// "completed" gives 0, "halted" or "aborted" gives 3, and any other or missing state gives
// nullopt, which means the rollout is still in progress.
std::optional<int> rollout_end_code(const nlohmann::json& rollout) {
  const auto* state = output::text_member(rollout, "state");
  if (!state) return std::nullopt;
  if (*state == "completed") return 0;
  if (*state == "halted" || *state == "aborted") return 3;
  return std::nullopt;
}

Result<int> wait_rollout(CommandContext& ctx, std::string_view ro) {
  TRY_ASSIGN(const std::string path, rollout_path(ro));
  std::string last_line;
  for (;;) {
    TRY_ASSIGN(const auto rollout, api::get(*ctx.transport, path));
    // A rollout without a state could never end: the wait would poll for ever.
    TRY(api::answer_text(rollout, "state", "GET " + path));
    // last_line starts empty and every line starts with "RO-", so the first poll always prints a
    // line.
    if (std::string line = rollout_progress_line(rollout); line != last_line) {
      output::write_err_line(ctx, line);
      last_line = std::move(line);
    }
    if (const auto code = rollout_end_code(rollout)) {
      TRY(output::print_rollout_show(ctx, rollout));
      return *code;
    }
    // The interrupt is never armed here, so Ctrl-C keeps its default effect.
    TRY(pause(ctx.transport->sleeper(), ctx.poll_interval));
  }
}

}  // namespace ov::rollout
