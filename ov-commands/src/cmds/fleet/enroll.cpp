#include "ov/commands/cmds/fleet/enroll.hpp"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>

#include "enroll_install.hpp"
#include "ov/alloy/token.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/cli/program.hpp"
#include "ov/commands/cmds/fleet/enroll_url.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/env_file.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "ov/lscl/host_setup.hpp"

namespace ov::fleet {
namespace {

using api::ApiRequest;
using api::Method;
using cli::EnrollAgentKind;

std::string enroll_path(EnrollAgentKind kind) {
  return fmt::format("/agent/v1/{}/enroll", cli::enroll_agent_kind_text(kind));
}

// The enrolment request as errors about its answer name it.
std::string enroll_request(EnrollAgentKind kind) { return "POST " + enroll_path(kind); }

std::string machine_hostname() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return utf8::decode_lossy(name.data());
}

std::string machine_arch() {
  struct utsname uts{};
  if (::uname(&uts) != 0) return "x86_64";
  return uts.machine;
}

Result<std::string> agent_url_of(const CommandContext& ctx, const cli::EnrollArgs& args) {
  return enroll::agent_url(args.agent_url, ctx.transport->server(),
                           ctx.transport->server_refusal(),
                           args.agent_url_from_env ? "ORVELLECTL_AGENT_URL" : "--agent-url");
}

// A request to the agent listener, presenting the client identity when both halves are given.
ApiRequest agent_request(const CommandContext& ctx, const cli::EnrollArgs& args, Method method,
                         std::string path, const std::string& agent_url, bool with_identity) {
  ApiRequest request = api::new_request(method, path);
  api::AgentTarget target{agent_url, std::nullopt};
  if (with_identity && args.cert && args.key) {
    target.identity = {(ctx.cwd / *args.cert).string(), (ctx.cwd / *args.key).string()};
  }
  request.agent = std::move(target);
  return request;
}

// The request that asks the listener whether the kept file's credential still holds, or none
// when the file holds no credential.
Result<std::optional<ApiRequest>> kept_check_request(const CommandContext& ctx,
                                                     const cli::EnrollArgs& args,
                                                     std::string_view kept,
                                                     const std::string& agent_url) {
  const auto bearer = [&](std::string path, const std::string& token) {
    ApiRequest request = agent_request(ctx, args, Method::GET, std::move(path), agent_url, true);
    api::request_add_header(request, "authorization", "Bearer " + token);
    return request;
  };
  switch (args.agent) {
    case EnrollAgentKind::telegraf: {
      auto token = enroll::existing_telegraf_token(kept);
      if (!token) return std::nullopt;
      return bearer("/agent/v1/telegraf/config", *token);
    }
    case EnrollAgentKind::vector: {
      auto token = enroll::existing_vector_token(kept);
      if (!token) return std::nullopt;
      return bearer("/agent/v1/vector/config", *token);
    }
    case EnrollAgentKind::logstash: {
      const auto url = logstash::env_config_url(kept);
      if (!url) return std::nullopt;
      const auto id = logstash::managed_pipeline_dir(*url);
      if (!id) return std::nullopt;
      // The id comes from a file on disk: encoded, it names one pipeline and nothing else.
      return agent_request(ctx, args, Method::GET,
                           "/agent/v1/logstash/" + api::encode_component(*id) + "/pipeline.conf",
                           agent_url, false);
    }
    case EnrollAgentKind::alloy: {
      // Alloy's reader takes no bytes that are not UTF-8.
      if (!utf8::is_valid(kept)) return std::nullopt;
      const auto token = alloy::remotecfg_bearer_token(kept);
      if (!token) return std::nullopt;
      ApiRequest request =
          agent_request(ctx, args, Method::POST,
                        "/agent/v1/alloy/collector.v1.CollectorService/GetConfig", agent_url, true);
      api::request_add_header(request, "authorization", "Bearer " + *token);
      api::request_add_header(request, "content-type", "application/proto");
      api::request_add_header(request, "connect-protocol-version", "1");
      return request;
    }
    case EnrollAgentKind::orvelle_agent:
      return fail_usage("--reuse supports telegraf, vector, logstash and alloy");
  }
  return std::nullopt;
}

// The variable that holds the kept credential where the kept file is an environment file that
// systemd reads: Telegraf's, and Logstash's environment block. A Telegraf property list is
// launchd's, Vector's bootstrap TOML and Alloy's an Alloy configuration: none.
std::optional<std::string_view> kept_env_variable(const cli::EnrollArgs& args) {
  switch (args.agent) {
    case EnrollAgentKind::telegraf:
      if (enroll::telegraf_uses_plist(args)) break;
      return enroll::telegraf_token_variable;
    case EnrollAgentKind::logstash: return logstash::config_url_variable;
    case EnrollAgentKind::vector:
    case EnrollAgentKind::alloy:
    case EnrollAgentKind::orvelle_agent: break;
  }
  return std::nullopt;
}

// True when the --out file of an earlier enrolment still holds a credential the listener takes.
// Only the listener's own answer says so: a web page or a redirect at any status (a sign-in
// proxy's, a captive portal's, a web filter's) fails in api::send naming the check's request, so
// the kept file stays as it is and nothing is enrolled. The listener refuses a credential with
// 401; any other answer of its keeps the file.
Result<bool> still_enrolled(const CommandContext& ctx, const cli::EnrollArgs& args,
                            const std::filesystem::path& out, const std::string& agent_url) {
  // The kept file's bytes, as its agent's reader takes them: an environment file with a comment
  // that is not UTF-8 still holds its credential for systemd; each reader refuses what its agent
  // would.
  auto kept = lib::read_file(out);
  if (!kept) return false;
  // A credential the versions of systemd in use read otherwise is no one credential to check or
  // to replace: the user mends the file, before anything is sent.
  if (const auto name = kept_env_variable(args)) {
    if (auto agreed = env_file::agreed_value(*kept, *name); !agreed) {
      return fail_plain(fmt::format(
          "{}: {}; the versions of systemd in use read {} otherwise, so the kept credential "
          "cannot be checked: edit the file there and run the command again",
          utf8::decode_lossy(out.native()), agreed.error().full_text(), *name));
    }
  }
  TRY_ASSIGN(auto request, kept_check_request(ctx, args, *kept, agent_url));
  if (!request) return false;
  TRY_ASSIGN(const auto answer, api::send(*ctx.transport, std::move(*request)));
  return answer.status != 401;
}

nlohmann::json enroll_body(const CommandContext& ctx, const cli::EnrollArgs& args,
                           const std::string& hostname) {
  nlohmann::json body = {{"arch", machine_arch()}, {"hostname", hostname}, {"os", "linux"}};
  switch (args.agent) {
    case EnrollAgentKind::telegraf:
      body["tls_cert"] = api::text_or_null(enroll::absolute_path_text(ctx, args.cert));
      body["tls_key"] = api::text_or_null(enroll::absolute_path_text(ctx, args.key));
      break;
    case EnrollAgentKind::vector:
    case EnrollAgentKind::alloy:
      // The agent reads the bundle from its own working directory: a relative path is made
      // absolute here, where it was typed.
      body["ca_file"] =
          args.ca_cert ? nlohmann::json(utf8::decode_lossy((ctx.cwd / *args.ca_cert).native()))
                       : nlohmann::json(nullptr);
      if (args.agent == EnrollAgentKind::alloy) body["beyla"] = args.beyla;
      break;
    case EnrollAgentKind::logstash:
      body["ca_file"] = args.ca_cert ? nlohmann::json("/etc/logstash/orvelle/ca.pem")
                                     : nlohmann::json(nullptr);
      break;
    case EnrollAgentKind::orvelle_agent: body["version"] = cli::version_number; break;
  }
  return body;
}

// Every file the enrolment will write, judged before its request: the --out file begun, or the
// files of a host installation judged; a text for standard output has none.
Result<enroll::PlannedFiles> plan_files(CommandContext& ctx, const cli::EnrollArgs& args) {
  enroll::PlannedFiles files;
  if (args.out) {
    const bool plist = args.agent == EnrollAgentKind::telegraf && enroll::telegraf_uses_plist(args);
    TRY_ASSIGN(auto out, enroll::OutputFile::begin(ctx.cwd / *args.out, plist ? 0600 : 0640));
    files.out.emplace(std::move(out));
  } else if (args.agent == EnrollAgentKind::vector || args.agent == EnrollAgentKind::logstash ||
             args.agent == EnrollAgentKind::alloy) {
    TRY_ASSIGN(auto host, enroll::judge_host_files(ctx, args));
    files.host.emplace(std::move(host));
  }
  return files;
}

// Telegraf and the platform's agent: one text, to standard output or privately to --out.
Result<void> write_single_text(CommandContext& ctx, const nlohmann::json& response,
                               const enroll::EnrollTarget& target, std::string_view text,
                               enroll::PlannedFiles& files) {
  if (!files.out) return output::write_out(ctx, text);
  return files.out->write(ctx, response, target, text);
}

// An answer member that the kind's files, or the result line, take as written.
struct FileMember {
  std::string_view key;
  api::FileText layout;
};

// Every member of each kind's answer that reaches a file or the result line. Texts that are a
// whole file or a block of one (an environment file, a bootstrap, a settings block) keep their
// line feeds; a token, an id, an interval or a service argument is one value on one line.
std::span<const FileMember> file_members(EnrollAgentKind kind) {
  using enum api::FileText;
  static constexpr FileMember telegraf[] = {
      {"env", document}, {"token", line}, {"instance_id", line}, {"watch_interval", line}};
  static constexpr FileMember orvelle_agent[] = {{"token", line}, {"instance_id", line}};
  static constexpr FileMember vector[] = {{"bootstrap", document}, {"instance_id", line}};
  static constexpr FileMember logstash[] = {
      {"environment", document}, {"settings_block", document}, {"instance_id", line}};
  static constexpr FileMember alloy[] = {
      {"bootstrap", document}, {"flags", line}, {"instance_id", line}};
  switch (kind) {
    case EnrollAgentKind::telegraf: return telegraf;
    case EnrollAgentKind::orvelle_agent: return orvelle_agent;
    case EnrollAgentKind::vector: return vector;
    case EnrollAgentKind::logstash: return logstash;
    case EnrollAgentKind::alloy: return alloy;
  }
  return {};
}

// Every writer's answer passes here before anything is written: a line break or another control
// character in a text that a file takes as written would end its line and add lines of the
// platform's choosing (a second server URL, a variable the service loads).
Result<void> check_file_members(EnrollAgentKind kind, const nlohmann::json& response) {
  for (const auto& [key, layout] : file_members(kind)) {
    TRY(api::check_file_text(response, key, layout));
  }
  return {};
}

// A value the program writes unquoted after "NAME=" into an environment file, and how an error
// names it.
struct EnvValue {
  std::string_view description;
  std::string_view name;
  std::string_view value;
};

// Every such value passes here before anything is written: one that systemd or a shell sourcing
// the file would read otherwise (a backslash joining the next line, a quote removed, "$(…)" run)
// would hand the agent another credential or run a command, and one too long for the agent's
// environment would keep it from starting, or start it without the value.
Result<void> check_env_values(std::initializer_list<EnvValue> values) {
  for (const auto& [description, name, value] : values) {
    if (const auto fault = env_file::unquoted_value_fault(value)) {
      return fail_plain(fmt::format("{} holds {}", description, env_file::describe(*fault)));
    }
    TRY(enroll::check_env_string(description, name, value));
  }
  return {};
}

std::string_view member_text(const nlohmann::json& response, std::string_view key) {
  const std::string* text = output::text_member(response, key);
  return text ? std::string_view(*text) : std::string_view();
}

// Why the Telegraf text holds no credential a rerun finds, when the answer holds one that is
// refused: a token no request header carries, or an "env" text that sets the variable under a name
// systemd drops ("export TELEGRAF_CONTROLLER_TOKEN") or to a value no header carries. None when
// the answer holds no token at all.
std::optional<std::string> refused_telegraf_token(const nlohmann::json& response, bool plist) {
  constexpr std::string_view name = "TELEGRAF_CONTROLLER_TOKEN";
  const std::string* env = output::text_member(response, "env");
  const std::string_view token = member_text(response, "token");
  if (!token.empty() && (plist || !env)) {
    if (auto fault = enroll::header_fault(token)) return "the answer's token " + *fault;
  }
  if (!env) return std::nullopt;
  if (const auto value = env_file::value_of(*env, name)) {
    if (value->empty()) return std::nullopt;
    if (auto fault = enroll::header_fault(*value)) {
      return fmt::format("the answer's env gives {} a value that {}", name, *fault);
    }
    return std::nullopt;
  }
  for (const env_file::Assignment& a : env_file::assignments(*env)) {
    if (a.key.ends_with(name) && !env_file::is_variable_name(a.key)) {
      const auto line = 1 + std::count(env->begin(), env->begin() + a.begin, '\n');
      return fmt::format(
          "the answer's env sets {} on line {} as {}, which systemd drops as no variable name, so "
          "the agent would get no {}",
          name, line, quoted(utf8::decode_lossy(a.key)), name);
    }
  }
  return std::nullopt;
}

// Telegraf's text holds its credential where a rerun with --reuse reads it back (its token may
// come inside the answer's "env" text): without one the agent could not log in, so the answer is
// refused before anything is written. The "env" text is the platform's and is written as sent,
// once systemd can read it; the two lines built without it take the answer's token and instance
// id unquoted.
Result<std::string> telegraf_text(const cli::EnrollArgs& args, const nlohmann::json& response,
                                  const enroll::EnrollTarget& target) {
  std::string text;
  const std::string* env = output::text_member(response, "env");
  const bool plist = enroll::telegraf_uses_plist(args);
  if (plist) {
    text = enroll::telegraf_plist(
        response, target.agent_url,
        args.telegraf_bin.value_or(std::string(enroll::default_telegraf_bin)));
  } else {
    text = telegraf_env_text(env ? std::optional<std::string>(*env) : std::nullopt, response);
  }
  if (!plist && env) TRY(enroll::check_env_document("env", *env));
  if (!plist && !env) {
    TRY(check_env_values(
        {{"the answer's token", "TELEGRAF_CONTROLLER_TOKEN", member_text(response, "token")},
         {"the answer's instance_id", "ORVELLE_INSTANCE_ID",
          member_text(response, "instance_id")}}));
  }
  if (!enroll::existing_telegraf_token(text)) {
    if (auto refused = refused_telegraf_token(response, plist)) return fail_plain(*refused);
    return api::no_member("token", enroll_request(EnrollAgentKind::telegraf));
  }
  return text;
}

Result<void> write_agent_files(CommandContext& ctx, const cli::EnrollArgs& args,
                               const nlohmann::json& response, const enroll::EnrollTarget& target,
                               enroll::PlannedFiles& files) {
  TRY(check_file_members(args.agent, response));
  switch (args.agent) {
    case EnrollAgentKind::telegraf: {
      TRY_ASSIGN(const std::string text, telegraf_text(args, response, target));
      return write_single_text(ctx, response, target, text, files);
    }
    case EnrollAgentKind::orvelle_agent:
      // The platform's agent authenticates with the answer's token.
      TRY(api::answer_text(response, "token", enroll_request(args.agent)));
      TRY(check_env_values(
          {{"the answer's token", "ORVELLE_AGENT_TOKEN", member_text(response, "token")},
           {"the answer's instance_id", "ORVELLE_INSTANCE_ID",
            member_text(response, "instance_id")}}));
      return write_single_text(ctx, response, target,
                               enroll::agent_env_text(response, target.agent_url), files);
    case EnrollAgentKind::vector:
      return enroll::write_vector(ctx, args, response, target, files);
    case EnrollAgentKind::logstash:
      return enroll::write_logstash(ctx, args, response, target, files);
    case EnrollAgentKind::alloy: return enroll::write_alloy(ctx, args, response, target, files);
  }
  return {};
}

}  // namespace

