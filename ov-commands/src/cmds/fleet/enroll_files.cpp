// The texts an enrolment writes (environment files, the Telegraf property list, the result line),
// the readers of credentials kept by an earlier enrolment, and the owner-only output file.

#include <fmt/format.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <utility>

#include "enroll_answered.hpp"
#include "ov/commands/cmds/fleet/enroll.hpp"
#include "ov/commands/execute.hpp"
#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/env_file.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/toml_reader.hpp"

namespace ov::enroll {
namespace {

constexpr std::string_view blanks = " \t\n\v\f\r";

// The member's text when it is a non-empty string.
std::optional<std::string> non_empty_text(const nlohmann::json& response, std::string_view key) {
  const std::string* text = output::text_member(response, key);
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

std::string text_or_empty(const nlohmann::json& response, std::string_view key) {
  const std::string* text = output::text_member(response, key);
  return text ? *text : std::string();
}

std::string without_trailing_slashes(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

// The property list's value exactly as launchd reads it, XML escapes undone.
std::optional<std::string> plist_telegraf_token(std::string_view kept) {
  // launchd's XML reader takes no bytes that are not UTF-8.
  if (!utf8::is_valid(kept)) return std::nullopt;
  constexpr std::string_view key = "<key>TELEGRAF_CONTROLLER_TOKEN</key>";
  const std::size_t at = kept.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = kept.substr(at + key.size());
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(blanks)));
  constexpr std::string_view open = "<string>";
  if (!rest.starts_with(open)) return std::nullopt;
  rest.remove_prefix(open.size());
  const std::size_t close = rest.find("</string>");
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  std::string text = replace_with_char(rest.substr(0, close), "&lt;", '<');
  text = replace_with_char(text, "&gt;", '>');
  text = replace_with_char(text, "&quot;", '"');
  text = replace_with_char(text, "&apos;", '\'');
  return replace_with_char(text, "&amp;", '&');
}

bool presentable(std::string_view token) { return !enroll::header_fault(token); }

}  // namespace

std::optional<std::string> absolute_path_text(const CommandContext& ctx,
                                              const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  const std::filesystem::path joined = ctx.cwd / *path;
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(joined, ec);
  if (ec) resolved = joined;
  return utf8::decode_lossy(resolved.native());
}

std::optional<std::string> header_fault(std::string_view token) {
  if (token.find_first_not_of(" \t") == std::string_view::npos) {
    return std::string("is only blanks, which a request header loses");
  }
  std::size_t position = 0;
  for (std::size_t pos = 0; pos < token.size();) {
    const utf8::Decoded d = utf8::decode_at(token, pos);
    pos += d.length;
    ++position;
    if (d.length == 1 && ((d.code_point < 0x20 && d.code_point != '\t') || d.code_point == 0x7F)) {
      return fmt::format(
          "holds a control character ({}) at character {}, which would end the "
          "request header",
          utf8::code_point_label(d.code_point), position);
    }
  }
  return std::nullopt;
}

std::string replace_with_char(std::string_view text, std::string_view pattern, char c) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t at = pattern.empty() ? std::string_view::npos : text.find(pattern);
    if (at == std::string_view::npos) {
      out += text;
      break;
    }
    out += text.substr(0, at);
    out.push_back(c);
    text.remove_prefix(at + pattern.size());
  }
  return out;
}

