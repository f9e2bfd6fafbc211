#pragma once
// Start-up settings: what the environment says about the configuration file, the cache
// directory and the overrides of server, token and CA bundle. Read once per process.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov::config {

struct StartupSettings {
  std::filesystem::path config_path;
  std::filesystem::path cache_dir;
  // The environment variable that chose each of the two (ORVELLECTL_CONFIG, XDG_CONFIG_HOME,
  // XDG_CACHE_HOME or HOME), which a refusal of another user's names as the one to change.
  std::string_view config_chosen_by = "HOME";
  std::string_view cache_chosen_by = "HOME";
  std::optional<std::string> server;              // ORVELLECTL_SERVER
  std::optional<std::string> token;               // ORVELLECTL_TOKEN
  std::optional<std::filesystem::path> ca_cert;   // ORVELLECTL_CA_CERT
  std::chrono::milliseconds wait_interval{2000};  // the poll interval of long operations
};

// Looks up an environment variable: its value, or absent when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The settings of this process's environment; never fails.
StartupSettings load_settings();
// The settings that the given environment gives (the process's own in `load_settings`).
StartupSettings settings_from(const EnvLookup& env);

// The configuration file: ORVELLECTL_CONFIG, else $XDG_CONFIG_HOME/orvellectl/config.toml,
// else $HOME/.config/orvellectl/config.toml (relative when HOME is not set either).
std::filesystem::path config_path(const EnvLookup& env);
// The variable that chose `config_path`: ORVELLECTL_CONFIG, XDG_CONFIG_HOME, else HOME.
std::string_view config_chosen_by(const EnvLookup& env);
// The cache directory: $XDG_CACHE_HOME/orvellectl, else $HOME/.cache/orvellectl.
std::filesystem::path cache_dir(const EnvLookup& env);
// The variable that chose `cache_dir`: XDG_CACHE_HOME, else HOME.
std::string_view cache_chosen_by(const EnvLookup& env);

// The process's own environment.
std::optional<std::string> process_env(const char* name);

}  // namespace ov::config
