// Choosing the server, token and CA bundle of a command from the saved contexts and the
// environment overrides.
#include "ov/app/config.hpp"

namespace ov::config {
namespace {

const Ctx* find(const Config& config, const std::string& name) {
  const auto it = config.contexts.find(name);
  return it == config.contexts.end() ? nullptr : &it->second;
}

}  // namespace

Result<Credentials> resolve_credentials(const Config& config,
                                        const std::optional<std::string>& context_name,
                                        const StartupSettings& settings) {
  const Ctx* ctx = nullptr;
  if (context_name) {
    ctx = find(config, *context_name);
    // An explicit choice that names nothing is an error even when the environment would
    // override both values: the user asked for a context that does not exist.
    if (ctx == nullptr) return fail_plain("no context " + *context_name);
  } else if (config.current) {
    ctx = find(config, *config.current);
  }
  Credentials credentials;
  credentials.server = settings.server ? settings.server
                       : ctx           ? std::optional<std::string>(ctx->server)
                                       : std::nullopt;
  credentials.token = settings.token ? settings.token
                      : ctx          ? std::optional<std::string>(ctx->token)
                                     : std::nullopt;
  return credentials;
}

std::optional<std::filesystem::path> resolve_ca_cert(const Config& config,
                                                     const std::optional<std::string>& context_name,
                                                     const StartupSettings& settings) {
  if (settings.ca_cert) return settings.ca_cert;
  const std::optional<std::string>& name = context_name ? context_name : config.current;
  if (!name) return std::nullopt;
  const Ctx* ctx = find(config, *name);
  return ctx ? ctx->ca_cert : std::nullopt;
}

}  // namespace ov::config
