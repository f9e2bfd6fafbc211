// The command line of `agent enroll`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/fleet/enroll_args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {

std::string_view enroll_agent_kind_text(EnrollAgentKind kind) {
  return enroll_agent_kind_values()[static_cast<std::size_t>(kind)];
}

std::string_view enroll_format_text(EnrollFormat format) {
  return enroll_format_values()[static_cast<std::size_t>(format)];
}

void enroll_args_augment(Command& cmd) {
  cmd.arg(positional("agent", "AGENT").value_enum(enroll_agent_kind_values()).required());
  // The token is a secret: the help names its variable but never shows the value.
  cmd.arg(option("token", "token", "TOKEN")
              .required()
              .env("ORVELLE_ENROLLMENT_TOKEN")
              .hide_env_values()
              .help("Enrollment token (ove_…)"));
  cmd.arg(option("cert", "cert", "CERT")
              .path()
              .requires_arg("key")
              .help("Client certificate (PEM) for mTLS"));
  cmd.arg(
      option("key", "key", "KEY").path().requires_arg("cert").help("Client key (PEM) for mTLS"));
  cmd.arg(option("out", "out", "OUT")
              .path()
              .help("Env file (or launchd plist with --format plist) to write (default: stdout); "
                    "vector, alloy: the bootstrap only; logstash: the environment block only"));
  cmd.arg(option("format", "format", "FORMAT")
              .value_enum(enroll_format_values())
              .help("telegraf: output format (default: plist when --out ends with .plist, "
                    "otherwise env)"));
  cmd.arg(option("telegraf_bin", "telegraf-bin", "TELEGRAF_BIN")
              .name()
              .help("telegraf (plist): path to the telegraf binary (default: "
                    "/opt/homebrew/bin/telegraf on Apple Silicon macOS, /usr/local/bin/telegraf "
                    "otherwise)"));
  cmd.arg(flag("reuse", "reuse")
              .required(false)
              .requires_arg("out")
              .help("Keep the --out file while the server accepts its token, enrolling only when "
                    "it is missing or refused (telegraf, vector, logstash, alloy), so a pod or a "
                    "configuration run can repeat the command"));
  cmd.arg(option("root", "root", "ROOT")
              .path()
              .required(false)
              .default_value("/")
              .help("vector, alloy: the root the bootstrap, /etc/default/vector (alloy), the "
                    "systemd drop-in and the identity files are written under; logstash: the "
                    "root of logstash.yml, the unit's environment file and the identity and CA "
                    "files"));
  cmd.arg(option("ca_cert", "ca-cert", "CA_CERT")
              .name()
              .help("vector, logstash, alloy: CA certificates on this host for the agent "
                    "listener's certificate (logstash: copied to /etc/logstash/orvelle/ca.pem)"));
  cmd.arg(flag("beyla", "beyla")
              .required(false)
              .help("alloy: grant the capabilities beyla.ebpf needs (Linux), and label the "
                    "instance alloy.beyla=true"));
  cmd.arg(option("hostname", "hostname", "HOSTNAME")
              .name()
              .help("Host name to enroll as (default: this machine's)"));
  cmd.arg(option("agent_url", "agent-url", "AGENT_URL")
              .name()
              .url()
              .env("ORVELLECTL_AGENT_URL")
              .help("Agent listener URL (default: the server's, port 8444 for 8443)"));
}

Parsed<EnrollArgs> enroll_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  EnrollArgs args{r.choice<EnrollAgentKind>("agent"),
                  r.text("token"),
                  r.optional_path("cert"),
                  r.optional_path("key"),
                  r.optional_path("out"),
                  r.optional_choice<EnrollFormat>("format"),
                  r.optional_text("telegraf_bin"),
                  r.flag("reuse"),
                  r.path("root"),
                  r.optional_text("ca_cert"),
                  r.flag("beyla"),
                  r.optional_text("hostname"),
                  r.optional_text("agent_url")};
  args.agent_url_from_env = matches.source("agent_url") == ValueSource::env;
  return r.finish(std::move(args));
}

}  // namespace ov::cli
