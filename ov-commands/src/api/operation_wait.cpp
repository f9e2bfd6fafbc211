/*
 * Polls an operation until its state is "succeeded" or "failed". wait_operation starts from the
 * given record, writes a progress line to the error stream whenever it changes, pauses for the
 * context's poll interval through the transport's sleeper, then fetches the record again by its
 * id. The final record is returned whether it succeeded or failed, so callers must inspect its
 * state. A failed pause, request or state check ends the wait with that error.
 */
#include "ov/commands/operation_wait.hpp"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/wait.hpp"
#include "ov/core/json_text.hpp"

namespace ov::cmds {

namespace {

bool is_final(const nlohmann::json& operation) {
  const auto it = operation.find("state");
  if (it == operation.end() || !it->is_string()) return false;
  const auto& state = it->get_ref<const std::string&>();
  // Any other state, or a missing or non-text one, counts as still running.
  return state == "succeeded" || state == "failed";
}

std::string text_or(const nlohmann::json& record, const char* key, std::string_view fallback) {
  if (record.is_object()) {
    const auto it = record.find(key);
    if (it != record.end() && it->is_string()) return it->get<std::string>();
  }
  // Non-object records and non-text members both yield the fallback.
  return std::string(fallback);
}

}  // namespace

std::string progress_line(const nlohmann::json& operation) {
  // With kind "backup", state "running" and progress 0.5 the line reads "backup running: 50%"; a
  // missing state leaves "backup " with a trailing space.
  std::string line =
      text_or(operation, "kind", "operation") + " " + text_or(operation, "state", "");
  if (operation.is_object()) {
    const auto it = operation.find("progress");
    if (it != operation.end() && it->is_number()) {
      // The default rounding mode sends an exact half to the even neighbour.
      const double percent = std::nearbyint(it->get<double>() * 100.0);
      line += fmt::format(": {:.0f}%", percent);
    }
  }
  return line;
}

Result<nlohmann::json> wait_operation(CommandContext& context, const nlohmann::json& operation) {
  const std::string* id = api::usable_id(operation, "id");
  if (!id) return fail_plain(fmt::format("no operation id in {}", json::to_compact(operation)));
  const std::string path = "/api/v1/operations/" + api::encode_component(*id);
  nlohmann::json current = operation;
  std::string last_line;
  while (!(current.is_object() && is_final(current))) {
    std::string line = progress_line(current);
    // Repeated identical lines are suppressed, so a state that holds for many polls prints once.
    if (line != last_line) {
      output::write_err_line(context, line);
      last_line = std::move(line);
    }
    if (auto paused = pause(context.transport->sleeper(), context.poll_interval); !paused) {
      return fail(std::move(paused.error()));
    }
    auto next = api::get(*context.transport, path);
    if (!next) return fail(std::move(next.error()));
    // A polled record without a state could never become final: the wait would not end.
    TRY(api::answer_text(*next, "state", "GET " + path));
    current = std::move(*next);
  }
  return current;
}

}  // namespace ov::cmds
