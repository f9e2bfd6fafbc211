#pragma once
// The arguments of `agent enroll`: which agent of this host to enrol, the enrolment token, and
// where and how the agent's files are written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// The agent kinds `agent enroll` can enrol, in the order of their value list.
enum class EnrollAgentKind : std::uint8_t { telegraf, vector, logstash, alloy, orvelle_agent };

// The output forms of a Telegraf enrolment.
enum class EnrollFormat : std::uint8_t { env, plist };

// The kind's text ("orvelle-agent" for orvelle_agent).
std::string_view enroll_agent_kind_text(EnrollAgentKind kind);
// "env" or "plist".
std::string_view enroll_format_text(EnrollFormat format);

// agent enroll AGENT --token TOKEN [options]
struct EnrollArgs {
  EnrollAgentKind agent = EnrollAgentKind::telegraf;
  std::string token;  // from --token or ORVELLE_ENROLLMENT_TOKEN
  std::optional<std::filesystem::path> cert;
  std::optional<std::filesystem::path> key;
  std::optional<std::filesystem::path> out;
  std::optional<EnrollFormat> format;
  std::optional<std::string> telegraf_bin;
  bool reuse = false;
  std::filesystem::path root = "/";
  std::optional<std::string> ca_cert;  // a path, kept as text
  bool beyla = false;
  std::optional<std::string> hostname;
  std::optional<std::string> agent_url;  // from --agent-url or ORVELLECTL_AGENT_URL
  // Where agent_url came from, as its refusals name it: the option or the variable.
  bool agent_url_from_env = false;
};

// Adds the thirteen arguments of `agent enroll`.
void enroll_args_augment(Command& cmd);
Parsed<EnrollArgs> enroll_args_from_matches(const Matches& matches);

}  // namespace ov::cli
