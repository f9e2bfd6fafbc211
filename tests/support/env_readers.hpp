#pragma once
// The readers of the environment files enrolment writes, as the machine has them: systemd's own
// EnvironmentFile= reading and its splitting of `$NAME` in a unit's command line (systemd 252's
// libsystemd-shared, loaded at run time), and bash and dash sourcing the file with `set -a`.
// Each is absent where the machine lacks it; tests that need one skip then.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

using Environment = std::vector<std::pair<std::string, std::string>>;

class SystemdReader {
 public:
  // The machine's systemd, or null when its shared library cannot be loaded.
  static const SystemdReader* find();

  // What a service gets from the file as its EnvironmentFile=: the loaded variables after the
  // cleaning systemd does before it starts the service; none when systemd refuses the file.
  std::optional<Environment> environment(const std::filesystem::path& file) const;

  // The command line `argv` with every `$NAME` word replaced by the words of NAME's value, as
  // systemd starts a unit's ExecStart= with that environment.
  std::vector<std::string> command_line(const std::vector<std::string>& argv,
                                        const Environment& environment) const;

  SystemdReader(const SystemdReader&) = delete;
  SystemdReader& operator=(const SystemdReader&) = delete;

 private:
  SystemdReader() = default;
  void* library_ = nullptr;
};

// What a shell ("bash", "dash") gives NAME after `set -a; . FILE`: none when the shell is not on
// the machine; otherwise the value, or "(unset)" when the variable is not set, or "(failed)" when
// sourcing the file failed. The shell runs without a PATH, so a command in the file runs nothing,
// in the file's folder, so whatever the file redirects to lands there.
std::optional<std::string> shell_value(const std::string& shell, const std::filesystem::path& file,
                                       const std::string& name);

// The shells the machine has among bash and dash.
std::vector<std::string> available_shells();

// What each reader on the machine gives NAME from the file: "systemd" (its EnvironmentFile=,
// "(refused)" for a file it refuses) and each shell by name (shell_value); "(unset)" from any of
// them for a variable it does not set. Empty on a machine with none of them.
std::map<std::string, std::string> readings(const std::filesystem::path& file,
                                            const std::string& name);

// The command line systemd starts for `argv` with the file as its EnvironmentFile=, each word in
// brackets ("[/usr/bin/alloy][run]…"), or "(refused)"; none without systemd.
std::optional<std::string> systemd_command_line(const std::filesystem::path& file,
                                                const std::vector<std::string>& argv);

}  // namespace ov::test
