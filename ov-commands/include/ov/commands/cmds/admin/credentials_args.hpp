#pragma once
// The tenant's credentials: the subcommands of `token` (API tokens), `enrollment-token`,
// `trust-anchor` and `mcp-grant`, with the records a parsed command line becomes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/core/kinds.hpp"

namespace ov::admin {

// token list | create NAME [--service-account SA] [--role R]... [--expires T] | revoke ID
struct TokenList {};
struct TokenCreate {
  std::string name;
  std::optional<std::string> service_account;  // a name or an id
  std::vector<std::string> roles;
  std::optional<std::string> expires;
};
struct TokenRevoke {
  std::string id;
};
using TokenCommand = std::variant<TokenList, TokenCreate, TokenRevoke>;

// enrollment-token list | create NAME --kind KIND [options] | revoke ID
struct EnrollmentTokenList {};
struct EnrollmentTokenCreate {
  std::string name;
  types::AgentKind kind = types::AgentKind::Telegraf;
  std::vector<std::string> labels;  // KEY=VALUE, split by the handler
  std::optional<std::string> host_kind;
  std::optional<std::string> host_availability;  // always_on or intermittent
  std::optional<std::string> owner;
  std::optional<std::string> mode;
  bool requires_approval = false;
  std::optional<std::int64_t> max_uses;  // zero and negative numbers go to the server as given
  std::optional<std::string> expires;
};
struct EnrollmentTokenRevoke {
  std::string id;  // a token's id or name
};
using EnrollmentTokenCommand =
    std::variant<EnrollmentTokenList, EnrollmentTokenCreate, EnrollmentTokenRevoke>;

// trust-anchor list | create NAME --ca-cert FILE [--crl-url U] [--host-mapping M] | delete ID
struct TrustAnchorList {};
struct TrustAnchorCreate {
  std::string name;
  std::filesystem::path ca_cert;
  std::optional<std::string> crl_url;
  std::optional<std::string> host_mapping;
};
struct TrustAnchorDelete {
  std::string id;  // a name or an id
};
using TrustAnchorCommand = std::variant<TrustAnchorList, TrustAnchorCreate, TrustAnchorDelete>;

// mcp-grant list | revoke GRANT
struct McpGrantList {};
struct McpGrantRevoke {
  std::string grant;
};
using McpGrantCommand = std::variant<McpGrantList, McpGrantRevoke>;

void augment_token_command(cli::Command& cmd);
cli::Parsed<TokenCommand> token_command_from_matches(const cli::Matches& matches);

void augment_enrollment_token_command(cli::Command& cmd);
cli::Parsed<EnrollmentTokenCommand> enrollment_token_command_from_matches(
    const cli::Matches& matches);

void augment_trust_anchor_command(cli::Command& cmd);
cli::Parsed<TrustAnchorCommand> trust_anchor_command_from_matches(const cli::Matches& matches);

void augment_mcp_grant_command(cli::Command& cmd);
cli::Parsed<McpGrantCommand> mcp_grant_command_from_matches(const cli::Matches& matches);

}  // namespace ov::admin