std::optional<std::string> env_file_value(std::string_view text, std::string_view name) {
  auto value = env_file::value_of(text, name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> existing_telegraf_token(std::string_view kept) {
  auto token = env_file_value(kept, telegraf_token_variable);
  if (!token) token = plist_telegraf_token(kept);
  if (!token || !presentable(*token)) return std::nullopt;
  return token;
}

namespace {

// The first "Authorization" string beginning "Bearer " below `node`, tables in key order and
// arrays in theirs.
const std::string* bearer_header(const nlohmann::json& node) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (key == "Authorization" && value.is_string() &&
          value.get_ref<const std::string&>().starts_with("Bearer ")) {
        return &value.get_ref<const std::string&>();
      }
      if (const std::string* found = bearer_header(value)) return found;
    }
  } else if (node.is_array()) {
    for (const auto& element : node) {
      if (const std::string* found = bearer_header(element)) return found;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> existing_vector_token(std::string_view kept) {
  // Vector reads its bootstrap as TOML: a text that is no TOML document starts no Vector, and
  // the header is the string the document holds, in whichever form it was written. A date-time
  // elsewhere in the document is Vector's business, not the credential's.
  toml::ReadOptions options;
  options.on_date_time = [](std::span<const ov::json::PathStep>, std::string_view) {};
  const auto document = toml::read(kept, options);
  if (!document) return std::nullopt;
  const std::string* header = bearer_header(*document);
  if (!header) return std::nullopt;
  std::string token = header->substr(std::string_view("Bearer ").size());
  if (token.empty() || !presentable(token)) return std::nullopt;
  return token;
}

Result<void> check_env_string(std::string_view description, std::string_view name,
                              std::string_view value) {
  if (const auto fault = env_file::string_size_fault(name, value)) {
    return fail_plain(fmt::format("{} would make {}", description, *fault));
  }
  return {};
}

Result<void> check_env_document(std::string_view member, std::string_view text) {
  const std::string description = fmt::format("the answer's {}", member);
  auto variables = env_file::read(text);
  if (!variables) {
    return fail_plain(fmt::format("{} is no environment file systemd reads: {}", description,
                                  variables.error().full_text()));
  }
  for (const auto& [name, value] : *variables) TRY(check_env_string(description, name, value));
  return {};
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

bool telegraf_uses_plist(const cli::EnrollArgs& args) {
  if (args.format) return *args.format == cli::EnrollFormat::plist;
  if (!args.out) return false;
  // A name that only begins with "." (".plist") has no extension.
  return ascii::iequals(args.out->filename().extension().string(), ".plist");
}

std::string telegraf_plist(const nlohmann::json& response, std::string_view agent_url,
                           std::string_view telegraf_bin) {
  const std::string env = text_or_empty(response, "env");
  const auto value_of = [&](std::string_view member, std::string_view name) {
    if (auto text = non_empty_text(response, member)) return *text;
    return env_file_value(env, name).value_or(std::string());
  };
  std::vector<std::pair<std::string_view, std::string>> entries = {
      {"TELEGRAF_CONTROLLER_TOKEN", value_of("token", "TELEGRAF_CONTROLLER_TOKEN")},
      {"ORVELLE_INSTANCE_ID", value_of("instance_id", "ORVELLE_INSTANCE_ID")}};
  for (const std::string_view name : {"ORVELLE_TLS_CERT", "ORVELLE_TLS_KEY"}) {
    if (auto value = env_file_value(env, name)) entries.emplace_back(name, *value);
  }

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>Label</key>\n"
      "  <string>com.orvelle.telegraf</string>\n"
      "  <key>ProgramArguments</key>\n"
      "  <array>\n";
  const auto string_line = [&](std::string_view indent, std::string_view value) {
    out += fmt::format("{}<string>{}</string>\n", indent, xml_escape(value));
  };
  string_line("    ", telegraf_bin);
  string_line("    ", "--config");
  string_line("    ", without_trailing_slashes(agent_url) + "/agent/v1/telegraf/config");
  string_line("    ", "--config-url-watch-interval");
  string_line("    ", non_empty_text(response, "watch_interval").value_or("1m"));
  string_line("    ", "--config-url-retry-attempts");
  string_line("    ", "-1");
  out +=
      "  </array>\n"
      "  <key>EnvironmentVariables</key>\n"
      "  <dict>\n";
  for (const auto& [name, value] : entries) {
    out += fmt::format("    <key>{}</key>\n", xml_escape(name));
    string_line("    ", value);
  }
  out +=
      "  </dict>\n"
      "  <key>RunAtLoad</key>\n"
      "  <true/>\n"
      "  <key>KeepAlive</key>\n"
      "  <true/>\n"
      "  <key>ThrottleInterval</key>\n"
      "  <integer>10</integer>\n"
      "  <key>StandardOutPath</key>\n"
      "  <string>/Library/Logs/orvelle-telegraf.log</string>\n"
      "  <key>StandardErrorPath</key>\n"
      "  <string>/Library/Logs/orvelle-telegraf.log</string>\n"
      "</dict>\n"
      "</plist>\n";
  return out;
}

std::string agent_env_text(const nlohmann::json& response, std::string_view agent_url) {
  return fmt::format("ORVELLE_SERVER_URL={}\nORVELLE_AGENT_TOKEN={}\nORVELLE_INSTANCE_ID={}\n",
                     agent_url, text_or_empty(response, "token"),
                     text_or_empty(response, "instance_id"));
}

std::string_view pending_note(const nlohmann::json& response) {
  return output::member(response, "pending_approval") == nlohmann::json(true)
             ? " (pending approval)"
             : "";
}

std::string result_line(const nlohmann::json& response, std::string_view hostname,
                        std::span<const std::filesystem::path> written) {
  return fmt::format("enrolled {} as {}{}; wrote {}", hostname,
                     text_or_empty(response, "instance_id"), pending_note(response),
                     fmt::join(path_texts(written), ", "));
}

Result<void> print_result(CommandContext& ctx, const nlohmann::json& response,
                          std::string_view text) {
  if (ctx.json) return output::print_json(ctx, response);
  return output::write_out_line(ctx, text);
}

namespace {

Result<void> naming_the_file(Result<void> written, const std::filesystem::path& path) {
  if (!written) {
    return fail(std::move(written).error().context(
        fmt::format("writing {}", utf8::decode_lossy(path.native()))));
  }
  return {};
}

}  // namespace

std::string enrolled_as(const nlohmann::json& response) {
  const std::string id = text_or_empty(response, "instance_id");
  return id.empty() ? "the host was enrolled" : "the host was enrolled as instance " + id;
}

Result<void> told_as_enrolled(const nlohmann::json& response, Result<void> written) {
  if (written || lib::is_told(written.error())) return written;
  return fail_plain(fmt::format(
      "{}; {}, so the enrolment token's use is spent: clear what kept the file from being "
      "written, then enrol again with a token that has a use left",
      written.error().full_text(), enrolled_as(response)));
}

Result<OutputFile> OutputFile::begin(const std::filesystem::path& path, unsigned mode) {
  auto pending = lib::begin_typed_private_file(path, mode);
  if (!pending) {
    return fail_plain(fmt::format(
        "writing {}: {}; give --out the path of a file, or move what stands in its way, and run "
        "the command again",
        utf8::decode_lossy(path.native()), pending.error().full_text()));
  }
  return OutputFile(path, std::move(*pending));
}

OutputFile::OutputFile(std::filesystem::path path, lib::PendingFile pending)
    : path_(std::move(path)), pending_(std::in_place, std::move(pending)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), pending_(std::exchange(other.pending_, std::nullopt)) {}

OutputFile::~OutputFile() = default;

Result<void> OutputFile::write(CommandContext& ctx, const nlohmann::json& response,
                               const EnrollTarget& target, std::string_view text) {
  AnsweredWrite answered(ctx, response, target);
  const auto placed = [&]() -> Result<void> {
    if (!pending_) return fail(os_error(EBADF));
    TRY(pending_->fill(text));
    // Into a pipe or a device the bytes went as they were written: there is no placing to come.
    if (!pending_->streams()) answered.end_if_signalled_before_placing();
    TRY(pending_->put());
    return {};
  }();
  // The file is done with, placed or not: what was made for it goes before the hold ends.
  pending_.reset();
  if (!placed) {
    return answered.failed(naming_the_file(placed, path_).error());
  }
  return answered.finish({&path_, 1});
}

}  // namespace ov::enroll