Result<int> run_agent_enroll(CommandContext& ctx, const cli::EnrollArgs& args) {
  if (args.agent != EnrollAgentKind::telegraf && (args.format || args.telegraf_bin)) {
    return fail_usage("--format and --telegraf-bin apply only to telegraf");
  }
  enroll::EnrollTarget target;
  target.hostname = args.hostname ? *args.hostname : machine_hostname();
  TRY_ASSIGN(target.agent_url, agent_url_of(ctx, args));
  // The platform agent's environment file takes the URL unquoted: refused before the request,
  // which would spend the enrolment token on files that cannot be written; a usage error, as
  // every refusal of the agent URL.
  if (args.agent == EnrollAgentKind::orvelle_agent) {
    if (auto checked =
            check_env_values({{"the agent URL", "ORVELLE_SERVER_URL", target.agent_url}});
        !checked) {
      return fail_usage(checked.error().full_text());
    }
  }

  if (args.reuse && args.out) {
    const std::filesystem::path out = ctx.cwd / *args.out;
    TRY_ASSIGN(const bool kept, still_enrolled(ctx, args, out, target.agent_url));
    if (kept) {
      TRY(output::write_out_line(ctx, fmt::format("{} is still enrolled; kept {}", target.hostname,
                                                  utf8::decode_lossy(out.native()))));
      return 0;
    }
  }

  // What the user's files alone decide fails here, before the request spends the token (it may
  // be single-use); what the answer decides is judged once it has come.
  TRY_ASSIGN(auto files, plan_files(ctx, args));

  // The enrolment token is this request's bearer and goes nowhere else.
  ApiRequest request = agent_request(ctx, args, Method::POST, enroll_path(args.agent),
                                     target.agent_url, true);
  api::json_body(request, enroll_body(ctx, args, target.hostname));
  api::request_add_header(request, "authorization", "Bearer " + args.token);
  api::request_add_header(request, "accept", "application/json");
  TRY_ASSIGN(const auto response, api::request_json(*ctx.transport, std::move(request)));

  TRY(write_agent_files(ctx, args, response, target, files));
  return 0;
}

}  // namespace ov::fleet
