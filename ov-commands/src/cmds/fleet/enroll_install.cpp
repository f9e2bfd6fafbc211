// The host installation of an enrolled Vector, Logstash or Alloy: the platform's configuration,
// the client identity, the service's environment file and a systemd drop-in, under --root.

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "ov/commands/cmds/fleet/enroll.hpp"
#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/env_file.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/utf8.hpp"
#include "ov/lscl/host_setup.hpp"

namespace ov::enroll {
namespace {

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

constexpr std::string_view beyla_capabilities =
    "CAP_BPF CAP_CHECKPOINT_RESTORE CAP_DAC_READ_SEARCH CAP_NET_RAW CAP_PERFMON CAP_SYS_PTRACE";

std::string display(const std::filesystem::path& path) { return utf8::decode_lossy(path.native()); }

// A failure about a file, told after its path: "{path}: line 2: …".
std::unexpected<Error> of_file(const std::filesystem::path& path, const Error& error) {
  return fail_plain(fmt::format("{}: {}", display(path), error.full_text()));
}

Result<std::string> required_text(const nlohmann::json& response, std::string_view member) {
  const std::string* text = output::text_member(response, member);
  if (!text) return fail_plain(fmt::format("the enrollment response has no {}", member));
  return *text;
}

// The id of the group named `name` in the root's etc/group, when it has one.
std::optional<unsigned> group_id(const std::filesystem::path& root, std::string_view name) {
  auto text = lib::read_file(root / "etc/group");
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // name:password:gid:members
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos || line.substr(0, first) != name) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view digits = line.substr(second + 1, line.find(':', second + 1) - second - 1);
    unsigned id = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec == std::errc() && ptr == digits.data() + digits.size() && !digits.empty()) return id;
  }
  return std::nullopt;
}

// One installation under a root: where each target lands, what was written, and the service's
// group that the installed private files are handed to.
class Installation {
 public:
  Installation(CommandContext& ctx, const cli::EnrollArgs& args, std::string_view service)
      : ctx_(ctx), args_(args), root_(ctx.cwd / args.root), service_(service),
        service_dir_(rooted(fmt::format("/etc/{}", service))), group_(group_id(root_, service)) {}

  // The root joined with the target's absolute path without its leading "/".
  std::filesystem::path rooted(std::string_view target) const {
    while (target.starts_with('/')) target.remove_prefix(1);
    return root_ / std::filesystem::path(target);
  }

  // Owner-only write (0640), then the service's group.
  Result<void> write_private(std::string_view target, std::string_view text) {
    const std::filesystem::path path = rooted(target);
    if (auto made = make_directories(path.parent_path(), true); !made) {
      return fail(std::move(made).error().context(fmt::format("writing {}", display(path))));
    }
    TRY(write_installed_file(path, text, 0640));
    share_with_group(path);
    written_.push_back(path);
    return {};
  }

  // Rewrites a configuration file of the service in place of the old one, keeping its mode and
  // owner; a new file gets 0644 and the missing directories their modes as make_directories says.
  Result<void> write_plain(std::string_view target, std::string_view text) {
    const std::filesystem::path path = rooted(target);
    TRY(make_directories(path.parent_path(), false));
    TRY(lib::rewrite_file(path, text, 0644));
    written_.push_back(path);
    return {};
  }

  // The first target that exists as a file, else the first whose rooted directory exists, else
  // the first: the environment file the service's unit reads on this host's family of systems.
  // The package installs its own file (Debian's /etc/default, the RHEL family's /etc/sysconfig),
  // so where one is there, that is the one its unit reads.
  std::string_view environment_target(std::initializer_list<std::string_view> candidates,
                                      bool existing_file_first) const {
    std::error_code ec;
    if (existing_file_first) {
      for (const std::string_view candidate : candidates)
        if (std::filesystem::is_regular_file(rooted(candidate), ec)) return candidate;
    }
    for (const std::string_view candidate : candidates)
      if (std::filesystem::is_directory(rooted(candidate).parent_path(), ec)) return candidate;
    return *candidates.begin();
  }

  // The service's environment file with the managed lines after the user's own: the old
  // file's bytes without the assignments `managed_key` picks (whole, as systemd reads them), then
  // `managed`. A missing file is empty; one that cannot be read, or whose result systemd would
  // not read as written, stops the installation naming the file, before anything is written.
  struct Environment {
    std::string text;
    bool had_content = false;
  };
  template <class ManagedKey>
  Result<Environment> environment_text(std::string_view target, ManagedKey managed_key,
                                       std::string_view managed) const {
    const std::filesystem::path path = rooted(target);
    auto old = lib::read_file_if_exists(path);
    if (!old) return of_file(path, old.error());
    const std::string current = old->value_or(std::string());
    std::vector<env_file::Span> removed;
    for (const env_file::Assignment& a : env_file::assignments(current)) {
      if (managed_key(std::string_view(a.key))) removed.push_back(a.span());
    }
    auto text = env_file::with_managed_lines(current, std::move(removed), managed);
    if (!text) return of_file(path, text.error());
    return Environment{std::move(*text), !current.empty()};
  }

