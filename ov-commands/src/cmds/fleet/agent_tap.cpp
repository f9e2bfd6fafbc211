// `agent tap`: starts an event tap on the agent and prints its sampled events as JSON lines,
// polling once a second while the tap is queued or running, until the platform reports it done.
// A cursor the platform turns back to one asked with before ends the tap with an error.

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "agent_subcommands.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/cmds/fleet/agent.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/paging.hpp"
#include "ov/commands/wait.hpp"

namespace ov::fleet {

namespace {

constexpr std::chrono::seconds poll_interval{1};

// The lines of one answer's events: the inner event (table mode) or the element's event (JSON
// mode) as compact JSON, "null" when missing. Sets `any` when the answer had events.
std::string event_lines(const nlohmann::json& answer, bool json_mode, bool& any) {
  std::string lines;
  const nlohmann::json& events = output::member(answer, "events");
  if (!events.is_array()) return lines;
  for (const auto& element : events) {
    const nlohmann::json& outer = output::member(element, "event");
    lines += output::json_text(json_mode ? outer : output::member(outer, "event"));
    lines.push_back('\n');
    any = true;
  }
  return lines;
}

// Waiting on the interrupt once installs the Ctrl-C handler: from then on Ctrl-C ends a wait
// or abandons a poll under way instead of ending the process at once.
void listen_for_ctrl_c(CommandContext& ctx) {
  if (ctx.interrupt) (void)ctx.interrupt->triggered();
}

}  // namespace

nlohmann::json tap_request(const cli::AgentTap& args) {
  nlohmann::json max_events = nullptr;
  if (args.max_events) max_events = *args.max_events;
  return nlohmann::json{{"inputs", args.inputs},   {"interval_ms", args.interval_ms},
                        {"limit", args.limit},     {"max_events", std::move(max_events)},
                        {"outputs", args.outputs}, {"seconds", args.seconds}};
}

std::string tap_poll_path(std::string_view taps_path, std::string_view tap_id,
                          std::int64_t cursor) {
  return fmt::format("{}/{}?after={}", taps_path, api::encode_component(tap_id), cursor);
}

Result<int> run_subcommand(CommandContext& ctx, const ResolvedAgent& agent,
                           const cli::AgentTap& args) {
  const std::string taps = agent.path + "/taps";
  TRY_ASSIGN(const auto started, api::post(*ctx.transport, taps, tap_request(args)));
  TRY_ASSIGN(const auto tap_id, api::answer_text(started, "id", "POST " + taps));
  listen_for_ctrl_c(ctx);

  std::int64_t cursor = 0;
  api::SentCursors sent(fmt::format("polling {}/{}", taps, api::encode_component(tap_id)));
  for (;;) {
    sent.sent(std::to_string(cursor));
    auto answer = api::get(*ctx.transport, tap_poll_path(taps, tap_id, cursor));
    if (!answer) {
      if (ctx.transport->sleeper().interrupted()) return interrupted_exit_code;
      return fail(std::move(answer.error()));
    }
    bool any = false;
    if (const auto lines = event_lines(*answer, ctx.json, any); !lines.empty()) {
      TRY(output::write_out(ctx, lines));
      TRY(ctx.out->flush());
    }
    std::int64_t next = cursor;
    if (const auto given = output::exact_int64(output::member(*answer, "next"))) next = *given;

    const std::string* state = output::text_member(*answer, "state");
    const bool done = state && *state == "done";
    if (!done && !(state && (*state == "queued" || *state == "running"))) {
      const std::string* error = output::text_member(*answer, "error");
      return fail_plain(
          fmt::format("tap {}: {}", state ? *state : "?", error ? *error : "the tap did not run"));
    }
    // A done tap is drained at once while it still hands out events; a cursor that did not move
    // would hand out the same events for ever.
    if (done && (!any || next == cursor)) return 0;
    // A tap that waits may keep its cursor; one that goes back to a cursor asked with before
    // would hand out the same events again, as often as the server turns it back.
    if (next != cursor) TRY(sent.check(std::to_string(next)));
    cursor = next;
    if (!done && !pause(ctx.transport->sleeper(), poll_interval)) return interrupted_exit_code;
  }
}

}  // namespace ov::fleet
