#pragma once
// The readers of the environment files enrolment writes, as the machine has them: systemd's own
// EnvironmentFile= reading and its splitting of `$NAME` in a unit's command line (its
// libsystemd-shared, found where the machine's systemd keeps it and loaded at run time), and
// bash and dash sourcing the file with `set -a`. Each is absent where the machine lacks it; a
// test that compares with one skips then, saying why (OV_SKIP_WITHOUT_SYSTEMD), and fails instead
// where the run requires the readers (OV_REQUIRE_ENV_READERS=1, as scripts/test.sh sets).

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
  // The machine's systemd, or null when its shared library cannot be found or loaded.
  static const SystemdReader* find();
  // Why find() gives null: where the library was looked for, or why it did not load.
  static const std::string& absence();

  // What a service gets from the file as its EnvironmentFile=: the loaded variables after the
  // cleaning systemd does before it starts the service; none when systemd refuses the file.
  std::optional<Environment> environment(const std::filesystem::path& file) const;

  // The command line `argv` with every `$NAME` word replaced by the words of NAME's value, as
  // systemd starts a unit's ExecStart= with that environment.
  std::vector<std::string> command_line(const std::vector<std::string>& argv,
                                        const Environment& environment) const;

  // The version of the machine's systemd, from its library's name: libsystemd-shared-252.so is
  // 252. Versions read some files otherwise (env_file::read_as).
  int version() const { return version_; }

  SystemdReader(const SystemdReader&) = delete;
  SystemdReader& operator=(const SystemdReader&) = delete;

 private:
  struct Search {
    const SystemdReader* reader = nullptr;
    std::string absence;
  };
  static const Search& found();

  SystemdReader() = default;
  void* library_ = nullptr;
  int version_ = 0;  // from the library's name: libsystemd-shared-252.so is 252
};

// True where the run requires the machine's readers (OV_REQUIRE_ENV_READERS=1): a test then fails
// where one is absent, instead of skipping.
bool env_readers_required();

// The machine's systemd; where it has none, skips the test saying why (or fails it where the run
// requires the readers).
#define OV_SKIP_WITHOUT_SYSTEMD(systemd)                                                       \
  const ::ov::test::SystemdReader* systemd = ::ov::test::SystemdReader::find();                \
  if (!systemd) {                                                                              \
    if (::ov::test::env_readers_required()) {                                                  \
      FAIL() << "OV_REQUIRE_ENV_READERS is set, but " << ::ov::test::SystemdReader::absence(); \
    }                                                                                          \
    GTEST_SKIP() << ::ov::test::SystemdReader::absence();                                      \
  }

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