  // Copies the file given on the command line to the target, unless it already is the target.
  Result<void> copy_identity(const std::filesystem::path& source_arg, std::string_view target) {
    const std::filesystem::path source = ctx_.cwd / source_arg;
    const std::filesystem::path path = rooted(target);
    std::error_code a, b;
    const auto source_real = std::filesystem::canonical(source, a);
    const auto target_real = std::filesystem::canonical(path, b);
    if (!a && !b && source_real == target_real) {
      written_.push_back(path);
      return {};
    }
    // The key's bytes are copied as they are and never shown.
    auto content = lib::read_file(source);
    if (!content) return fail(std::move(content).error().context(display(source)));
    return write_private(target, *content);
  }

  // The client certificate and key, when both are given.
  Result<void> copy_client_identity(std::string_view dir) {
    if (!args_.cert || !args_.key) return {};
    TRY(copy_identity(*args_.cert, fmt::format("{}/cert.pem", dir)));
    return copy_identity(*args_.key, fmt::format("{}/key.pem", dir));
  }

  // The environment file: plain over an old one with content, else owner-only.
  Result<void> write_environment(std::string_view target, bool had_content, std::string_view text) {
    return had_content ? write_plain(target, text) : write_private(target, text);
  }

  Result<void> finish(const nlohmann::json& response, const EnrollTarget& target,
                      std::string_view next) {
    return print_result(ctx_, response,
                        fmt::format("{}\n{}", result_line(response, target.hostname, written_), next));
  }

 private:
  // The directories above `dir` (itself included) that do not exist yet, outermost first.
  static std::vector<std::filesystem::path> missing_directories(std::filesystem::path dir) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    while (!dir.empty() && !std::filesystem::exists(dir, ec) && dir != dir.parent_path()) {
      missing.insert(missing.begin(), dir);
      dir = dir.parent_path();
    }
    return missing;
  }

  // True for the service's own directory (/etc/{service}) and the directories inside it.
  bool in_service_dir(const std::filesystem::path& dir) const {
    const auto relative = dir.lexically_relative(service_dir_);
    return !relative.empty() && *relative.begin() != "..";
  }

  // Creates the missing directories above and at `dir`, outermost first, each made owner-only and
  // then given its mode explicitly, whatever the umask. The service's own directories that hold
  // its private files are for its group to enter (0750, the group the service's); without that
  // group they stay owner-only. Every other directory, a system one such as /etc/default or a
  // systemd drop-in directory, is a plain one of its maker's: 0755.
  Result<void> make_directories(const std::filesystem::path& dir, bool for_private_file) {
    for (const auto& made : missing_directories(dir)) {
      if (::mkdir(made.c_str(), 0700) != 0) {
        const int err = errno;
        std::error_code ec;
        // Made by someone else meanwhile: theirs, left as it is.
        if (err == EEXIST && std::filesystem::is_directory(made, ec)) continue;
        return fail(os_error(err));
      }
      unsigned mode = 0755;
      if (in_service_dir(made)) {
        mode = for_private_file ? 0700 : 0755;
        if (group_ && ::lchown(made.c_str(), static_cast<uid_t>(-1), *group_) == 0) mode = 0750;
      }
      if (::chmod(made.c_str(), static_cast<mode_t>(mode)) != 0) return fail(os_error(errno));
    }
    return {};
  }

  // The service runs as its own user: its group may read the files (0640). A refusal leaves the
  // file root's alone, with a warning.
  void share_with_group(const std::filesystem::path& path) {
    if (!group_) return;
    if (::lchown(path.c_str(), static_cast<uid_t>(-1), *group_) != 0) {
      output::write_err_line(ctx_, fmt::format("warning: could not give {} to the group {}: {}",
                                               display(path), service_,
                                               os_error(errno).full_text()));
    }
  }

  CommandContext& ctx_;
  const cli::EnrollArgs& args_;
  std::filesystem::path root_;
  std::string service_;
  std::filesystem::path service_dir_;
  std::optional<unsigned> group_;
  std::vector<std::filesystem::path> written_;
};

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

// With --out the one text the platform sent goes to that file, and nothing else is installed.
Result<void> write_out_only(CommandContext& ctx, const cli::EnrollArgs& args,
                            const nlohmann::json& response, const EnrollTarget& target,
                            std::string_view text) {
  const std::filesystem::path out = ctx.cwd / *args.out;
  TRY(write_output_file(out, text, 0640));
  return print_result(ctx, response, result_line(response, target.hostname, {&out, 1}));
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

}  // namespace

