/*
 * Locates systemd's shared library at run time and calls its environment-file and command-line
 * functions through dlsym. It also runs bash and dash to source the same file, so tests can
 * compare what each reader makes of it. SystemdReader::found searches only once, keeping the
 * highest-versioned libsystemd-shared it finds, and records either a reader or the reason there is
 * none. readings and systemd_command_line turn these results into strings, with parenthesised
 * words marking refusal, failure, absence and unset variables.
 */
#include "env_readers.hpp"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process_runner.hpp"

namespace ov::test {
namespace {

// systemd's functions, as its sources declare them. replace_env_argv returns its list up to
// systemd 253, and an error code with the list given back through a pointer from 254 on.
using LoadEnvFile = int (*)(FILE*, const char*, char***);
using CleanEnv = char** (*)(char**, void (*)(const char*, void*), void*);
using ReplaceEnvArgv = char** (*)(char**, char**);
using ReplaceEnvArgv254 = int (*)(char**, char**, char***, char***, char***);
using StrvFree = char** (*)(char**);
// command_line compares version_ with this number to choose which of the two signatures to call.
constexpr int replace_env_argv_returns_int_from = 254;

// The folders a distribution keeps systemd's private library in: "systemd" below a library
// folder, or below its multiarch folder ("/usr/lib/aarch64-linux-gnu/systemd").
std::vector<std::filesystem::path> library_folders() {
  std::vector<std::filesystem::path> out;
  // The plain base/systemd folder is listed whether or not it exists. Every other subfolder of the
  // base then adds its own systemd folder, and an unreadable base only sets ec and adds nothing
  // more.
  for (const char* base : {"/usr/lib", "/usr/lib64", "/lib", "/lib64", "/usr/local/lib"}) {
    std::error_code ec;
    out.emplace_back(std::filesystem::path(base) / "systemd");
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
      std::error_code is_dir;
      if (entry.is_directory(is_dir) && entry.path().filename() != "systemd") {
        out.push_back(entry.path() / "systemd");
      }
    }
  }
  return out;
}

// The version of a file named "libsystemd-shared-252.so" (or "…-255.4-1.so"), or none.
std::optional<int> shared_library_version(const std::string& name) {
  constexpr std::string_view prefix = "libsystemd-shared-";
  if (!name.starts_with(prefix) || !name.ends_with(".so")) return std::nullopt;
  int version = 0;
  std::size_t digits = 0;
  // Only the leading digits are read, so "libsystemd-shared-255.4-1.so" stops at the '.' and gives
  // 255, while a name with no digit after the prefix gives none.
  for (std::size_t i = prefix.size();
       i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
    version = version * 10 + (name[i] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return version;
}

template <class F>
F symbol(void* library, const char* name) {
  // This yields null for a missing symbol, which is why found() checks all four names before it
  // hands out a reader.
  return reinterpret_cast<F>(::dlsym(library, name));
}

std::vector<std::string> strings_of(char** list) {
  std::vector<std::string> out;
  // A null list, or one that is empty, gives an empty vector.
  for (char** p = list; p && *p; ++p) out.emplace_back(*p);
  return out;
}

// A list systemd may free or replace: copies in malloc'd memory.
char** malloc_list(const std::vector<std::string>& items) {
  // calloc zero-fills the array, so the extra slot after the copies is the terminating null.
  auto** list = static_cast<char**>(std::calloc(items.size() + 1, sizeof(char*)));
  for (std::size_t i = 0; i < items.size(); ++i) list[i] = ::strdup(items[i].c_str());
  return list;
}

}  // namespace

bool env_readers_required() {
  // Only the exact value "1" counts; an unset variable, "0" or "yes" does not.
  const char* required = std::getenv("OV_REQUIRE_ENV_READERS");
  return required && std::string_view(required) == "1";
}

const SystemdReader* SystemdReader::find() { return found().reader; }

const std::string& SystemdReader::absence() { return found().absence; }

const SystemdReader::Search& SystemdReader::found() {
  // As a function-local static, the search runs on the first call only, and every later call
  // returns the same result.
  static const Search search = [] {
    Search out;
    std::filesystem::path best;
    int best_version = -1;
    for (const auto& folder : library_folders()) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto version = shared_library_version(entry.path().filename().string());
        // A strictly greater version is needed, so among libraries of equal version the first one
        // found is kept.
        if (version && *version > best_version) {
          best = entry.path();
          best_version = *version;
        }
      }
    }
    if (best.empty()) {
      out.absence =
          "systemd's library libsystemd-shared-*.so is in no systemd folder below /usr/lib, "
          "/usr/lib64, /lib, /lib64 or /usr/local/lib, nor their multiarch folders: install "
          "the systemd package (scripts/setup.sh does)";
      return out;
    }
    void* library = ::dlopen(best.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      out.absence = "systemd's library " + best.string() + " does not load: " + (why ? why : "");
      return out;
    }
    for (const char* name :
         {"load_env_file", "strv_env_clean_with_callback", "replace_env_argv", "strv_free"}) {
      if (!::dlsym(library, name)) {
        out.absence = "systemd's library " + best.string() + " has no " + name;
        return out;
      }
    }
    // The reader, and the library it keeps open, last for the rest of the process.
    auto* found = new SystemdReader();
    found->library_ = library;
    found->version_ = best_version;
    out.reader = found;
    return out;
  }();
  return search;
}

