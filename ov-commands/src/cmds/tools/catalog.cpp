#include "ov/commands/cmds/tools/catalog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "ov/commands/api.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/spec/semver.hpp"

namespace ov::tools {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  if (s.empty()) return parts;
  for (;;) {
    const auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

std::optional<semver::Version> parse_semver(std::string_view text) {
  auto version = semver::parse_version(text);
  if (!version) return std::nullopt;
  return std::move(*version);
}

// Decimal texts compared by value, of any length.
std::strong_ordering compare_numbers(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  const auto x = strip(a);
  const auto y = strip(b);
  if (x.size() != y.size()) return x.size() <=> y.size();
  return x.compare(y) <=> 0;
}

// Identifier lists: numeric ones by value (then by length, for build metadata), below the
// others, which compare as ASCII; a longer list ranks above its prefix.
std::strong_ordering compare_identifiers(const std::vector<std::string_view>& a,
                                         const std::vector<std::string_view>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = all_digits(a[i]);
    const bool nb = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (na && nb) {
      c = compare_numbers(a[i], b[i]);
      if (c == 0) c = a[i].size() <=> b[i].size();
    } else if (na != nb) {
      c = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = a[i].compare(b[i]) <=> 0;
    }
    if (c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::strong_ordering compare_semver(const semver::Version& a, const semver::Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (auto c = x <=> y; c != 0) return c;
  }
  // A version without pre-release ranks above the same version with one.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_identifiers(split_dots(a.pre), split_dots(b.pre)); c != 0) return c;
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return compare_identifiers(split_dots(a.build), split_dots(b.build));
}

// The total order of the fallback: versions above other texts, then by version, then by bytes.
std::strong_ordering total_order(std::string_view a, std::string_view b) {
  const auto va = parse_semver(a);
  const auto vb = parse_semver(b);
  if (va.has_value() != vb.has_value()) {
    return va ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (va) {
    if (auto c = compare_semver(*va, *vb); c != 0) return c;
  }
  return a.compare(b) <=> 0;
}

// The version given, else the newest bundle's.
Result<std::string> bundle_version(CommandContext& ctx, const std::optional<std::string>& given,
                                   types::AgentKind kind) {
  if (given) return *given;
  return find_catalog_bundle(ctx, kind);
}

}  // namespace

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  const auto va = parse_semver(a);
  const auto vb = parse_semver(b);
  if (va && vb) return compare_semver(*va, *vb);
  return a.compare(b) <=> 0;
}

std::string greatest_version(std::span<const std::string> versions) {
  // The later of equal versions wins, as the last of a stable ascending sort would.
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    const bool greatest = std::all_of(versions.begin(), versions.end(), [&](const std::string& v) {
      return compare_versions(*it, v) >= 0;
    });
    if (greatest) return *it;
  }
  std::string best;
  for (const auto& v : versions) {
    if (best.empty() || total_order(v, best) >= 0) best = v;
  }
  return best;
}

Result<std::string> find_catalog_bundle(CommandContext& ctx, types::AgentKind kind) {
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, "/api/v1/catalog/bundles"));
  const auto& items = output::member(answer, "items");
  std::vector<std::string> versions;
  if (items.is_array()) {
    versions = collect_kind_versions(items.get_ref<const nlohmann::json::array_t&>(), kind);
  }
  if (versions.empty()) {
    return fail_plain(fmt::format("no catalog bundle for {}", types::agent_kind_text(kind)));
  }
  return greatest_version(versions);
}

Result<std::string> catalog_search_path(types::AgentKind kind, std::string_view version,
                                        std::string_view query) {
  TRY_ASSIGN(const auto version_segment, api::path_segment(version, "--version <VERSION>"));
  return api::with_query(
      fmt::format("/api/v1/catalog/{}/{}/plugins", types::agent_kind_text(kind), version_segment),
      {{"q", std::string(query)}});
}

Result<std::string> catalog_show_path(types::AgentKind kind, std::string_view version,
                                      std::string_view section, std::string_view plugin) {
  TRY_ASSIGN(const auto version_segment, api::path_segment(version, "--version <VERSION>"));
  return fmt::format("/api/v1/catalog/{}/{}/plugins/{}/{}", types::agent_kind_text(kind),
                     version_segment, api::encode_component(section),
                     api::encode_component(plugin));
}

Result<int> run_catalog(CommandContext& ctx, const CatalogCommand& command) {
  if (const auto* search = std::get_if<CatalogSearch>(&command)) {
    TRY_ASSIGN(const auto version, bundle_version(ctx, search->version, search->kind));
    TRY_ASSIGN(const auto path, catalog_search_path(search->kind, version, search->query));
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
    TRY(output::print_catalog_search(ctx, answer));
    return 0;
  }
  const auto& show = std::get<CatalogShow>(command);
  const auto dot = show.plugin.find('.');
  // Both halves name a path segment: neither may be empty.
  if (dot == std::string::npos || dot == 0 || dot + 1 == show.plugin.size()) {
    return fail(errors::usage_literal("expected SECTION.PLUGIN, e.g. inputs.cpu"));
  }
  TRY_ASSIGN(const auto version, bundle_version(ctx, show.version, show.kind));
  TRY_ASSIGN(const auto path, catalog_show_path(show.kind, version,
                                                std::string_view(show.plugin).substr(0, dot),
                                                std::string_view(show.plugin).substr(dot + 1)));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
  TRY(output::print_catalog_show(ctx, answer, show.kind, version));
  return 0;
}

}  // namespace ov::tools
