// `inventory push` of a 100 MB CSV file to the fake platform over HTTPS, beside a plain libcurl
// upload of the same file to the same server: the cost of our reading, checking and transport.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fake_platform.hpp"
#include "ov/app/http_transport.hpp"
#include "ov/commands/cmds/connection/inventory.hpp"
#include "ov/commands/context.hpp"

namespace {

// This is the size the CSV must reach: 100 MiB.
constexpr std::size_t kFileBytes = 100u * 1024u * 1024u;

class NullWriter : public ov::Writer {
 public:
  ov::Result<void> write(std::string_view) override { return {}; }
};

// The server, its CA on disk and the CSV file, made once for every benchmark.
struct Setup {
  Setup() {
    // The process id in the directory name keeps concurrent runs apart.
    dir = std::filesystem::temp_directory_path() /
          ("ov-inventory-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The platform's PKI is written to disk, and both benchmarks use the CA certificate path from
    // it.
    files = ov::testing::write_pki(platform.pki(), dir);
    csv = dir / "hosts.csv";
    std::ofstream out(csv, std::ios::binary);
    out << "key,host,labels\n";
    // The count starts at 16, the length of the header line including its newline.
    std::size_t written = 16;
    // Rows are added until the count reaches 100 MiB, so the file is slightly larger; bytes
    // records the exact size.
    for (std::size_t row = 0; written < kFileBytes; ++row) {
      const std::string line = "asset-" + std::to_string(row) + ",host-" + std::to_string(row) +
                               ".dc1.example.net,env=prod;tier=web;rack=r" +
                               std::to_string(row % 97) + "\n";
      out << line;
      written += line.size();
    }
    bytes = static_cast<std::int64_t>(written);
    // The same canned answer serves every push of every iteration.
    platform.on("POST", "/api/v1/connections/inventory/push",
                ov::testing::json_answer(R"({"id":"p1","state":"applied"})"));
  }
  ~Setup() { std::filesystem::remove_all(dir); }

  ov::testing::FakePlatform platform;
  std::filesystem::path dir, csv;
  ov::testing::PkiFiles files;
  std::int64_t bytes = 0;
};

// As a function-local static, the setup is built on first use, shared by both benchmarks, and
// removed at process exit.
Setup& setup() {
  static Setup s;
  return s;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * setup().bytes);
  // The file's size in decimal megabytes per iteration, divided by the elapsed time, gives MB/s.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(setup().bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_InventoryPush(benchmark::State& state) {
  auto& s = setup();
  // The transport connects over HTTPS and trusts the CA file written during setup.
  auto transport = ov::http::build_transport(s.platform.url(), "ovt_bench", s.files.ca_cert);
  if (!transport) {
    state.SkipWithError(transport.error().full_text().c_str());
    return;
  }
  ov::CommandContext ctx;
  ctx.transport = *transport;
  ctx.out = std::make_unique<NullWriter>();
  ctx.err = std::make_unique<NullWriter>();
  const ov::connection::InventoryCommand push{
      ov::connection::InventoryPush{"inventory", s.csv, false}};
  for (auto _ : state) {
    const auto code = ov::connection::run_inventory_command(ctx, push);
    if (!code || *code != 0) {
      state.SkipWithError("push failed");
      return;
    }
    // The platform's recorded requests are emptied after each push, so every iteration meets the
    // same server state.
    s.platform.clear_requests();
  }
  report(state);
}
// Real time is used because most of the cost is spent waiting on the server and the network, which
// this thread's CPU time would not show.
BENCHMARK(BM_InventoryPush)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The libcurl write callback returns the full size, which tells curl every byte was taken; the
// response itself is dropped.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The same upload as a plain libcurl program makes it: the file read whole, one POST.
void BM_PlainCurlUpload(benchmark::State& state) {
  auto& s = setup();
  const std::string url = s.platform.url() + "/api/v1/connections/inventory/push";
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "content-type: text/csv");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, s.files.ca_cert.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  for (auto _ : state) {
    // The file is read inside the loop, so the plain upload also pays for reading it, as the
    // command does.
    std::ifstream in(s.csv, std::ios::binary);
    std::string body(std::filesystem::file_size(s.csv), '\0');
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    // libcurl does not copy CURLOPT_POSTFIELDS, so the body must stay alive until
    // curl_easy_perform returns, which it does within this iteration.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    // An explicit size keeps curl from taking strlen of the body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
      state.SkipWithError("upload failed");
      // The loop breaks instead of returning, so the header list and the handle are still freed.
      break;
    }
    s.platform.clear_requests();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  report(state);
}
BENCHMARK(BM_PlainCurlUpload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