std::optional<Environment> SystemdReader::environment(const std::filesystem::path& file) const {
  char** list = nullptr;
  // Its own messages (an invalid line, a refused file) go to standard error.
  if (symbol<LoadEnvFile>(library_, "load_env_file")(nullptr, file.c_str(), &list) < 0) {
    return std::nullopt;
  }
  // The cleaning may hand back a different list, so only the returned pointer is used and freed.
  list = symbol<CleanEnv>(library_, "strv_env_clean_with_callback")(list, nullptr, nullptr);
  Environment out;
  for (const std::string& entry : strings_of(list)) {
    const std::size_t eq = entry.find('=');
    // The split is at the first '=', so "A=b=c" gives the name "A" with the value "b=c".
    out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  symbol<StrvFree>(library_, "strv_free")(list);
  return out;
}

std::vector<std::string> SystemdReader::command_line(const std::vector<std::string>& argv,
                                                     const Environment& environment) const {
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  char** args = malloc_list(argv);
  char** env = malloc_list(entries);
  char** replaced = nullptr;
  // From that version on, the result comes back through the third pointer; the last two
  // out-pointers are passed as null.
  if (version_ >= replace_env_argv_returns_int_from) {
    symbol<ReplaceEnvArgv254>(library_, "replace_env_argv")(args, env, &replaced, nullptr, nullptr);
  } else {
    replaced = symbol<ReplaceEnvArgv>(library_, "replace_env_argv")(args, env);
  }
  std::vector<std::string> out = strings_of(replaced);
  const auto free_list = symbol<StrvFree>(library_, "strv_free");
  free_list(replaced);
  free_list(args);
  free_list(env);
  return out;
}

std::optional<std::string> shell_value(const std::string& shell, const std::filesystem::path& file,
                                       const std::string& name) {
  // Only /usr/bin is checked, so a shell installed elsewhere counts as absent.
  const std::filesystem::path program = "/usr/bin/" + shell;
  std::error_code ec;
  if (!std::filesystem::exists(program, ec)) return std::nullopt;
  ProcessOptions options;
  // A tilde expands to this HOME; whatever the file redirects to lands beside it.
  options.env = {{"PATH", "/nonexistent"}, {"HOME", "/home/orvelle-test"}, {"LC_ALL", "C.UTF-8"}};
  options.cwd = file.parent_path().string();
  // With "sh" as $0, the file is $1. The test ${NAME+set} tells unset apart from empty, and the
  // '=' prefix makes an empty value print "=" rather than nothing; a failed source exits with 3.
  options.args = {"-c",
                  "set -a; . \"$1\" >/dev/null 2>&1 || exit 3; "
                  "if [ \"${" +
                      name + "+set}\" = set ]; then printf '=%s' \"$" + name + "\"; fi",
                  "sh", file.string()};
  const ProcessResult r = run_process(program.string(), options);
  // Any nonzero exit, including the script's own 3, is reported as failure.
  if (r.exit_code != 0) return "(failed)";
  if (!r.out.starts_with('=')) return "(unset)";
  return r.out.substr(1);
}

std::vector<std::string> available_shells() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const char* shell : {"bash", "dash"}) {
    if (std::filesystem::exists(std::filesystem::path("/usr/bin") / shell, ec))
      out.push_back(shell);
  }
  return out;
}

std::map<std::string, std::string> readings(const std::filesystem::path& file,
                                            const std::string& name) {
  std::map<std::string, std::string> out;
  if (const SystemdReader* systemd = SystemdReader::find()) {
    const auto environment = systemd->environment(file);
    // The default depends on whether systemd loaded the file, and for a name that appears more
    // than once the loop keeps the last value.
    std::string value = environment ? "(unset)" : "(refused)";
    for (const auto& [n, v] : environment.value_or(Environment{})) {
      if (n == name) value = v;
    }
    out["systemd"] = value;
  }
  for (const std::string& shell : available_shells()) {
    // shell_value gives none only when the shell's program is missing, which is marked here as
    // "(absent)".
    out[shell] = shell_value(shell, file, name).value_or("(absent)");
  }
  return out;
}

std::optional<std::string> systemd_command_line(const std::filesystem::path& file,
                                                const std::vector<std::string>& argv) {
  const SystemdReader* systemd = SystemdReader::find();
  if (!systemd) return std::nullopt;
  const auto environment = systemd->environment(file);
  if (!environment) return "(refused)";
  std::string out;
  for (const std::string& word : systemd->command_line(argv, *environment)) {
    // Each word is bracketed so that spaces and empty words stay visible: a value "b c" split into
    // two words reads "[b][c]".
    out += "[" + word + "]";
  }
  return out;
}

}  // namespace ov::test
