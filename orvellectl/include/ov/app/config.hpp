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
#include "ov/core/file_lock.hpp"

namespace ov {
class Writer;
}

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
  // Why the chosen context's server may not be used, when it may not: the server is then absent,
  // and a command that sends a request fails with this message instead.
  std::optional<std::string> refused_server;
};

// The configuration file's path is usable: an empty one (ORVELLECTL_CONFIG set empty) is refused
// before anything is read, asked or written.
Result<void> check_path(const std::filesystem::path& path);

// The mark of `load`'s refusal of a file another user could have written: the file fails only
// the commands that use it, as a context whose server is refused does.
struct RefusedFile final : ErrorPayload {};

// Reads the file; a missing file is an empty Config. Errors carry "reading {path}". A file that
// another user could have written (owned by someone but the user, root or the user that sudo runs
// root for, or writable by group or others) is refused before anything of it is read, with a fix
// that leaves it its owner's in the message, marked `RefusedFile`; to root that fix is a place of
// its own, set through `chosen_by`, the variable that chose the path (StartupSettings).
//
// Every failure of the file, its lock or its folders that the system calls "Permission denied"
// (here, in `update` and in `save`) goes on to name what of another user's stands in the way, its
// owner and the way out (in_the_way.hpp): root's, left in a folder of the user's by a run as root,
// is given back to the user (`sudo chown -R {user}: {path}`); anyone else's stays theirs, and the
// user is told to run as them or with a file of their own.
Result<Config> load(const std::filesystem::path& path, std::string_view chosen_by = "HOME");
// Reads the text of the file. A context's server is kept as written, whatever it holds: earlier
// versions saved servers that the check of server URLs now refuses, and such a context is
// refused only when a command would send its token there (`resolve_credentials`).
Result<Config> parse(std::string_view text);
// The text of the file, in its fixed layout; fails only for a CA path that is not UTF-8.
Result<std::string> to_toml(const Config& config);
// Writes the file whole through the owner-only writer, mode 0600, keeping the owner and group
// of the file it replaces; in a folder of the user sudo runs root for, the file is theirs. A
// failure reads "writing {path}: {reason}".
Result<void> save(const Config& config, const std::filesystem::path& path);

// The one read-modify-write of the file, under its lock ("{path}.lock" beside it, 0600; missing
// folders are made owner-only first, the sudo user's where made in a folder of theirs): waits
// while another process changes the file (as `wait` says: a notice after a second, an error
// naming the lock after 30 seconds), reads it, applies `change` and saves the result, so that no
// command's change is lost to another's. A lock file of another user (but root or the user sudo
// runs root for) is refused, naming the fix. A failure of `change` saves nothing.
Result<void> update(const std::filesystem::path& path,
                    const std::function<Result<void>(Config&)>& change,
                    const lib::LockWait& wait = {}, std::string_view chosen_by = "HOME");
// The wait of `update` for a command at the console: its notice goes to `notices` (standard
// error) as a line of its own.
lib::LockWait told_lock_wait(Writer& notices);

// Saves `ctx` under `name`, replacing a context of that name, and makes it current.
void set_context(Config& config, const std::string& name, Ctx ctx);
// The host of the server URL (no port), or the server text itself when it has none.
std::string default_context_name(std::string_view server);

// The context chosen by --context, else the current one; each of server and token may be
// overridden by the environment. Fails with "no context {}" for an unknown --context. A server
// taken from the context passes `url::server_url_fault`; one that fails it is not used
// (`refused_server` names the context and how to replace it), so that a context saved by an
// earlier version stops only the commands that would send its token.
Result<Credentials> resolve_credentials(const Config& config,
                                        const std::optional<std::string>& context_name,
                                        const StartupSettings& settings);
// The CA bundle: ORVELLECTL_CA_CERT, else that of the chosen context, else absent.
std::optional<std::filesystem::path> resolve_ca_cert(const Config& config,
                                                     const std::optional<std::string>& context_name,
                                                     const StartupSettings& settings);
// What a failure to read the CA bundle of a context becomes once a request needs it: "context
// {name}: ca_cert: {cause}" with the command that replaces the context or chooses another, as
// for a refused server; empty for a bundle from ORVELLECTL_CA_CERT or none. A bundle that cannot
// be read stops only the commands that send a request.
std::function<Error(Error)> ca_cert_failure(const Config& config,
                                            const std::optional<std::string>& context_name,
                                            const StartupSettings& settings);

}  // namespace ov::config
