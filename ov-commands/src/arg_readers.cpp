#include "ov/commands/arg_readers.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "ov/core/json_read.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/utf8.hpp"

namespace ov::selector {

Result<Selector> parse_selector_arg(std::string_view text) {
  auto parsed = parse_text(text);
  if (!parsed) return fail_usage(fmt::format("invalid selector: {}", parsed.error().full_text()));
  return parsed;
}

}  // namespace ov::selector

namespace ov::file {

namespace {

// The whole content of a file, or the system's error.
Result<std::string> read_all(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  std::string content;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fail(os_error(e));
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

std::string display_path(const std::filesystem::path& path) {
  return utf8::decode_lossy(path.native());
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto content = read_all(path);
  if (!content) {
    return fail_plain(fmt::format("{}: {}", display_path(path), content.error().full_text()));
  }
  if (!utf8::is_valid(*content)) {
    return fail_plain(fmt::format("{}: stream did not contain valid UTF-8", display_path(path)));
  }
  return content;
}

Result<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return fail(std::move(text.error()));
  auto value = json::value_from_str(*text);
  if (!value) {
    return fail_plain(fmt::format("{}: {}", display_path(path), value.error().full_text()));
  }
  return value;
}

}  // namespace ov::file

namespace ov::cmd {

Result<std::map<std::string, std::string>> parse_key_value_args(
    const std::vector<std::string>& arguments) {
  std::map<std::string, std::string> pairs;
  for (const auto& argument : arguments) {
    const auto eq = argument.find('=');
    if (eq == std::string::npos || eq == 0) {
      return fail_usage(fmt::format("expected KEY=VALUE, got {}", argument));
    }
    pairs.insert_or_assign(argument.substr(0, eq), argument.substr(eq + 1));
  }
  return pairs;
}

}  // namespace ov::cmd
