// The dispatcher's outer step: the saved context chosen, the transport and the command context
// built, the command run, standard output flushed.

#include <utility>

#include "ov/app/config.hpp"
#include "ov/app/http_transport.hpp"
#include "ov/app/run.hpp"
#include "ov/commands/execute.hpp"
#include "ov/commands/wait.hpp"
#include "ov/core/server_url.hpp"

namespace ov::app {

int run_command(Console console, cli::Cli cli, const config::StartupSettings& settings) {
  // A failure before any command runs: no command context exists yet, so the line goes straight
  // to the console, and the exit code is 1 whatever the error.
  auto fail_before = [&](const Error& error) {
    (void)console.err->write(lib::error_line(error.full_text(), LineFeeds::escape) + "\n");
    return 1;
  };

  if (settings.server) {
    if (auto checked = url::check_server_url("ORVELLECTL_SERVER", *settings.server); !checked) {
      (void)fail_before(checked.error());
      return exit_code(checked.error());
    }
  }

  std::optional<std::filesystem::path> ca_cert = settings.ca_cert;
  std::function<Error(Error)> ca_cert_failure;
  config::Credentials credentials;
  // A file another user could have written is not read at all; it fails every request to the
  // API, which would use it, and no command that needs nothing of it (an enrolment given its
  // agent URL and token, a local command).
  std::optional<std::string> refused_file;
  if (auto loaded = config::load(settings.config_path, settings.config_chosen_by); loaded) {
    ca_cert = config::resolve_ca_cert(*loaded, cli.global.context, settings);
    ca_cert_failure = config::ca_cert_failure(*loaded, cli.global.context, settings);
    auto resolved = config::resolve_credentials(*loaded, cli.global.context, settings);
    if (!resolved) return fail_before(resolved.error());
    credentials = std::move(*resolved);
  } else if (loaded.error().payload<config::RefusedFile>()) {
    refused_file = loaded.error().full_text();
  } else {
    return fail_before(loaded.error());
  }

  // A missing or refused server, a missing token and a CA bundle that cannot be read fail only
  // when a request is sent, so local commands run without any saved context, or beside one that
  // may not be used.
  auto transport = http::deferred_transport(credentials.server, credentials.token, ca_cert);
  if (refused_file) transport->refuse_server(*refused_file);
  if (credentials.refused_server) transport->refuse_server(*credentials.refused_server);
  transport->explain_trust_failure(std::move(ca_cert_failure));
  transport->set_sleeper(make_sleeper(console.interrupt));

  CommandContext ctx;
  ctx.transport = std::move(transport);
  ctx.out = std::move(console.out);
  ctx.err = std::move(console.err);
  ctx.in = std::move(console.in);
  ctx.interrupt = std::move(console.interrupt);
  ctx.stdin_is_terminal = console.stdin_is_terminal;
  ctx.stdout_is_terminal = console.stdout_is_terminal;
  ctx.cwd = std::move(console.cwd);
  ctx.cache_dir = settings.cache_dir;
  ctx.cache_dir_chosen_by = settings.cache_chosen_by;
  ctx.poll_interval = settings.wait_interval;

  const int code = lib::execute(ctx, std::move(cli));
  (void)ctx.out->flush();
  return code;
}

}  // namespace ov::app
