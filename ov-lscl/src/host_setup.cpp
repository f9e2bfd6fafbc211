#include "ov/lscl/host_setup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "ov/core/env_file.hpp"
#include "ov/core/utf8.hpp"

namespace ov::logstash {

namespace {

constexpr std::array<std::string_view, 5> kOwnedSettings = {
    "path.config", "config.string", "config.reload.automatic", "config.reload.interval",
    "config.support_escapes"};
constexpr std::string_view kBeginMarker = "# BEGIN orvelle";
constexpr std::string_view kEndMarker = "# END orvelle";
constexpr std::array<std::string_view, 3> kManagedVariables = {config_url_variable, "RUBYOPT",
                                                               "SSL_CERT_FILE"};

// Lines split at line feeds, a carriage return before a line feed dropped with it; the piece
// after the last line feed is a line only when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string_view trim_chars(std::string_view s, std::string_view chars) {
  const std::size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::string owned_list() {
  std::string out;
  for (std::string_view s : kOwnedSettings) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

}  // namespace

Result<std::vector<env_file::Span>> managed_blocks(std::string_view text) {
  std::vector<env_file::Span> blocks;
  std::optional<std::pair<std::size_t, std::size_t>> open;  // where the open block begins, its line
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++line;
    const std::size_t lf = text.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view content = text.substr(at, end - at);
    if (!open) {
      if (content.starts_with(kBeginMarker)) open.emplace(at, line);
    } else if (content.starts_with(kEndMarker)) {
      blocks.push_back({open->first, end});
      open.reset();
    }
    at = end;
  }
  if (open) {
    return fail_plain(fmt::format(
        "line {}: the managed block that begins there with \"{}\" has no line beginning \"{}\" "
        "after it, so replacing it would drop every line after it",
        open->second, kBeginMarker, kEndMarker));
  }
  return blocks;
}

Result<std::string> strip_managed_block(std::string_view text) {
  TRY_ASSIGN(const auto blocks, managed_blocks(text));
  std::string kept;
  std::size_t at = 0;
  for (const env_file::Span& block : blocks) {
    kept.append(text.substr(at, block.begin - at));
    at = block.end;
  }
  kept.append(text.substr(at));
  std::string out;
  for (std::string_view line : split_lines(kept)) {
    out += line;
    out += '\n';
  }
  return out;
}

std::optional<std::string> managed_block_fault(std::string_view block) {
  const std::vector<std::string_view> lines = split_lines(block);
  if (lines.empty() || !lines.front().starts_with(kBeginMarker)) {
    return fmt::format("its first line does not begin with \"{}\"", kBeginMarker);
  }
  if (lines.size() < 2 || !lines.back().starts_with(kEndMarker)) {
    return fmt::format("its last line does not begin with \"{}\"", kEndMarker);
  }
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    for (const std::string_view marker : {kBeginMarker, kEndMarker}) {
      if (lines[i].starts_with(marker)) {
        return fmt::format("its line {} begins with \"{}\" inside the block", i + 1, marker);
      }
    }
  }
  return std::nullopt;
}

std::string with_final_line_end(std::string_view block) {
  std::string out(block);
  if (block.empty() || block.ends_with('\n')) return out;
  const std::size_t lf = block.find('\n');
  out += lf != std::string_view::npos && lf > 0 && block[lf - 1] == '\r' ? "\r\n" : "\n";
  return out;
}

Result<std::string> check_settings_yml(std::string_view current, std::string_view settings_block) {
  TRY_ASSIGN(std::string kept, strip_managed_block(current));
  for (std::string_view line : split_lines(kept)) {
    line = line.substr(0, line.find('#'));
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim_chars(utf8::trim(line.substr(0, colon)), "\"'");
    if (key == "path" || key == "config") {
      const std::string k(key);
      return fail_plain("logstash.yml has a nested " + k + ": map; write its settings flat (" +
                        k + ".…) so Orvelle can own " + owned_list());
    }
    for (std::string_view owned : kOwnedSettings)
      if (key == owned)
        return fail_plain(std::string(key) + " is set in logstash.yml; remove it, Orvelle sets it");
  }
  if (!kept.empty() && !kept.ends_with("\n\n")) kept += '\n';
  kept += settings_block;
  return kept;
}

Result<env_file::ManagedText> rewrite_env_file(std::string_view current,
                                               std::string_view env_block) {
  // The old block's lines, as strip_managed_block drops them.
  TRY_ASSIGN(std::vector<env_file::Span> removed, managed_blocks(current));
  // The assignments to a managed variable that a version of systemd finds, whole as systemd
  // reads them, "export " before it or not.
  for (const env_file::Assignment& a : env_file::assignments(current)) {
    std::string_view key = a.key;
    while (key.starts_with("export ")) key.remove_prefix(7);
    if (std::ranges::find(kManagedVariables, key) != kManagedVariables.end()) {
      removed.push_back(a.span());
    }
  }
  return env_file::with_managed_lines(current, std::move(removed), env_block);
}

std::optional<std::string> env_config_url(std::string_view text) {
  return env_file::value_of(text, config_url_variable);
}

std::optional<std::string> managed_pipeline_dir(std::string_view path) {
  constexpr std::string_view ending = "/pipeline.conf";
  if (!path.ends_with(ending)) return std::nullopt;
  std::string_view dir = path.substr(0, path.size() - ending.size());
  if (const std::size_t slash = dir.rfind('/'); slash != std::string_view::npos)
    dir.remove_prefix(slash + 1);
  if (!dir.starts_with("ovl_")) return std::nullopt;
  return std::string(dir);
}

}  // namespace ov::logstash
