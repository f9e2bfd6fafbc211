// `audit events` over a long chain: 100 pages of 1,000 events gathered through the API layer
// and rendered as one table. One iteration is 100,000 events.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "ov/commands/cmds/admin/audit.hpp"
#include "counting_writer.hpp"

namespace {

// The page count and page size also set the items processed, so one iteration reports 100,000
// events.
constexpr int kPages = 100;
constexpr int kPerPage = 1000;

// Serves the pages in turn, chained by "next_cursor"; the first request starts over.
class PagedTransport : public ov::api::Transport {
 public:
  // Every page body is built once here, so each send only hands back a stored string and the
  // timing covers the command's parsing and rendering.
  PagedTransport() {
    for (int page = 0; page < kPages; ++page) {
      std::string body = R"({"items":[)";
      for (int i = 0; i < kPerPage; ++i) {
        // The sequence number runs across pages, so every event is distinct: page 2, item 5 gives
        // seq 2005, object "CS-2005" and revision 2005.
        const int seq = page * kPerPage + i;
        if (i) body += ',';
        body += fmt::format(
            R"({{"seq":{},"ts":"2026-03-0{}T12:{:02}:{:02}.123456Z","actor_id":"user-{}",)"
            R"("action":"spec.change_set.merge","object_kind":"change_set","object_id":"CS-{}",)"
            R"("details":{{"revision":{},"hosts":["web-1","web-2"],"reason":"rollout"}}}})",
            seq, 1 + seq % 9, seq % 60, seq % 60, seq % 37, seq, seq);
      }
      // Every page except the last names the next one as "p<n>"; the last carries a null cursor,
      // which ends the gathering.
      body += page + 1 < kPages ? fmt::format(R"(],"next_cursor":"p{}"}})", page + 1)
                                : std::string(R"(],"next_cursor":null})");
      pages_.push_back(std::move(body));
    }
  }
  std::optional<std::string> server() const override { return "https://bench.invalid"; }
  ov::Result<ov::api::ApiResponse> send(ov::api::ApiRequest request) override {
    // The page number is read after "cursor=p", which is 8 characters long; a request with no
    // cursor gets page 0, so each iteration starts again from the first page.
    const auto cursor = request.path.find("cursor=p");
    const std::size_t page =
        cursor == std::string::npos ? 0 : std::stoul(request.path.substr(cursor + 8));
    return ov::api::ApiResponse{{}, pages_[page], 200};
  }

 private:
  std::vector<std::string> pages_;
};

using ov::bench::CountingWriter;

void BM_AuditEventsTable(benchmark::State& state) {
  ov::CommandContext ctx;
  ctx.transport = std::make_shared<PagedTransport>();
  auto out = std::make_unique<CountingWriter>();
  // A reference is kept before ownership moves into the context, so the byte count can still be
  // read after the loop.
  CountingWriter& counter = *out;
  ctx.out = std::move(out);
  ctx.err = std::make_unique<CountingWriter>();
  const ov::admin::AuditCommand command{ov::admin::AuditEvents{}};
  for (auto _ : state) {
    auto code = ov::admin::run_audit_command(ctx, command);
    if (!code || *code != 0) state.SkipWithError("audit events failed");
  }
  state.SetItemsProcessed(state.iterations() * kPages * kPerPage);
  // The writer's count grows over all iterations, so dividing by the iteration count gives the
  // table bytes of one run.
  state.counters["table_bytes"] =
      benchmark::Counter(static_cast<double>(counter.written) / state.iterations());
}
BENCHMARK(BM_AuditEventsTable)->Unit(benchmark::kMillisecond);

}  // namespace
