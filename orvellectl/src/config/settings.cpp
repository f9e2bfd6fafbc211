#include "ov/app/settings.hpp"

#include <cstdlib>

#include "ov/core/utf8.hpp"

namespace ov::config {
namespace {

// A text override counts only when it is set, valid UTF-8 and not empty.
std::optional<std::string> text_override(const EnvLookup& env, const char* name) {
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

std::filesystem::path config_path(const EnvLookup& env) {
  if (auto file = env("ORVELLECTL_CONFIG")) return std::filesystem::path(*file);
  if (auto xdg = env("XDG_CONFIG_HOME")) {
    return std::filesystem::path(*xdg) / "orvellectl" / "config.toml";
  }
  std::filesystem::path base;
  if (auto home = env("HOME")) base = *home;
  return base / ".config" / "orvellectl" / "config.toml";
}

std::filesystem::path cache_dir(const EnvLookup& env) {
  if (auto xdg = env("XDG_CACHE_HOME")) return std::filesystem::path(*xdg) / "orvellectl";
  std::filesystem::path base;
  if (auto home = env("HOME")) base = *home;
  return base / ".cache" / "orvellectl";
}

StartupSettings settings_from(const EnvLookup& env) {
  StartupSettings settings;
  settings.config_path = config_path(env);
  settings.cache_dir = cache_dir(env);
  settings.server = text_override(env, "ORVELLECTL_SERVER");
  settings.token = text_override(env, "ORVELLECTL_TOKEN");
  // A platform path: any bytes will do, only an empty value counts as unset.
  if (auto ca = env("ORVELLECTL_CA_CERT"); ca && !ca->empty()) settings.ca_cert = *ca;
  return settings;
}

StartupSettings load_settings() { return settings_from(process_env); }

}  // namespace ov::config
