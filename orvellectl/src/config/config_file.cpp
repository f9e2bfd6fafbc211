// Reading and writing "config.toml".
#include <fmt/format.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>

#include "ov/app/config.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/file_lock.hpp"
#include "ov/core/in_the_way.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/sudo_user.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/canonical.hpp"

namespace ov::config {
namespace {

std::string_view type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "datetime";
    default: return "value";
  }
}

Error invalid_type(const toml::node& node, std::string_view expected, std::string_view key) {
  const auto& where = node.source().begin;
  return Error::facility(
      fmt::format("invalid type: {}, expected {} for key `{}` at line {}, column {}",
                  type_name(node.type()), expected, key, where.line, where.column));
}

Result<std::string> string_member(const toml::node& node, std::string_view key) {
  if (const auto* s = node.as_string()) return s->get();
  return fail(invalid_type(node, "a string", key));
}

Result<Ctx> read_ctx(const toml::node& node, const std::string& name) {
  const std::string key = "contexts." + name;
  const auto* table = node.as_table();
  if (table == nullptr) return fail(invalid_type(node, "a table", key));
  Ctx ctx;
  bool have_server = false, have_token = false;
  for (const auto& [k, v] : *table) {
    const std::string_view field = k.str();
    if (field == "server" || field == "token" || field == "ca_cert") {
      auto text = string_member(v, key + "." + std::string(field));
      if (!text) return fail(std::move(text.error()));
      if (field == "server") {
        ctx.server = std::move(*text);
        have_server = true;
      } else if (field == "token") {
        ctx.token = std::move(*text);
        have_token = true;
      } else {
        ctx.ca_cert = std::filesystem::path(std::move(*text));
      }
    }
    // Keys the record does not know are ignored, so newer files stay readable.
  }
  if (!have_server) return fail(Error::facility("missing field `server`"));
  if (!have_token) return fail(Error::facility("missing field `token`"));
  return ctx;
}

// Whether a file the program trusts belongs to the user, root, or the user that sudo runs root
// for (whose command this is, as git trusts that user's repository under sudo): a file of anyone
// else is theirs to change or to hold.
bool foreign_owner(const lib::FileOwnership& file) { return !lib::is_own_or_root(file.uid); }

// A refusal of the file, marked so that it fails only the commands that use the file.
std::unexpected<Error> refuse(std::string why) {
  return fail(Error::facility(std::move(why)).with_payload(std::make_shared<RefusedFile>()));
}

// The file chooses where tokens are sent, so one that another user could have written is not
// used (as the secure shell client treats its own configuration): it must belong to the user, root
// or the user sudo runs root for, and be writable by its owner alone. The file judged is the one
// read, so a rename in an open folder cannot slip another in; such a file belongs to whoever put
// it there. The way out of another user's file leaves it theirs: run as them, or with a file of
// one's own.
Result<void> refuse_foreign_writers(const lib::FileOwnership& file,
                                    const std::filesystem::path& path, std::string_view chosen_by) {
  if (foreign_owner(file)) {
    return refuse(fmt::format("owned by uid {0}, not by you or root: run this as uid {0}, or {1}",
                              file.uid,
                              ::geteuid() == 0 ? lib::root_home_advice(chosen_by)
                                               : "with a configuration file of your own"));
  }
  if ((file.mode & 022) != 0) {
    return refuse(fmt::format("writable by group or others (mode {:04o}): run `chmod 600 {}`",
                              file.mode, shell_word(path.native())));
  }
  return {};
}

// Its owner can hold the lock file for as long as they like, and so stop every change of the
// configuration: one of another user is not waited for. It holds nothing, so removing it is the
// fix.
Result<void> refuse_foreign_lock(const lib::FileOwnership& file,
                                 const std::filesystem::path& path) {
  if (!foreign_owner(file)) return {};
  return fail(Error::facility(fmt::format(
      "owned by uid {}, not by you or root, who could hold it for ever: run `rm {}` (it holds "
      "nothing)",
      file.uid, shell_word(path.native()))));
}

std::filesystem::path lock_path_of(const std::filesystem::path& path) {
  std::filesystem::path lock = path;
  lock += ".lock";
  return lock;
}

// A failure the system calls "Permission denied", said with what of another user's stands in the
// way of the file, its lock or its folders, and the way out (config.hpp); any other as it is.
Error explained(Error error, const std::filesystem::path& path) {
  const auto code = os_errno(error);
  if (!code || (*code != EACCES && *code != EPERM)) return error;
  const lib::PathUse uses[] = {
      {path.parent_path(), W_OK | X_OK}, {path, R_OK}, {lock_path_of(path), R_OK | W_OK}};
  const auto found = lib::find_in_the_way(uses);
  if (!found) return error;
  std::string way_out = "run with a configuration file of your own";
  if (found->owner == 0 && found->in_own_folder) {
    way_out = fmt::format("run `{}` to make it yours again", lib::give_back_command(*found));
  } else if (found->owner != 0) {
    way_out =
        fmt::format("run this as uid {}, or with a configuration file of your own", found->owner);
  }
  return Error::facility(
      fmt::format("{}: {}: {}", error.full_text(), lib::owned_by_text(*found), way_out));
}