Result<void> write_vector(CommandContext& ctx, const cli::EnrollArgs& args,
                          const nlohmann::json& response, const EnrollTarget& target) {
  TRY_ASSIGN(const auto bootstrap, required_text(response, "bootstrap"));
  if (args.out) return write_out_only(ctx, args, response, target, bootstrap);

  Installation install(ctx, args, "vector");
  TRY_ASSIGN(const auto environment,
             install.environment_text(
                 "/etc/default/vector",
                 [](std::string_view key) { return key == "VECTOR_CONFIG"; },
                 "VECTOR_CONFIG=/etc/vector/orvelle.toml\n"));
  TRY(install.write_private("/etc/vector/orvelle.toml", bootstrap));
  TRY(install.copy_client_identity("/etc/vector/orvelle"));
  TRY(install.write_environment("/etc/default/vector", environment.had_content, environment.text));
  TRY(install.write_plain("/etc/systemd/system/vector.service.d/orvelle.conf", vector_drop_in));
  return install.finish(response, target, "next: systemctl daemon-reload && systemctl enable --now vector");
}

Result<void> write_logstash(CommandContext& ctx, const cli::EnrollArgs& args,
                            const nlohmann::json& response, const EnrollTarget& target) {
  TRY_ASSIGN(const auto environment_member, required_text(response, "environment"));
  TRY_ASSIGN(const auto settings_member, required_text(response, "settings_block"));
  TRY_ASSIGN(const auto environment, installable_block("environment", environment_member));
  TRY_ASSIGN(const auto settings_block, installable_block("settings_block", settings_member));
  TRY(check_env_document("environment", environment));
  if (args.out) return write_out_only(ctx, args, response, target, environment);

  Installation install(ctx, args, "logstash");
  constexpr std::string_view yml_target = "/etc/logstash/logstash.yml";
  const std::filesystem::path yml = install.rooted(yml_target);
  auto old_yml = lib::read_file(yml);
  if (old_yml && !utf8::is_valid(*old_yml)) {
    old_yml = fail(Error::facility("stream did not contain valid UTF-8"));
  }
  if (!old_yml) {
    return fail_plain(fmt::format("{}: {}; is Logstash installed?", display(yml),
                                  old_yml.error().full_text()));
  }
  auto merged = logstash::check_settings_yml(*old_yml, settings_block);
  if (!merged) return fail_plain(fmt::format("{}: {}", display(yml), merged.error().full_text()));

  const std::string_view env_target =
      install.environment_target({"/etc/default/logstash", "/etc/sysconfig/logstash"}, false);
  const std::filesystem::path env_path = install.rooted(env_target);
  auto old_env = lib::read_file_if_exists(env_path);
  if (!old_env) return of_file(env_path, old_env.error());
  auto env_text = logstash::rewrite_env_file(old_env->value_or(std::string()), environment);
  if (!env_text) return of_file(env_path, env_text.error());

  TRY(install.write_plain(yml_target, *merged));
  TRY(install.write_private(env_target, *env_text));

  TRY(install.copy_client_identity("/etc/logstash/orvelle"));
  if (args.ca_cert) TRY(install.copy_identity(*args.ca_cert, "/etc/logstash/orvelle/ca.pem"));

  std::string next = "next: systemctl restart logstash (its pipelines.yml is no longer used)";
  if (args.ca_cert) {
    next +=
        "; the heartbeat trusts the CA once heartbeat.caFile = \"/etc/logstash/orvelle/ca.pem\" "
        "is set in settings/logstash.toml";
  }
  return install.finish(response, target, next);
}

Result<void> write_alloy(CommandContext& ctx, const cli::EnrollArgs& args,
                         const nlohmann::json& response, const EnrollTarget& target) {
  TRY_ASSIGN(const auto bootstrap, required_text(response, "bootstrap"));
  if (args.out) return write_out_only(ctx, args, response, target, bootstrap);
  TRY_ASSIGN(const auto custom_args, alloy_custom_args(response));

  Installation install(ctx, args, "alloy");
  // The Alloy package's unit runs `alloy run $CUSTOM_ARGS ... $CONFIG_FILE` from this file: the
  // Debian package's /etc/default/alloy, the RPM's /etc/sysconfig/alloy.
  const std::string_view env_target =
      install.environment_target({"/etc/default/alloy", "/etc/sysconfig/alloy"}, true);
  TRY_ASSIGN(const auto environment,
             install.environment_text(
                 env_target,
                 [](std::string_view key) { return key == "CONFIG_FILE" || key == "CUSTOM_ARGS"; },
                 fmt::format("CONFIG_FILE=\"/etc/alloy/orvelle.alloy\"\nCUSTOM_ARGS={}\n",
                             custom_args)));
  TRY(install.write_private("/etc/alloy/orvelle.alloy", bootstrap));
  TRY(install.copy_client_identity("/etc/alloy/orvelle"));
  TRY(install.write_environment(env_target, environment.had_content, environment.text));
  std::string drop_in =
      "# Written by Orvelle enrollment.\n"
      "[Unit]\n"
      "StartLimitIntervalSec=0\n"
      "\n"
      "[Service]\n"
      "RestartSec=10s\n"
      "StartLimitInterval=0\n";
  if (args.beyla) {
    drop_in += fmt::format("AmbientCapabilities={0}\nCapabilityBoundingSet={0}\n", beyla_capabilities);
  }
  TRY(install.write_plain("/etc/systemd/system/alloy.service.d/orvelle.conf", drop_in));
  return install.finish(response, target, "next: systemctl daemon-reload && systemctl restart alloy");
}

}  // namespace ov::enroll
