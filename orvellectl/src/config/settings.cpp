/*
 * Builds the startup settings from an environment lookup: where the configuration file and cache
 * folder are, which variable chose each, and the server, token and CA bundle overrides.
 * load_settings feeds the real process environment through process_env, and any other EnvLookup
 * can stand in for it. Each path function and its chosen_by partner apply the same order, so the
 * variable reported is the one used.
 */
#include "ov/app/settings.hpp"

#include <cstdlib>

#include "ov/core/utf8.hpp"

namespace ov::config {
namespace {

// A text override counts only when it is set, valid UTF-8 and not empty.
std::optional<std::string> text_override(const EnvLookup& env, const char* name) {
  // A value that is not valid UTF-8 is treated as unset, not as an error.
  auto value = env(name);
  if (!value || value->empty() || !utf8::is_valid(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// ORVELLECTL_CONFIG names the file itself, while the other two name a base folder. For example,
// HOME=/h gives /h/.config/orvellectl/config.toml.
std::filesystem::path config_path(const EnvLookup& env) {
  const std::string_view chosen_by = config_chosen_by(env);
  // An unset HOME yields "", so the path becomes the relative .config/orvellectl/config.toml.
  const std::string value = env(std::string(chosen_by).c_str()).value_or("");
  if (chosen_by == "ORVELLECTL_CONFIG") return std::filesystem::path(value);
  const std::filesystem::path base =
      chosen_by == "HOME" ? std::filesystem::path(value) / ".config" : std::filesystem::path(value);
  return base / "orvellectl" / "config.toml";
}

// Only presence counts here, so a variable that is set but empty is still chosen. An empty
// ORVELLECTL_CONFIG then gives an empty path.
std::string_view config_chosen_by(const EnvLookup& env) {
  if (env("ORVELLECTL_CONFIG")) return "ORVELLECTL_CONFIG";
  if (env("XDG_CONFIG_HOME")) return "XDG_CONFIG_HOME";
  return "HOME";
}

std::filesystem::path cache_dir(const EnvLookup& env) {
  const std::string_view chosen_by = cache_chosen_by(env);
  const std::filesystem::path value = env(std::string(chosen_by).c_str()).value_or("");
  // XDG_CACHE_HOME=/c gives /c/orvellectl, and HOME=/h gives /h/.cache/orvellectl.
  return (chosen_by == "HOME" ? value / ".cache" : value) / "orvellectl";
}

std::string_view cache_chosen_by(const EnvLookup& env) {
  return env("XDG_CACHE_HOME") ? "XDG_CACHE_HOME" : "HOME";
}

StartupSettings settings_from(const EnvLookup& env) {
  StartupSettings settings;
  settings.config_path = config_path(env);
  settings.cache_dir = cache_dir(env);
  settings.config_chosen_by = config_chosen_by(env);
  settings.cache_chosen_by = cache_chosen_by(env);
  settings.server = text_override(env, "ORVELLECTL_SERVER");
  settings.token = text_override(env, "ORVELLECTL_TOKEN");
  // A platform path: any bytes will do, only an empty value counts as unset.
  if (auto ca = env("ORVELLECTL_CA_CERT"); ca && !ca->empty()) settings.ca_cert = *ca;
  return settings;
}

StartupSettings load_settings() { return settings_from(process_env); }

}  // namespace ov::config