Result<Config> read_config(const std::filesystem::path& path, std::string_view chosen_by) {
  auto read = lib::read_file_if_exists(path, [&](const lib::FileOwnership& file) {
    return refuse_foreign_writers(file, path, chosen_by);
  });
  if (!read) return fail(std::move(read.error()).context("reading " + path.string()));
  // A missing file is the empty configuration of a first run.
  if (!*read) return Config{};
  const std::string& text = **read;
  if (!utf8::is_valid(text)) {
    return fail(
        Error::facility("stream did not contain valid UTF-8").context("reading " + path.string()));
  }
  auto config = parse(text);
  if (!config) return fail(std::move(config.error()).context("reading " + path.string()));
  return config;
}

Result<void> save_config(const Config& config, const std::filesystem::path& path) {
  TRY_ASSIGN(const std::string text, to_toml(config));
  // Written in a folder of the user sudo runs root for, it is theirs, as the file it replaces was.
  auto written = lib::write_private_file(
      path, text,
      lib::Placing{
          .mode = 0600, .earlier = lib::EarlierWriter::private_file, .sudo_user_owns = true});
  if (!written) return fail(std::move(written.error()).context("writing " + path.string()));
  return {};
}

Result<void> update_config(const std::filesystem::path& path,
                           const std::function<Result<void>(Config&)>& change,
                           const lib::LockWait& wait, std::string_view chosen_by) {
  TRY(check_path(path));
  // A file that may not be read is refused before anything is made for it: no lock file of the
  // process's is left in the folder of the file's owner.
  TRY(read_config(path, chosen_by));
  if (auto made = lib::create_private_directories(path.parent_path()); !made) {
    return fail(std::move(made.error()).context("writing " + path.string()));
  }
  const std::filesystem::path lock_path = lock_path_of(path);
  TRY_ASSIGN(const lib::FileLock lock,
             lib::lock_file(lock_path, wait, [&](const lib::FileOwnership& file) {
               return refuse_foreign_lock(file, lock_path);
             }));
  TRY_ASSIGN(Config config, read_config(path, chosen_by));
  TRY(change(config));
  return save_config(config, path);
}

}  // namespace

Result<Config> parse(std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    return fail(Error::facility(
        fmt::format("{} at line {}, column {}", e.description(), where.line, where.column)));
  }

  Config config;
  if (const auto* current = doc.get("current")) {
    auto name = string_member(*current, "current");
    if (!name) return fail(std::move(name.error()));
    config.current = std::move(*name);
  }
  if (const auto* contexts = doc.get("contexts")) {
    const auto* table = contexts->as_table();
    if (table == nullptr) return fail(invalid_type(*contexts, "a table", "contexts"));
    for (const auto& [k, v] : *table) {
      const std::string name(k.str());
      auto ctx = read_ctx(v, name);
      if (!ctx) return fail(std::move(ctx.error()));
      config.contexts.emplace(name, std::move(*ctx));
    }
  }
  return config;
}

Result<void> check_path(const std::filesystem::path& path) {
  if (path.empty()) {
    return fail_plain(
        "ORVELLECTL_CONFIG is empty: set it to the path of the configuration file, or unset it");
  }
  return {};
}

Result<Config> load(const std::filesystem::path& path, std::string_view chosen_by) {
  TRY(check_path(path));
  auto config = read_config(path, chosen_by);
  if (!config) return fail(explained(std::move(config.error()), path));
  return config;
}

Result<std::string> to_toml(const Config& config) {
  std::string out;
  if (config.current) {
    out += "current = ";
    out += canonical::write_basic_string(*config.current);
    out += "\n\n";
  }
  if (config.contexts.empty()) {
    out += "[contexts]\n";
    return out;
  }
  bool first = true;
  for (const auto& [name, ctx] : config.contexts) {
    if (!first) out += '\n';
    first = false;
    out += "[contexts.";
    out += canonical::key_text(name);
    out += "]\nserver = ";
    out += canonical::write_basic_string(ctx.server);
    out += "\ntoken = ";
    out += canonical::write_basic_string(ctx.token);
    out += '\n';
    if (ctx.ca_cert) {
      const std::string& ca = ctx.ca_cert->native();
      if (!utf8::is_valid(ca)) {
        return fail(Error::facility("path contains invalid UTF-8 characters"));
      }
      out += "ca_cert = ";
      out += canonical::write_basic_string(ca);
      out += '\n';
    }
  }
  return out;
}

Result<void> save(const Config& config, const std::filesystem::path& path) {
  auto saved = save_config(config, path);
  if (!saved) return fail(explained(std::move(saved.error()), path));
  return {};
}

Result<void> update(const std::filesystem::path& path,
                    const std::function<Result<void>(Config&)>& change, const lib::LockWait& wait,
                    std::string_view chosen_by) {
  auto updated = update_config(path, change, wait, chosen_by);
  if (!updated) return fail(explained(std::move(updated.error()), path));
  return {};
}

lib::LockWait told_lock_wait(Writer& notices) {
  lib::LockWait wait;
  // A notice that cannot be written changes nothing: the wait goes on.
  wait.notice = [&notices](std::string_view text) {
    (void)notices.write(std::string(text) + "\n");
    (void)notices.flush();
  };
  return wait;
}

void set_context(Config& config, const std::string& name, Ctx ctx) {
  config.contexts.insert_or_assign(name, std::move(ctx));
  config.current = name;
}

}  // namespace ov::config
