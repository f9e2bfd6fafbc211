/*
 * Runs the secret subcommands (list, show, set, disable and deliveries) against /api/v1/secrets.
 * secret_path checks a name as a path segment, and every per-secret request is built on it. Set
 * first validates its paths, then reads the value through read_secret_value, which reads a file or
 * standard input. It then either stages the value in a change set with PUT or writes a new version
 * with POST. run_secret_command visits the command variant.
 */
#include "ov/commands/cmds/secret/secrets.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/input.hpp"
#include "ov/commands/output/connection_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/paging.hpp"
#include "ov/core/utf8.hpp"

namespace ov::secret {

namespace {

// Standard input to its end: typed with the echo off on a terminal, else as piped.
Result<std::string> read_standard_input(CommandContext& ctx, std::string_view name) {
  if (!ctx.stdin_is_terminal) {
    // With no input stream, the value is empty, and read_secret_value then rejects it as "empty
    // secret value".
    if (!ctx.in) return std::string();
    return lib::read_to_end(*ctx.in);
  }
  // The prompt goes to stderr and is flushed, so it shows before the terminal read blocks.
  output::write_err_line(ctx, fmt::format("value of {} (end with Ctrl-D):", name));
  (void)ctx.err->flush();
  TRY_ASSIGN(auto text, lib::read_terminal_to_end(STDIN_FILENO, lib::Echo::off));
  // The typed line end was not echoed; the next message starts on a line of its own.
  (void)ctx.err->write("\n");
  (void)ctx.err->flush();
  return text;
}

Result<int> run_subcommand(CommandContext& ctx, const SecretList& args) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, secret_list_path(args)));
  TRY(output::print_secret_list(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const SecretShow& args) {
  TRY_ASSIGN(const auto path, secret_path(args.name));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_secret_show(ctx, answer));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const SecretSet& args) {
  // The request's path is checked before the value is asked for.
  TRY_ASSIGN(const auto secret, secret_path(args.name));
  std::optional<std::string> staged;
  if (args.change_set) {
    // Both segments are checked, and the staged path is built before the value is asked for.
    TRY_ASSIGN(const auto change_set, api::path_segment(*args.change_set, "--change-set <CS>"));
    TRY_ASSIGN(const auto name, api::path_segment(args.name, "<NAME>"));
    staged = fmt::format("/api/v1/change-sets/{}/secrets/{}", change_set, name);
  }
  TRY_ASSIGN(auto value, read_secret_value(ctx, args));
  nlohmann::json body{{"value", std::move(value)},
                      {"comment", args.message ? nlohmann::json(*args.message) : nlohmann::json()}};
  if (staged) {
    // With --change-set the value is PUT into the change set, and no version is written here.
    TRY_ASSIGN(const auto answer, api::put(*ctx.transport, *staged, std::move(body), api::unread));
    TRY(output::print_secret_staged(ctx, answer, args.name, *args.change_set));
    return 0;
  }
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, secret + "/versions", std::move(body)));
  TRY(output::print_secret_written(ctx, answer, args.name));
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const SecretDisable& args) {
  TRY_ASSIGN(const auto secret, secret_path(args.name));
  // Example: name "db", version 3 gives /api/v1/secrets/db/versions/3/disable.
  const auto path = fmt::format("{}/versions/{}/disable", secret, args.version);
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, path, nlohmann::json::object(), api::unread));
  if (ctx.json) {
    TRY(output::print_json(ctx, answer));
  } else {
    TRY(output::write_out_line(ctx,
                               fmt::format("{}: version {} disabled", args.name, args.version)));
  }
  return 0;
}

Result<int> run_subcommand(CommandContext& ctx, const SecretDeliveries& args) {
  TRY_ASSIGN(const auto path, secret_path(args.name));
  // list_all collects the delivery audit.
  TRY_ASSIGN(const auto answer, api::list_all(*ctx.transport, path + "/deliveries"));
  TRY(output::print_secret_deliveries(ctx, answer));
  return 0;
}

}  // namespace

Result<std::string> secret_path(std::string_view name) {
  TRY_ASSIGN(const auto segment, api::path_segment(name, "<NAME>"));
  return "/api/v1/secrets/" + segment;
}

std::string secret_list_path(const SecretList& args) {
  // The flag adds unset=true only when it is set; when it is off, no unset parameter is sent.
  return api::with_query(
      "/api/v1/secrets",
      {{"owner", args.owner},
       {"unset", args.unset ? std::optional<std::string>("true") : std::nullopt}});
}

Result<std::string> read_secret_value(CommandContext& ctx, const SecretSet& args) {
  std::string value;
  if (args.from_file) {
    // A file is taken whole: its final line end is part of the value.
    TRY_ASSIGN(value, file::read_text_file(ctx.cwd / *args.from_file));
  } else {
    TRY_ASSIGN(auto text, read_standard_input(ctx, args.name));
    // Only input read from stdin is checked for UTF-8 and then passed through
    // trim_trailing_newline, unlike a file's content.
    if (!utf8::is_valid(text)) return fail(Error::facility("stream did not contain valid UTF-8"));
    value = trim_trailing_newline(text);
  }
  // Example: piped "\n" trims to "" and is rejected; a file holding only "\n" is kept.
  if (value.empty()) return fail(errors::usage_literal("empty secret value"));
  return value;
}

Result<int> run_secret_command(CommandContext& ctx, const SecretCommand& command) {
  return std::visit([&](const auto& args) { return run_subcommand(ctx, args); }, command);
}

}  // namespace ov::secret
