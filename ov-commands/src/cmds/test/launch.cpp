/*
 * Turns a Test spec into the target an exploration session starts with. resolve_explore_target
 * layers parameter values in order: test defaults, then an Environment's values, then --param
 * values. It then resolves secret references and browser or desktop settings, collecting every
 * problem instead of stopping at the first. add_target_to_start_body maps the resolved target onto
 * the start request's JSON through the launch_* helpers, and parse_viewport reads the --viewport
 * text.
 */
#include "ov/commands/cmds/test/launch.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <variant>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/environment/environments.hpp"
#include "ov/commands/cmds/test/try.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/spec/cli_params.hpp"
#include "ov/spec/loader.hpp"
#include "ov/spec/params.hpp"
#include "ov/spec/value_forms.hpp"

namespace ov::test {

namespace {

using nlohmann::json;

// The values an Environment gives, and where they come from for messages.
struct EnvironmentValues {
  // Values start as an empty object, and `source` labels them in messages, as a file path or
  // "environment NAME of rN".
  json values = json::object();
  std::string source;
};

// Joins diagnostic messages with "; ", e.g. two messages "a" and "b" give "a; b".
std::string joined_messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string_view> messages;
  for (const auto& d : diagnostics) messages.push_back(d.message);
  return fmt::format("{}", fmt::join(messages, "; "));
}

// The working copy's Environment file is tried first. A file that fails to load is a hard error,
// but one that loads as some other kind of spec falls through to the server lookup. On the server,
// an absent Environment is a usage error, and a non-object "values" leaves the empty object.
Result<EnvironmentValues> read_environment(CommandContext& ctx, const std::string& name) {
  TRY_ASSIGN(const auto file, find_environment_file(ctx, name));
  if (file) {
    const auto loaded = spec::load_file(file->path, file->content);
    if (!loaded)
      return fail_plain(fmt::format("{}: {}", file->path, joined_messages(loaded.error())));
    if (const auto* environment = std::get_if<spec::Environment>(&loaded->object.spec)) {
      EnvironmentValues found{json::object(), file->path};
      for (const auto& [key, value] : environment->values) found.values[key] = value;
      return found;
    }
  }
  TRY_ASSIGN(const auto path, environment::environment_path(name, "--env <NAME>"));
  TRY_ASSIGN(const auto answer, api::get_optional(*ctx.transport, path));
  if (!answer)
    return fail_usage(fmt::format(
        "--env {}: no Environment of that name in the working copy or the head revision", name));
  EnvironmentValues found;
  const json& values = output::member(*answer, "values");
  if (values.is_object()) found.values = values;
  // With name "staging" and a revision cell of "42", the label reads "environment staging of r42".
  found.source =
      fmt::format("environment {} of r{}", name, output::field_cell(*answer, "revision"));
  return found;
}

// Maps the three rejection kinds to --param messages. An Invalid message loses a leading
// "parameter KEY: " so the key is not repeated: key "port" with "parameter port: expected an
// integer" gives "--param port: expected an integer".
std::string param_problem(const std::string& key, const spec_params::CliParamError& error) {
  if (std::holds_alternative<spec_params::CliParamError::Unknown>(error.reason))
    return fmt::format("--param {0}: the test has no parameter {0}", key);
  if (std::holds_alternative<spec_params::CliParamError::Secret>(error.reason))
    return fmt::format(
        "--param {0}: {0} is a secret; configure it in the Test or Environment instead", key);
  std::string_view message = std::get<spec_params::CliParamError::Invalid>(error.reason).message;
  const std::string prefix = fmt::format("parameter {}: ", key);
  if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
  return fmt::format("--param {}: {}", key, message);
}

// One unsigned 32-bit side of a viewport: digits with one optional leading "+".
std::optional<std::uint32_t> viewport_side(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Only reading the Environment and malformed KEY=VALUE arguments abort with an error. Value,
// secret and settings problems are returned in `problems` so the caller can print them all.
Result<TargetResolution> resolve_explore_target(CommandContext& ctx, const spec::Test& test,
                                                const std::optional<std::string>& environment,
                                                const std::vector<std::string>& params) {
  TargetResolution resolution;
  auto& problems = resolution.problems;
  objects::ParamValues values = objects::test_param_defaults(test);

  std::optional<EnvironmentValues> env;
  if (environment) {
    TRY_ASSIGN(env, read_environment(ctx, *environment));
    // Using an Environment the test does not list is recorded as a problem, but its values are
    // still applied below.
    if (!objects::test_runs_in_environment(test, *environment))
      problems.push_back(
          fmt::format("the test does not run with environment {} (its environments: {})",
                      *environment, fmt::join(test.environments, ", ")));
    // Environment keys that are not parameters of the test are skipped silently. An invalid value
    // becomes a problem and leaves the default in place.
    for (const auto& [key, value] : env->values.items()) {
      const auto param = test.params.find(key);
      if (param == test.params.end()) continue;
      if (const auto checked = objects::check_param_value(param->second, value))
        values[key] = value;
      else
        problems.push_back(
            fmt::format("parameter {} from {}: {}", key, env->source, checked.error()));
    }
  }

  // --param values are applied after the Environment's, so the command line wins for the same key.
  TRY_ASSIGN(const auto pairs, cmd::parse_key_value_args(params));
  for (const auto& [key, text] : pairs) {
    auto value = spec_params::parse_cli_value(test, key, json(text));
    if (value)
      values[key] = std::move(*value);
    else
      problems.push_back(param_problem(key, value.error()));
  }

  // An Environment entry for a secret overrides the spec's own secretRef and must have the
  // secretRef form. With neither an entry nor a spec ref, the secret is left out of the target.
  for (const auto& [key, secret] : test.secrets) {
    if (env && env->values.contains(key)) {
      if (const auto name = objects::secret_ref_of(env->values[key]))
        resolution.target.secrets[key] = std::string(*name);
      else
        problems.push_back(fmt::format(
            "secret {} from the environment: expected {{ secretRef = \"<Secret>\" }}", key));
    } else if (secret.secret_ref) {
      resolution.target.secrets[key] = *secret.secret_ref;
    }
  }

  // Browser and desktop settings are resolved from the final layered values. A failure asks the
  // user to supply the missing value with --param or --env.
  if (test.browser) {
    auto browser = objects::resolve_browser_settings(*test.browser, values);
    if (browser)
      resolution.target.browser = std::move(*browser);
    else
      problems.push_back(browser.error() + ": give it with --param or --env");
  }
  if (test.desktop) {
    auto desktop = objects::resolve_desktop_settings(*test.desktop, values);
    if (desktop)
      resolution.target.desktop = std::move(*desktop);
    else
      problems.push_back(desktop.error() + ": give it with --param or --env");
  }
  return resolution;
}

// Optional members are emitted only when set, and "mobile" only when true, so absent settings stay
// absent in the request.
json launch_viewport(const spec::Viewport& viewport) {
  json out = {{"width", viewport.width}, {"height", viewport.height}};
  if (viewport.device_scale_factor) out["deviceScaleFactor"] = *viewport.device_scale_factor;
  if (viewport.mobile) out["mobile"] = true;
  return out;
}

json launch_geolocation(const spec::Geolocation& geolocation) {
  json out = {{"latitude", geolocation.latitude}, {"longitude", geolocation.longitude}};
  if (geolocation.accuracy) out["accuracy"] = *geolocation.accuracy;
  return out;
}

json launch_cookie(const objects::ResolvedCookie& cookie) {
  json out = {{"name", cookie.name},          {"value", cookie.value},
              {"path", cookie.path},          {"secure", cookie.secure},
              {"httpOnly", cookie.http_only}, {"sameSite", cookie.same_site}};
  if (cookie.domain) out["domain"] = *cookie.domain;
  return out;
}

json launch_http_auth(const objects::ResolvedHttpAuth& auth) {
  return {{"user", auth.user}, {"password", auth.password}, {"hosts", auth.hosts}};
}

// Builds the browser launch settings with camelCase keys, omitting empty lists and unset options.
json launch_settings(const objects::ResolvedBrowser& launch) {
  json out = {{"startUrl", launch.start_url}, {"allowHosts", launch.allow_hosts}};
  if (launch.viewport) out["viewport"] = launch_viewport(*launch.viewport);
  if (launch.locale) out["locale"] = *launch.locale;
  if (launch.timezone) out["timezone"] = *launch.timezone;
  if (launch.color_scheme) out["colorScheme"] = *launch.color_scheme;
  if (!launch.permissions.empty()) out["permissions"] = launch.permissions;
  if (launch.geolocation) out["geolocation"] = launch_geolocation(*launch.geolocation);
  if (!launch.cookies.empty()) {
    json cookies = json::array();
    for (const auto& cookie : launch.cookies) cookies.push_back(launch_cookie(cookie));
    out["cookies"] = std::move(cookies);
  }
  if (launch.http_auth) out["httpAuth"] = launch_http_auth(*launch.http_auth);
  return out;
}

// Expects `body` to already hold the --allow list under "allow_hosts". The Test's hosts come
// first: Test ["a.com"] with --allow b.com gives ["a.com","b.com"]. The viewport moves to the top
// level, startUrl and allowHosts are dropped as duplicates, and "browser" is set only if settings
// remain.
void add_target_to_start_body(const ExploreTarget& target, json& body) {
  if (target.browser) {
    const auto& browser = *target.browser;
    body["start_url"] = browser.start_url;
    json allow = browser.allow_hosts;
    for (const auto& host : body["allow_hosts"]) allow.push_back(host);
    body["allow_hosts"] = std::move(allow);
    json settings = launch_settings(browser);
    if (settings.contains("viewport")) body["viewport"] = settings["viewport"];
    settings.erase("startUrl");
    settings.erase("allowHosts");
    settings.erase("viewport");
    if (!settings.empty()) body["browser"] = std::move(settings);
  }
  if (target.desktop) {
    body["app"] = target.desktop->app;
    if (!target.desktop->args.empty()) body["args"] = target.desktop->args;
  }
  // Secrets are sent as name-to-secretRef pairs, and only when at least one resolved.
  if (!target.secrets.empty()) body["secrets"] = target.secrets;
}

// Splits at the first 'x' or 'X'. "1280x800" and "1280X800" give {"width":1280,"height":800},
// while "1280x800x2" fails because "800x2" is not digits.
Result<json> parse_viewport(std::string_view text) {
  const auto split = text.find_first_of("xX");
  if (split != std::string_view::npos) {
    const auto width = viewport_side(text.substr(0, split));
    const auto height = viewport_side(text.substr(split + 1));
    if (width && height) return json{{"width", *width}, {"height", *height}};
  }
  return fail_plain(fmt::format("--viewport {}: expected WIDTHxHEIGHT", text));
}

}  // namespace ov::test
