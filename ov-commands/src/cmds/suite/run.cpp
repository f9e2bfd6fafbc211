// `suite run`, first half: the start body, the start request, the replay line and --no-wait;
// then the run is followed to its end (follow.cpp).

#include "ov/commands/cmds/suite/run.hpp"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/suite_progress.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/commands/workcopy/revisions.hpp"
#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/value_forms.hpp"

namespace ov::suite {

namespace {

bool is_test_like(std::string_view path) {
  for (std::string_view prefix : {"tests/", "suites/", "test-modules/", "environments/"})
    if (path.starts_with(prefix)) return true;
  return false;
}

// A changed Secret that is sent only when a sent Test or Environment names it.
struct SecretCandidate {
  std::string name;
  std::string path;
  std::string content;
};

// The files of the overlay to send, the Secrets they name, and the deletions to note.
struct OverlayScan {
  std::map<std::string, std::string> send;
  std::set<std::string> named_secrets;
  std::vector<SecretCandidate> secrets;
  std::vector<std::string> deleted;
};

Result<void> scan_changed_file(const std::string& path, const std::string& content,
                               OverlayScan& scan) {
  auto object = workcopy::load_spec_object(path, content);
  if (!object) {
    if (!is_test_like(path)) return {};
    // The platform reports the problems of a file that does not load; it can only read text.
    if (!utf8::is_valid(content))
      return fail_plain(fmt::format("--files: {} is not UTF-8 text", ov::quoted(path)));
    scan.send.emplace(path, content);
    return {};
  }
  if (const auto* test = std::get_if<spec::Test>(&object->spec)) {
    scan.send.emplace(path, content);
    for (const auto& [name, secret] : test->secrets)
      if (secret.secret_ref) scan.named_secrets.insert(*secret.secret_ref);
  } else if (std::holds_alternative<spec::TestModule>(object->spec) ||
             std::holds_alternative<spec::Suite>(object->spec)) {
    scan.send.emplace(path, content);
  } else if (const auto* env = std::get_if<spec::Environment>(&object->spec)) {
    scan.send.emplace(path, content);
    for (const auto& [name, value] : env->values)
      if (const auto ref = objects::secret_ref_of(value)) scan.named_secrets.emplace(*ref);
  } else if (std::holds_alternative<spec::Secret>(object->spec)) {
    scan.secrets.push_back({object->metadata.name, path, content});
  }
  return {};
}

std::string strip_change_set_prefix(std::string_view text) {
  while (text.starts_with("CS-")) text.remove_prefix(3);
  return std::string(text);
}

Result<nlohmann::json> source_of(CommandContext& ctx, const cli::SuiteRunArgs& args) {
  if (args.revision) return nlohmann::json{{"revision", *args.revision}};
  if (args.change_set) return nlohmann::json{{"change_set", strip_change_set_prefix(*args.change_set)}};
  TRY_ASSIGN(const auto run_files, changed_run_files(ctx));
  TRY_ASSIGN(const auto head, workcopy::latest_revision(ctx));
  if (run_files.base_revision < head)
    output::write_err_line(
        ctx, fmt::format("note: the files are overlaid on the head r{}; the working copy is at "
                         "r{} (orvellectl rebase)",
                         head, run_files.base_revision));
  nlohmann::json files = nlohmann::json::array();
  for (const auto& f : run_files.files)
    files.push_back(nlohmann::json{{"content", f.content}, {"path", f.path}});
  return nlohmann::json{{"files", std::move(files)}};
}

// The start answer read as the run. The run has started whatever it holds, so an answer that
// is not JSON is shown whole in the error: its id is not lost.
Result<nlohmann::json> started_run(const api::ApiResponse& response) {
  auto run = api::body_json(response.body);
  if (run) return std::move(*run);
  return fail_plain(fmt::format("{}: the suite run started (status {}), but its answer is not "
                                "JSON: {}; the answer was {}",
                                start_request, response.status, run.error().full_text(),
                                ov::quoted(utf8::decode_lossy(response.body))));
}

}  // namespace

Result<RunFiles> changed_run_files(CommandContext& ctx) {
  TRY_ASSIGN(const auto found, workcopy::require_working_copy(ctx.cwd));
  // The revision and the changes from the one read; a tree half-applied by an unfinished move is
  // never sent.
  TRY_ASSIGN(const workcopy::CopyView view,
             workcopy::read_tree_view(ctx, found.root, workcopy::TreeUse::send));
  const workcopy::Overlay overlay = workcopy::diff_trees(view.base, view.working);
  OverlayScan scan;
  for (const auto& [path, content] : overlay) {
    if (!content) {
      if (is_test_like(path)) scan.deleted.push_back(path);
      continue;
    }
    TRY(scan_changed_file(path, *content, scan));
  }
  for (auto& secret : scan.secrets)
    if (scan.named_secrets.contains(secret.name))
      scan.send.emplace(std::move(secret.path), std::move(secret.content));
  if (scan.send.empty())
    return fail_plain(
        "--files: no Test, TestModule, Suite or Environment file changed in the working copy "
        "(orvellectl status)");
  if (scan.send.size() > max_run_files)
    return fail_plain(fmt::format("--files: {} changed files; a run takes at most {}",
                                  scan.send.size(), max_run_files));
  for (const auto& path : scan.deleted)
    output::write_err_line(ctx, fmt::format("note: {} is deleted in the working copy; deletions "
                                            "are not sent, the head revision's file stays",
                                            path));
  RunFiles files{view.wc.base.revision, {}};
  for (auto& [path, content] : scan.send) files.files.push_back({path, std::move(content)});
  return files;
}

Result<nlohmann::json> start_body(CommandContext& ctx, const cli::SuiteRunArgs& args) {
  nlohmann::json body = nlohmann::json::object();
  if (args.name) {
    body["suite"] = *args.name;
  } else {
    body["tests"] = args.tests;
  }
  if (args.revision || args.change_set || args.files) {
    TRY_ASSIGN(body["source"], source_of(ctx, args));
  }
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"runner", &args.runner},
      {"ref", &args.label},
      {"idempotency_key", &args.idempotency_key},
      {"queue_timeout", &args.queue_timeout},
      {"environment", &args.environment},
      {"evidence", &args.evidence}};
  for (const auto& [key, value] : texts)
    if (*value) body[key] = **value;
  if (!args.params.empty()) {
    auto params = cmd::parse_key_value_args(args.params);
    // A malformed parameter of a run is a plain error here, not a wrong use of the command.
    if (!params) return fail_plain(params.error().message());
    body["params"] = *params;
  }
  if (args.retries) body["retries"] = *args.retries;
  if (args.max_parallel) body["max_parallel"] = *args.max_parallel;
  if (args.fail_fast || args.no_fail_fast) body["fail_fast"] = args.fail_fast;
  return body;
}

