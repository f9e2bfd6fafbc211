#pragma once
// The saved contexts of "config.toml": reading, writing and choosing the server, token and CA
// bundle of a command.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ov/app/settings.hpp"
#include "ov/core/error.hpp"

namespace ov::config {

// One saved context.
struct Ctx {
  std::string server;  // base URL without trailing "/"
  std::string token;
  std::optional<std::filesystem::path> ca_cert;

  bool operator==(const Ctx&) const = default;
};

// The content of "config.toml". The names are ordered byte by byte.
struct Config {
  std::optional<std::string> current;
  std::map<std::string, Ctx> contexts;

  bool operator==(const Config&) const = default;
};

// The server and token a command uses, each possibly absent.
struct Credentials {
  std::optional<std::string> server;
  std::optional<std::string> token;
};

// Reads the file; a missing file is an empty Config. Errors carry "reading {path}". A file that
// another user could have written (owned by someone but the user or root, or writable by group
// or others) is refused before anything of it is read, with the fix in the message.
Result<Config> load(const std::filesystem::path& path);
// Reads the text of the file; a context whose server has a fault (`server_url_fault`) is an
// error of the file.
Result<Config> parse(std::string_view text);
// The text of the file, in its fixed layout; fails only for a CA path that is not UTF-8.
Result<std::string> to_toml(const Config& config);
// Writes the file whole through the owner-only writer, mode 0600; a failure reads
// "writing {path}: {reason}".
Result<void> save(const Config& config, const std::filesystem::path& path);

// The one read-modify-write of the file, under its lock ("{path}.lock" beside it, 0600; missing
// folders are made owner-only first): waits while another process changes the file, reads it,
// applies `change` and saves the result, so that no command's change is lost to another's. A
// failure of `change` saves nothing.
Result<void> update(const std::filesystem::path& path,
                    const std::function<Result<void>(Config&)>& change);

// Saves `ctx` under `name`, replacing a context of that name, and makes it current.
void set_context(Config& config, const std::string& name, Ctx ctx);
// The host of the server URL (no port), or the server text itself when it has none.
std::string default_context_name(std::string_view server);

// Why a server text cannot be the base URL that tokens are sent to, in a message that starts
// with `source` (where the text came from: "--server", "ORVELLECTL_SERVER", a key of the file),
// or nothing. Once its trailing "/" are removed it must begin with "https://" or "http://"
// ("{source} must be an http(s) URL"); and it must hold no user name or password, query,
// fragment or backslash, so that the context name, the host shown and the host contacted are
// always one host ("{source} {quoted URL}: {reason}", a password not shown).
std::optional<std::string> server_url_fault(std::string_view source, std::string_view server);
// The usage error of a server URL from the command line or the environment that has a fault.
Result<void> check_server_url(std::string_view option, std::string_view server);

// The context chosen by --context, else the current one; each of server and token may be
// overridden by the environment. Fails with "no context {}" for an unknown --context.
Result<Credentials> resolve_credentials(const Config& config,
                                        const std::optional<std::string>& context_name,
                                        const StartupSettings& settings);
// The CA bundle: ORVELLECTL_CA_CERT, else that of the chosen context, else absent.
std::optional<std::filesystem::path> resolve_ca_cert(const Config& config,
                                                     const std::optional<std::string>& context_name,
                                                     const StartupSettings& settings);

}  // namespace ov::config
