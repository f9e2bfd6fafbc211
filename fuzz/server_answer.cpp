// Fuzz target: one answer of a hostile server, as the transport receives it (header lines and
// body under a size limit), then through the API layer (paging, API errors and their
// diagnostics) and the printers of the built command families, in table and JSON mode, for a
// terminal and for a pipe. Any input must end in output or an error value.
//
// Input: one byte choosing the status, one choosing the size limit, then header lines up to an
// empty line, then the body.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "ov/app/http_answer.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/context.hpp"
#include "ov/commands/execute.hpp"
#include "ov/commands/output/fleet_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/output/terminal.hpp"
#include "ov/commands/paging.hpp"
#include "ov/commands/wait.hpp"

namespace {

class Discard final : public ov::Writer {
 public:
  ov::Result<void> write(std::string_view bytes) override {
    written += bytes.size();
    return {};
  }
  std::size_t written = 0;
};

class NoWait final : public ov::Sleeper {
 public:
  bool sleep_for(std::chrono::milliseconds) override { return true; }
};

// Answers the first request with the input; every later one fails, so paging ends.
class OneAnswer final : public ov::api::Transport {
 public:
  explicit OneAnswer(ov::api::ApiResponse answer) : answer_(std::move(answer)) {
    set_sleeper(std::make_shared<NoWait>());
  }
  std::optional<std::string> server() const override { return "https://api.test"; }
  ov::Result<ov::api::ApiResponse> send(ov::api::ApiRequest) override {
    if (sent_++ > 0) return ov::fail(ov::Error::facility("no more answers"));
    return answer_;
  }

 private:
  ov::api::ApiResponse answer_;
  int sent_ = 0;
};

constexpr std::uint16_t kStatuses[] = {200, 200, 200, 404, 409, 422, 500, 503};

void print_all(ov::CommandContext& ctx, const nlohmann::json& value) {
  (void)ov::output::print_agents_list(ctx, value);
  (void)ov::output::print_hosts_list(ctx, value);
  (void)ov::output::print_agent_show(ctx, value);
  (void)ov::output::print_host_show(ctx, value, value);
  (void)ov::output::print_placements(ctx, value);
  (void)ov::output::print_agents_pipelines(ctx, value);
  (void)ov::output::print_agent_config(ctx, value);
  (void)ov::output::print_agent_events(ctx, value);
  (void)ov::output::print_created_id(ctx, value);
}

// The answer as the transport would keep it, or nothing when it refuses it.
std::optional<ov::api::ApiResponse> receive(std::string_view input, std::size_t limit) {
  ov::http::AnswerReader reader(limit);
  while (!reader.headers_complete() && !input.empty()) {
    const std::size_t end = input.find('\n');
    const std::size_t length = end == std::string_view::npos ? input.size() : end + 1;
    if (!reader.header_line(input.substr(0, length))) return std::nullopt;
    input.remove_prefix(length);
  }
  // libcurl hands the body over in pieces of any size.
  for (std::size_t piece = 1; !input.empty(); piece = piece * 2 + 1) {
    const std::string_view part = input.substr(0, piece);
    if (!reader.body_bytes(part)) return std::nullopt;
    input.remove_prefix(part.size());
  }
  return std::move(reader.response());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
  auto received = receive(input, std::size_t{16} << (data[1] % 12));
  if (!received) return 0;
  ov::api::ApiResponse answer = std::move(*received);
  answer.status = kStatuses[data[0] % std::size(kStatuses)];

  for (const bool terminal : {false, true}) {
    const ov::output::ScopedTerminalStreams streams(terminal, terminal);
    for (const bool json : {false, true}) {
      ov::CommandContext ctx;
      ctx.out = std::make_unique<Discard>();
      ctx.err = std::make_unique<Discard>();
      ctx.json = json;
      OneAnswer transport(answer);
      auto listed = ov::api::list_all(transport, "/api/v1/agents");
      if (!listed) {
        ov::lib::print_error(ctx, listed.error());
        continue;
      }
      print_all(ctx, *listed);
      print_all(ctx, ov::api::decode_body(answer.body));
    }
  }
  return 0;
}
