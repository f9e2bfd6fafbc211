#pragma once
// One command run in process through the dispatcher, as `main` runs it: a fake transport that
// answers in order and records the requests, and captured standard output and error.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/commands/cli/program.hpp"
#include "ov/commands/execute.hpp"

namespace ov::testing {

struct Invocation {
  // `path` is the command path the parser would have matched ("agents", "connection", ...).
  explicit Invocation(std::string path) : path(std::move(path)) { c.ctx.transport = transport; }

  // Runs `command` with the global options `--output json` and `--no-wait` as asked; the exit code.
  int execute(cli::Commands command, bool json_output = false, bool no_wait = false) {
    cli::Cli cli{cli::Global{}, std::move(command), path};
    if (json_output) cli.global.output = cli::OutputFormat::json;
    cli.global.no_wait = no_wait;
    return lib::execute(c.ctx, std::move(cli));
  }

  // The paths of the requests sent, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : transport->requests) out.push_back(request.path);
    return out;
  }

  std::string path;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  CapturedContext c;
};

}  // namespace ov::testing
