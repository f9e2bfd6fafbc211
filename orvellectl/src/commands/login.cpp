// `login`: check a token against the platform and save it as the current context.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/app/config.hpp"
#include "ov/app/http_transport.hpp"
#include "ov/app/prompt.hpp"
#include "ov/app/session.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/terminal.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/server_url.hpp"

namespace ov::lib {
namespace {

// GET /api/v1/me: who the token belongs to.
Result<nlohmann::json> fetch_me(api::Transport& transport) {
  return api::get(transport, "/api/v1/me");
}

// " in tenant {slug}", " on the platform", or nothing.
std::string tenant_phrase(const nlohmann::json& me) {
  if (!me.is_object()) return "";
  if (const auto tenant = me.find("tenant"); tenant != me.end()) {
    if (const auto* slug = output::text_member(*tenant, "slug")) return " in tenant " + *slug;
  }
  const auto platform = me.find("platform");
  if (platform != me.end() && platform->is_boolean() && platform->get<bool>()) {
    return " on the platform";
  }
  return "";
}

// An explicit CA path is kept with the context, so it must not depend on where login ran.
Result<std::filesystem::path> absolute_path(const std::filesystem::path& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail(os_error(ec.value()));
  return absolute;
}

}  // namespace

Result<void> login(const cli::LoginArgs& args, app::Console& console,
                   const config::StartupSettings& settings) {
  std::string_view server = args.server;
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  TRY(url::check_server_url("--server", server));
  const std::string server_url(server);
  // Where the context goes is known before the token is asked for and checked.
  TRY(config::check_path(settings.config_path));

  TRY_ASSIGN(const std::string token,
             prompt_line(console, fmt::format("API token ({}…): ", api_token_prefix), Echo::off));
  if (!token.starts_with(api_token_prefix)) {
    return fail_usage(fmt::format("an API token starts with {}", api_token_prefix));
  }

  std::optional<std::filesystem::path> ca_cert;
  if (const auto& given = args.ca_cert ? args.ca_cert : settings.ca_cert) {
    TRY_ASSIGN(ca_cert, absolute_path(*given));
  }

  TRY_ASSIGN(auto transport, http::build_transport(server_url, token, ca_cert));
  auto me = fetch_me(*transport);
  // An answer that is not JSON came from something other than the API: it neither accepted nor
  // refused the token, and its own message says what came instead.
  if (!me && me.error().payload<api::NotJsonAnswer>()) return fail(std::move(me.error()));
  if (!me) {
    // The platform's answer is shown on the terminal escaped, line feeds included: the hint
    // below is the only second line.
    const std::string text =
        output::shown_text(me.error().full_text(), output::Stream::err, LineFeeds::escape);
    if (text.find("certificate") != std::string::npos ||
        text.find("UnknownIssuer") != std::string::npos) {
      return fail_plain(fmt::format(
          "cannot reach {} over TLS: {}\nIf the server uses a private CA, pass it with --ca-cert "
          "FILE (or ORVELLECTL_CA_CERT).",
          url::shown_url(server_url), text));
    }
    return fail_plain(
        fmt::format("{} did not accept the token: {}", url::shown_url(server_url), text));
  }

  const std::string name = args.name ? *args.name : config::default_context_name(server_url);
  TRY(config::update(
      settings.config_path,
      [&](config::Config& config) -> Result<void> {
        config::set_context(config, name, config::Ctx{server_url, token, ca_cert});
        return {};
      },
      config::told_lock_wait(*console.err), settings.config_chosen_by));

  const auto* display_name = output::text_member(*me, "display_name");
  const std::string display = display_name ? *display_name : "?";
  const std::string line =
      fmt::format("logged in to {} as {}{}; context {}", url::shown_url(server_url), display,
                  tenant_phrase(*me), name);
  return console.out->write(output::shown_text(line, output::Stream::out, LineFeeds::escape) +
                            "\n");
}

}  // namespace ov::lib