Result<int> run(CommandContext& ctx, const cli::SuiteRunArgs& args, const SteadyClock& clock) {
  FollowOptions options;
  if (args.timeout) {
    TRY_ASSIGN(const auto timeout, parse_duration_option("--timeout", *args.timeout));
    options.timeout = timeout.as_nanoseconds();
    options.timeout_text = *args.timeout;
  }
  TRY_ASSIGN(const auto body, start_body(ctx, args));
  api::ApiRequest request = api::new_request(api::Method::POST, "/api/v1/suite-runs");
  api::json_body(request, body);
  TRY_ASSIGN(const auto response, api::send_checked(*ctx.transport, std::move(request)));
  TRY_ASSIGN(auto run, started_run(response));
  // The run is followed by its id, so following needs a usable one; --no-wait only shows it.
  std::string id;
  if (ctx.no_wait) {
    id = output::field_cell(run, "id");
  } else {
    TRY_ASSIGN(id, api::answer_text(run, "id", start_request));
  }
  if (response.status == 200)
    output::write_err_line(
        ctx, fmt::format("the idempotency key started suite run {} before; following it", id));
  if (ctx.no_wait) {
    TRY(output::print_suite_run_started(ctx, run, id));
    return 0;
  }
  options.cancel_on_timeout = args.cancel_on_timeout;
  options.progress = ctx.stdout_is_terminal && !ctx.json;
  return follow_to_end(ctx, std::move(run), id, args, options, clock);
}

}  // namespace ov::suite
