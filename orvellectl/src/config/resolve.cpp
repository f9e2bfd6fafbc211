// Choosing the server, token and CA bundle of a command from the saved contexts and the
// environment overrides.
#include <fmt/format.h>

#include "ov/app/config.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/server_url.hpp"
#include "ov/spec/canonical.hpp"

namespace ov::config {
namespace {

const Ctx* find(const Config& config, const std::string& name) {
  const auto it = config.contexts.find(name);
  return it == config.contexts.end() ? nullptr : &it->second;
}

// Why a saved context may not be used, with the command that replaces it (`login` with the
// given options) or chooses another. A name that is no bare word is shown quoted, as it must be
// typed.
std::string context_refusal(const std::string& name, std::string_view why,
                            std::string_view login_options) {
  const std::string shown = canonical::key_text(name) == name ? name : ov::quoted(name);
  return fmt::format(
      "context {0}: {1}; replace it with `orvellectl login --name {0} {2}`, or choose another "
      "with `orvellectl context use NAME`",
      shown, why, login_options);
}

// Why the saved server of a context may not be used, or nothing.
std::optional<std::string> server_refusal(const std::string& name, const Ctx& ctx) {
  auto fault = url::server_url_fault("server", ctx.server);
  if (!fault) return std::nullopt;
  return context_refusal(name, *fault, "--server URL");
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
  if (settings.server) {
    credentials.server = settings.server;
  } else if (ctx != nullptr) {
    const std::string& name = context_name ? *context_name : *config.current;
    credentials.refused_server = server_refusal(name, *ctx);
    if (!credentials.refused_server) credentials.server = ctx->server;
  }
  credentials.token = settings.token ? settings.token
                      : ctx          ? std::optional<std::string>(ctx->token)
                                     : std::nullopt;
  return credentials;
}

std::function<Error(Error)> ca_cert_failure(const Config& config,
                                            const std::optional<std::string>& context_name,
                                            const StartupSettings& settings) {
  if (settings.ca_cert) return {};
  const std::optional<std::string>& name = context_name ? context_name : config.current;
  if (!name) return {};
  return [name = *name](Error cause) {
    return Error::plain(
        context_refusal(name, "ca_cert: " + cause.full_text(), "--server URL --ca-cert FILE"));
  };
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
