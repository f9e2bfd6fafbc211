// The host installation of an enrolled Vector, Logstash or Alloy: the platform's configuration,
// the client identity, the service's environment file and a systemd drop-in, under --root; the
// files of each kind, judged before the enrolment request and written after it.

#include "enroll_install.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/env_file.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/utf8.hpp"
#include "ov/lscl/host_setup.hpp"

namespace ov::enroll {
namespace {

constexpr std::string_view vector_bootstrap = "/etc/vector/orvelle.toml";
constexpr std::string_view vector_environment = "/etc/default/vector";
constexpr std::string_view vector_drop_in_target =
    "/etc/systemd/system/vector.service.d/orvelle.conf";
constexpr std::string_view vector_drop_in =
    "# Written by Orvelle enrollment (docs/agents/vector.md §2).\n"
    "[Unit]\n"
    "StartLimitIntervalSec=0\n"
    "\n"
    "[Service]\n"
    "ExecStartPre=\n"
    "ExecReload=\n"
    "RestartSec=10s\n"
    "StartLimitInterval=0\n";

constexpr std::string_view alloy_bootstrap = "/etc/alloy/orvelle.alloy";
constexpr std::string_view alloy_drop_in_target =
    "/etc/systemd/system/alloy.service.d/orvelle.conf";
constexpr std::string_view beyla_capabilities =
    "CAP_BPF CAP_CHECKPOINT_RESTORE CAP_DAC_READ_SEARCH CAP_NET_RAW CAP_PERFMON CAP_SYS_PTRACE";

constexpr std::string_view logstash_settings = "/etc/logstash/logstash.yml";
// A managed block with no line of its own: what every block an answer installs stands for when
// the user's text is judged, since the block's first line is its opening marker, a comment.
constexpr std::string_view empty_managed_block = "# BEGIN orvelle\n# END orvelle\n";

std::string display(const std::filesystem::path& path) { return utf8::decode_lossy(path.native()); }

Result<std::string> required_text(const nlohmann::json& response, std::string_view member) {
  const std::string* text = output::text_member(response, member);
  if (!text) return fail_plain(fmt::format("the enrollment response has no {}", member));
  return *text;
}

// The service's environment file with the managed lines after the user's own: the old file's
// bytes without the assignments to `names` that a version of systemd finds (whole, as systemd
// reads them), then `managed`; a text systemd would not read as written is refused naming the
// file and its line.
Result<env_file::ManagedText> with_managed_variables(const KeptFile& old,
                                                     std::initializer_list<std::string_view> names,
                                                     std::string_view managed) {
  std::vector<env_file::Span> removed;
  for (const env_file::Assignment& a : env_file::assignments(old.text)) {
    if (std::ranges::find(names, std::string_view(a.key)) != names.end()) {
      removed.push_back(a.span());
    }
  }
  auto text = env_file::with_managed_lines(old.text, std::move(removed), managed);
  if (!text) return fail(refused_kept_text(old, text.error()));
  return text;
}

// Vector's environment file: its one managed line is the same whatever the answer, so the text
// judged before the request is the text written.
Result<env_file::ManagedText> vector_environment_text(const KeptFile& old) {
  return with_managed_variables(old, {"VECTOR_CONFIG"}, "VECTOR_CONFIG=/etc/vector/orvelle.toml\n");
}

// Alloy's environment file with the service arguments `custom_args` (double-quoted).
Result<env_file::ManagedText> alloy_environment_text(const KeptFile& old,
                                                     std::string_view custom_args) {
  return with_managed_variables(
      old, {"CONFIG_FILE", "CUSTOM_ARGS"},
      fmt::format("CONFIG_FILE=\"/etc/alloy/orvelle.alloy\"\nCUSTOM_ARGS={}\n", custom_args));
}

// Logstash's environment file with the answer's managed block.
Result<env_file::ManagedText> logstash_environment_text(const KeptFile& old,
                                                        std::string_view block) {
  auto text = logstash::rewrite_env_file(old.text, block);
  if (!text) return fail(refused_kept_text(old, text.error()));
  return text;
}

// Puts every written file of the installation in place, then warns of each line of the user's in
// the environment file that an older systemd took into a comment and reads now, since the
// service it runs gets what the line sets.
Result<void> place_and_warn(HostFiles& host, const env_file::ManagedText& environment) {
  std::vector<std::string> warnings;
  for (const env_file::NewlyRead& line : environment.newly_read) {
    warnings.push_back(
        fmt::format("warning: {}: {}", display(host.environment.path), env_file::describe(line)));
  }
  return host.install.place(warnings);
}

// The files of an agent that a bootstrap configures (Vector, Alloy), begun and written in this
// order: its bootstrap, the identity copies, the environment file its unit reads, and the unit's
// drop-in.
struct BootstrappedFiles {
  std::string_view bootstrap;
  std::string_view drop_in;
};
constexpr BootstrappedFiles vector_files{vector_bootstrap, vector_drop_in_target};
constexpr BootstrappedFiles alloy_files{alloy_bootstrap, alloy_drop_in_target};

Result<void> begin_bootstrapped(Installation& install, const BootstrappedFiles& files,
                                const KeptFile& environment) {
  TRY(install.begin(files.bootstrap, Written::owner_only));
  TRY(install.begin_identities());
  TRY(install.begin_environment(environment));
  return install.begin(files.drop_in, Written::plain);
}

Result<void> write_bootstrapped(HostFiles& host, const BootstrappedFiles& files,
                                std::string_view bootstrap,
                                const env_file::ManagedText& environment,
                                std::string_view drop_in) {
  TRY(host.install.write(files.bootstrap, bootstrap));
  TRY(host.install.write_identities());
  TRY(host.install.write(host.environment.target, environment.text));
  TRY(host.install.write(files.drop_in, drop_in));
  return place_and_warn(host, environment);
}

// logstash.yml with the answer's settings block. A managed block without its closing line is
// the user's to mend; a setting the platform owns says itself what to do.
Result<std::string> logstash_settings_text(const KeptFile& old, std::string_view block) {
  if (auto blocks = logstash::managed_blocks(old.text); !blocks) {
    return fail(refused_kept_text(old, blocks.error()));
  }
  auto merged = logstash::check_settings_yml(old.text, block);
  if (!merged)
    return fail_plain(fmt::format("{}: {}", display(old.path), merged.error().full_text()));
  return merged;
}

std::string alloy_drop_in(bool beyla) {
  std::string drop_in =
      "# Written by Orvelle enrollment.\n"
      "[Unit]\n"
      "StartLimitIntervalSec=0\n"
      "\n"
      "[Service]\n"
      "RestartSec=10s\n"
      "StartLimitInterval=0\n";
  if (beyla) {
    drop_in +=
        fmt::format("AmbientCapabilities={0}\nCapabilityBoundingSet={0}\n", beyla_capabilities);
  }
  return drop_in;
}

// The next enrolment removes a block from its opening marker line to the next closing one: a
// block from the answer that is not exactly one such block would take the user's lines after it
// with it, or be added again beside them, so it is refused before anything is written. The block
// installed ends with a line end, so that a line the user appends after it is not joined to its
// closing marker.
Result<std::string> installable_block(std::string_view member, std::string_view block) {
  if (const auto fault = logstash::managed_block_fault(block)) {
    return fail_plain(fmt::format("the answer's {} is not one managed block: {}", member, *fault));
  }
  return logstash::with_final_line_end(block);
}

// The service arguments of Alloy as the double-quoted value of CUSTOM_ARGS: the extra flags of
// the answer (an array of strings, else none) joined by blanks. The unit runs `alloy run
// $CUSTOM_ARGS …`, so systemd splits the value it read into arguments again: only a flag that
// both it and a shell sourcing the file give back as one argument, exactly, is written.
Result<std::string> alloy_custom_args(const nlohmann::json& response) {
  const nlohmann::json& flags = output::member(response, "flags");
  std::string value;
  if (flags.is_array() && std::ranges::all_of(flags, [](const auto& f) { return f.is_string(); })) {
    for (std::size_t i = 0; i < flags.size(); ++i) {
      const auto& text = flags[i].get_ref<const std::string&>();
      if (const auto fault = env_file::value_fault(text, env_file::Form::argument)) {
        return fail_plain(
            fmt::format("the answer's flags holds {}", env_file::describe(*fault, i + 1)));
      }
      if (!value.empty()) value.push_back(' ');
      value += text;
    }
  }
  TRY(check_env_string("the answer's flags", "CUSTOM_ARGS", value));
  return env_file::double_quoted(value);
}

Result<HostFiles> judge_vector(CommandContext& ctx, const cli::EnrollArgs& args) {
  Installation install(ctx, args, "vector");
  TRY(install.judge_target(vector_bootstrap, LinkAtName::replaced));
  TRY(install.judge_client_identity("/etc/vector/orvelle"));
  TRY_ASSIGN(auto environment, install.read_kept(vector_environment));
  TRY(vector_environment_text(environment));
  TRY(install.judge_target(vector_drop_in_target, LinkAtName::refused));
  TRY(begin_bootstrapped(install, vector_files, environment));
  return HostFiles{std::move(install), std::move(environment), std::nullopt};
}

Result<HostFiles> judge_logstash(CommandContext& ctx, const cli::EnrollArgs& args) {
  Installation install(ctx, args, "logstash");
  TRY(install.judge_target(logstash_settings, LinkAtName::refused));
  const std::filesystem::path yml = install.rooted(logstash_settings);
  auto old_yml = lib::read_file(yml);
  if (old_yml && !utf8::is_valid(*old_yml)) {
    old_yml = fail(Error::facility("stream did not contain valid UTF-8"));
  }
  if (!old_yml) {
    return fail_plain(
        fmt::format("{}: {}; is Logstash installed?", display(yml), old_yml.error().full_text()));
  }
  KeptFile settings{std::string(logstash_settings), yml, std::move(*old_yml)};
  TRY(logstash_settings_text(settings, empty_managed_block));

  const std::string_view env_target =
      install.environment_target({"/etc/default/logstash", "/etc/sysconfig/logstash"}, false);
  TRY_ASSIGN(auto environment, install.read_kept(env_target));
  TRY(logstash_environment_text(environment, empty_managed_block));

  TRY(install.judge_client_identity("/etc/logstash/orvelle"));
  if (args.ca_cert) TRY(install.judge_identity(*args.ca_cert, "/etc/logstash/orvelle/ca.pem"));
  TRY(install.begin(logstash_settings, Written::plain));
  TRY(install.begin(environment.target, Written::owner_only));
  TRY(install.begin_identities());
  return HostFiles{std::move(install), std::move(environment), std::move(settings)};
}

Result<HostFiles> judge_alloy(CommandContext& ctx, const cli::EnrollArgs& args) {
  Installation install(ctx, args, "alloy");
  // The Alloy package's unit runs `alloy run $CUSTOM_ARGS ... $CONFIG_FILE` from this file: the
  // Debian package's /etc/default/alloy, the RPM's /etc/sysconfig/alloy.
  const std::string_view env_target =
      install.environment_target({"/etc/default/alloy", "/etc/sysconfig/alloy"}, true);
  TRY(install.judge_target(alloy_bootstrap, LinkAtName::replaced));
  TRY(install.judge_client_identity("/etc/alloy/orvelle"));
  TRY_ASSIGN(auto environment, install.read_kept(env_target));
  // As an answer without flags: the flags change only the quoted value of CUSTOM_ARGS, which
  // decides nothing of how the user's lines are read.
  TRY(alloy_environment_text(environment, env_file::double_quoted("")));
  TRY(install.judge_target(alloy_drop_in_target, LinkAtName::refused));
  TRY(begin_bootstrapped(install, alloy_files, environment));
  return HostFiles{std::move(install), std::move(environment), std::nullopt};
}

}  // namespace

Result<HostFiles> judge_host_files(CommandContext& ctx, const cli::EnrollArgs& args) {
  switch (args.agent) {
    case cli::EnrollAgentKind::vector: return judge_vector(ctx, args);
    case cli::EnrollAgentKind::logstash: return judge_logstash(ctx, args);
    case cli::EnrollAgentKind::alloy: return judge_alloy(ctx, args);
    case cli::EnrollAgentKind::telegraf:
    case cli::EnrollAgentKind::orvelle_agent: break;
  }
  return fail_plain(
      fmt::format("{} has no host installation", cli::enroll_agent_kind_text(args.agent)));
}

Result<void> write_vector(CommandContext& ctx, const cli::EnrollArgs&,
                          const nlohmann::json& response, const EnrollTarget& target,
                          PlannedFiles& files) {
  TRY_ASSIGN(const auto bootstrap, required_text(response, "bootstrap"));
  if (files.out) return files.out->write(ctx, response, target, bootstrap);

  HostFiles& host = *files.host;
  TRY(told_as_enrolled(response, [&]() -> Result<void> {
    TRY_ASSIGN(const auto environment, vector_environment_text(host.environment));
    host.install.answered(response, target,
                          "next: systemctl daemon-reload && systemctl enable --now vector");
    return write_bootstrapped(host, vector_files, bootstrap, environment, vector_drop_in);
  }()));
  return host.install.finish();
}

Result<void> write_logstash(CommandContext& ctx, const cli::EnrollArgs& args,
                            const nlohmann::json& response, const EnrollTarget& target,
                            PlannedFiles& files) {
  TRY_ASSIGN(const auto environment_member, required_text(response, "environment"));
  TRY_ASSIGN(const auto settings_member, required_text(response, "settings_block"));
  TRY_ASSIGN(const auto environment, installable_block("environment", environment_member));
  TRY_ASSIGN(const auto settings_block, installable_block("settings_block", settings_member));
  TRY(check_env_document("environment", environment));
  if (files.out) return files.out->write(ctx, response, target, environment);

  std::string next = "next: systemctl restart logstash (its pipelines.yml is no longer used)";
  if (args.ca_cert) {
    next +=
        "; the heartbeat trusts the CA once heartbeat.caFile = \"/etc/logstash/orvelle/ca.pem\" "
        "is set in settings/logstash.toml";
  }
  HostFiles& host = *files.host;
  TRY(told_as_enrolled(response, [&]() -> Result<void> {
    TRY_ASSIGN(const auto settings, logstash_settings_text(*host.settings, settings_block));
    TRY_ASSIGN(const auto env_text, logstash_environment_text(host.environment, environment));
    host.install.answered(response, target, std::move(next));
    TRY(host.install.write(host.settings->target, settings));
    TRY(host.install.write(host.environment.target, env_text.text));
    TRY(host.install.write_identities());
    return place_and_warn(host, env_text);
  }()));
  return host.install.finish();
}

Result<void> write_alloy(CommandContext& ctx, const cli::EnrollArgs& args,
                         const nlohmann::json& response, const EnrollTarget& target,
                         PlannedFiles& files) {
  TRY_ASSIGN(const auto bootstrap, required_text(response, "bootstrap"));
  if (files.out) return files.out->write(ctx, response, target, bootstrap);
  TRY_ASSIGN(const auto custom_args, alloy_custom_args(response));

  HostFiles& host = *files.host;
  TRY(told_as_enrolled(response, [&]() -> Result<void> {
    TRY_ASSIGN(const auto environment, alloy_environment_text(host.environment, custom_args));
    host.install.answered(response, target,
                          "next: systemctl daemon-reload && systemctl restart alloy");
    return write_bootstrapped(host, alloy_files, bootstrap, environment, alloy_drop_in(args.beyla));
  }()));
  return host.install.finish();
}

}  // namespace ov::enroll
